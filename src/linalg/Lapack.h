#ifndef TOLVAR_LAPACK_H
#define TOLVAR_LAPACK_H

#include <cstddef>

/** The few LAPACK routines the core calls, declared with the Fortran calling
 *  convention of gfortran and compatible compilers: every argument by
 *  address, and one hidden length argument per character argument, passed by
 *  value after all the others. The core is built both inside R (linked with
 *  R's LAPACK and BLAS) and without R (linked with the system's), so it does
 *  not depend on R's headers for these declarations. */
extern "C"
{
/** QR factorization A = Q·R of an m × n matrix in place: R on and above the
 *  diagonal, the Householder vectors of Q below it, their scalars in tau. */
void dgeqrf_(int const* m, int const* n, double* a, int const* lda, double* tau,
             double* work, int const* lwork, int* info);

/** C ← op(Q)·C or C·op(Q) for the Q of dgeqrf (k reflectors). A is only
 *  borrowed: the routine may change it while it works and restores it. */
void dormqr_(char const* side, char const* trans, int const* m, int const* n, int const* k,
             double* a, int const* lda, double const* tau, double* c, int const* ldc,
             double* work, int const* lwork, int* info,
             std::size_t sideLength, std::size_t transLength);
}

#endif
