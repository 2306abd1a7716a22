#ifndef TOLVAR_BLAS_H
#define TOLVAR_BLAS_H

#include <cstddef>

/** The BLAS routines the factor code calls (and LAPACK's triangular
 *  condition estimate and Cholesky factorization), with the Fortran calling
 *  convention of Lapack.h: every argument by address, one hidden length per
 *  character argument after all the others. Inside R they are R's BLAS and
 *  LAPACK (reference or optimized, whichever R was given). */
extern "C"
{
/** C ← α·AᵀA + β·C (trans = 'T', A k × n) on the `uplo` triangle of C. */
void dsyrk_(char const* uplo, char const* trans, int const* n, int const* k, double const* alpha,
            double const* a, int const* lda, double const* beta, double* c, int const* ldc,
            std::size_t uploLength, std::size_t transLength);

/** C ← α·op(A)·op(B) + β·C. */
void dgemm_(char const* transa, char const* transb, int const* m, int const* n, int const* k,
            double const* alpha, double const* a, int const* lda, double const* b, int const* ldb,
            double const* beta, double* c, int const* ldc, std::size_t transaLength,
            std::size_t transbLength);

/** y ← α·op(A)·x + β·y. */
void dgemv_(char const* trans, int const* m, int const* n, double const* alpha, double const* a,
            int const* lda, double const* x, int const* incx, double const* beta, double* y,
            int const* incy, std::size_t transLength);

/** A ← A + α·x·yᵀ. */
void dger_(int const* m, int const* n, double const* alpha, double const* x, int const* incx,
           double const* y, int const* incy, double* a, int const* lda);

/** B ← α·op(A)·B (side = 'L') for triangular A. */
void dtrmm_(char const* side, char const* uplo, char const* transa, char const* diag, int const* m,
            int const* n, double const* alpha, double const* a, int const* lda, double* b,
            int const* ldb, std::size_t sideLength, std::size_t uploLength, std::size_t transaLength,
            std::size_t diagLength);

/** x ← op(A)·x for triangular A. */
void dtrmv_(char const* uplo, char const* trans, char const* diag, int const* n, double const* a,
            int const* lda, double* x, int const* incx, std::size_t uploLength, std::size_t transLength,
            std::size_t diagLength);

/** x ← op(A)⁻¹·x for triangular A. */
void dtrsv_(char const* uplo, char const* trans, char const* diag, int const* n, double const* a,
            int const* lda, double* x, int const* incx, std::size_t uploLength, std::size_t transLength,
            std::size_t diagLength);

/** Euclidean norm, without overflow or harmful underflow. */
double dnrm2_(int const* n, double const* x, int const* incx);

/** Cholesky factorization A = UᵀU (uplo = 'U'); info = k > 0 when the
 *  leading minor of order k is not positive definite. */
void dpotrf_(char const* uplo, int const* n, double* a, int const* lda, int* info,
             std::size_t uploLength);

/** Reciprocal condition number of a triangular matrix in the 1-norm
 *  (norm = '1') or infinity norm, estimated (work 3n, iwork n). */
void dtrcon_(char const* norm, char const* uplo, char const* diag, int const* n, double const* a,
             int const* lda, double* rcond, double* work, int* iwork, int* info,
             std::size_t normLength, std::size_t uploLength, std::size_t diagLength);
}

#endif
