#ifndef TOLVAR_DESIGN_H
#define TOLVAR_DESIGN_H

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "List1D.h"
#include "Matrix.h"
#include "SparseColumns.h"
#include "ThreadPool.h"
#include "Vector.h"

namespace Tolvar
{

/** The centred design the solver works on: column j is x_j − mean_j.
 *
 *  Built from the raw data, it keeps the column means and the norms of the
 *  raw columns (the scale references of the solver's tests). The products
 *  of every column with one or two vectors are the hot loop of a path (one
 *  per step): each entry is the dot product of one column computed whole,
 *  in an order fixed by the column alone, so that the result does not depend
 *  on how the columns are shared among threads. With nbThread() > 1 the
 *  columns are split into contiguous blocks, one per thread of a pool that
 *  the design keeps (started by setNbThread, not per product); small
 *  designs are done on the calling thread, which gives the same values.
 *
 *  A design is dense (centred values stored) or sparse (the raw values in
 *  compressed columns). A sparse design keeps the centring implicit:
 *  x_cᵀv = x_jᵀv − mean_j·(1ᵀv), and copyColumn makes only the requested
 *  column dense; dense() is then empty.
 *
 *  The centring is along the ones by default: x_j − mean_j·1. A design can
 *  instead be centred along another direction c (observation weights: the
 *  raw columns hold √w_i·x_ij and c = √w, so that x_j − mean_j·c, mean_j the
 *  weighted mean), or not centred at all (a model without intercept); and
 *  the span of a few more orthonormal columns Q, orthogonal to c, can be
 *  projected out (unpenalized variables): x_j − mean_j·c − Q·(Qᵀx_j). A
 *  sparse design keeps both implicit: x̃ᵀv = x_jᵀv − mean_j·(cᵀv) − M_j·(Qᵀv)
 *  with M_j = Qᵀx_j.
 *
 *  A tall design (more rows than the path can use) can be replaced by a
 *  compressed one with the same Gram matrix (replaceRows): the means and
 *  raw norms stay those of the data, and the design becomes dense. */
class Design
{
  public:
    Design() {}
    /** A dense design from its raw values (moved in, centred in place), with
     *  `nbThread` threads (see setNbThread), which share its columns' means
     *  and norms already. */
    explicit Design(Matrix&& raw, int32_t nbThread = 1);
    /** The same on the threads of `pool` (null: one thread), which the design
     *  keeps; `means` (when given) holds at j − 1 the mean of column j as
     *  Vector::sumOver(nbRow) makes it of these values, where it is known
     *  already (NaN where it is not). */
    Design(Matrix&& raw, std::unique_ptr<ThreadPool> pool, std::vector<double> const* means = nullptr);
    /** A sparse design from its raw values in compressed columns (moved in). */
    explicit Design(SparseColumns&& raw);
    /** A design centred along `c` (one entry per row; empty: not centred). */
    Design(Matrix&& raw, Vector const& c);
    Design(SparseColumns&& raw, Vector const& c);

    Design(Design const& other);
    Design& operator=(Design const& other);
    Design(Design&&) = default;
    Design& operator=(Design&&) = default;
    ~Design();

    int32_t nbRow() const { return isSparse_ ? sparse_.nbRow() : X_.nbRow(); }
    int32_t nbCol() const { return isSparse_ ? sparse_.nbCol() : X_.nbCol(); }
    Vector const& means() const { return means_; }
    /** |c| of a sparse design's centring direction (√n for the ones, 0
     *  without centring; 0 for a dense design, centred in its values). */
    double centringNorm() const;
    Vector const& rawColNorms() const { return rawColNorms_; }
    bool isSparse() const { return isSparse_; }
    /** Whether the design is an upper triangular factor (see compressed). */
    bool isUpperTriangular() const { return !triangleCuts_.empty(); }
    /** The centred values of a dense design (empty for a sparse one). */
    Matrix const& dense() const { return X_; }
    Matrix& dense() { return X_; }
    /** The raw values of a sparse design (empty for a dense one). */
    SparseColumns const& sparse() const { return sparse_; }
    /** Multiplies the design (values, means and raw norms) by `factor`; exact
     *  for a power of two, so the result equals the design of the scaled data.
     *  Without `values`, a dense design's values are left to the caller (each
     *  column by Vector::scale, the same bits, in a pass of its own). */
    void scale(double factor, bool values = true);
    /** A dense design whose centred rows are `rows` as they are (a
     *  compression of data with these column means and raw norms). With
     *  `upperTriangular`, the rows are those of an upper triangular factor
     *  (entry (i, j) exactly 0 for i > j), whose zeros the products skip. */
    static Design compressed(Matrix&& rows, Vector const& means, Vector const& rawColNorms,
                             bool upperTriangular = false);
    /** Replaces the centred rows by `rows` (same columns, same Gram matrix). */
    void replaceRows(Matrix&& rows);
    /** Projects every column onto the complement of the span of Q's
     *  orthonormal columns (rows of the design, orthogonal to the centring
     *  direction); before any scaling or compression. */
    void projectOut(Matrix const& Q);

    /** Norm of centred column j (for a sparse design from its nonzeros and
     *  the count of its zeros, each centred). */
    double centredColNorm(int32_t j) const;
    /** out(1..n) ← centred column j. */
    void copyColumn(int32_t j, Vector& out) const;
    /** out(j) = x_jᵀ v for every column j (out takes the column range). */
    void transposedProduct(Vector const& v, Vector& out) const;
    /** out1(j) = x_jᵀ v1 and out2(j) = x_jᵀ v2 in one pass over the design. */
    void transposedProducts(Vector const& v1, Vector const& v2, Vector& out1, Vector& out2) const;
    /** The entries j = columns[q] (q = 1..columns.size()) of the product of
     *  every column with v1, and with v2 unless null: the same bits as the
     *  whole product gives them, each on one thread; the other entries of
     *  out1 and out2 (of nbCol() entries) are left as they are. */
    void transposedProductsOf(List1D<int32_t> const& columns, Vector const& v1, Vector const* v2, Vector& out1,
                              Vector* out2) const;
    /** out1(j) = x_jᵀv1 and out2(j) = x_jᵀv2 for the `count` columns
     *  j = columns[0..count) of a dense design, on the calling thread (for
     *  a caller that shares the columns among threads itself): each entry
     *  the bits of the whole product's. */
    void denseProductsOf(int32_t const* columns, int32_t count, Vector const& v1, Vector const& v2, Vector& out1,
                         Vector& out2) const;
    /** out[q − 1] = x_jᵀv for j = columns[q], q = 1..columns.size(): the
     *  inner products of a few columns (sparse: from their nonzeros), each as
     *  transposedProduct computes it. */
    void columnProducts(List1D<int32_t> const& columns, Vector const& v, double* out) const;
    /** out(1..n) = Σ_k coef(k)·(centred column columns[k]), k = 1..columns.size(),
     *  each row summed in the order of the list (X_A·w without a copy of
     *  the columns; sparse: the nonzeros, less Σ coef(k)·mean). */
    void combineColumns(List1D<int32_t> const& columns, Vector const& coef, Vector& out) const;
    /** out(1..n) = Σ_k coef(k)·columns.col(k) for columns given as a dense
     *  copy (n rows): the same sums, in the same order, as the list form of a
     *  dense design with those columns. */
    void combineColumns(Matrix const& columns, Vector const& coef, Vector& out) const;

    int32_t nbThread() const { return nbThread_; }
    void setNbThread(int32_t nbThread);
    /** The design's threads (null with one thread), for other O(n·k) loops of a step. */
    ThreadPool* threadPool() const { return pool_.get(); }

  private:
    /** Columns first..last of the one- or two-vector product (v2 null: one),
     *  read ahead when `contiguous` (a run of a whole pass, not a listed column). */
    void productBlock(int32_t first, int32_t last, double const* v1, double const* v2, double sum1,
                      double sum2, double* out1, double* out2, bool contiguous) const;
    /** Every column (columns null) or the listed ones. */
    void product(Vector const& v1, Vector const* v2, Vector& out1, Vector* out2,
                 List1D<int32_t> const* columns = nullptr) const;
    /** y = Σ_k c[k]·column(k), k < nbCol, rows shared among threads. */
    template <class Column>
    void sumColumns(Column const& column, double const* c, int32_t nbCol, double* y) const;

    /** The leading entries of dense column j that a product reads: all of
     *  them, or those of an upper triangular design up to the first multiple
     *  of 64 at or after the diagonal (see compressed()). */
    int32_t readLength(int32_t j) const;
    /** The cuts of an upper triangular design's columns into runs of about
     *  equal reads, shared among threads in place of equal counts of columns. */
    void cutTriangle();

    /** The centring of a sparse design: mean·1, mean·c, or none. */
    enum class Centring { Ones, Direction, None };

    void centreDense(Vector const& c);
    void initSparse(Vector const* c);

    Matrix X_;
    SparseColumns sparse_;
    Vector means_;
    Vector rawColNorms_;
    bool isSparse_ = false;
    Centring centring_ = Centring::Ones;
    Vector direction_;   // c of a sparse design centred along it
    double directionSquares_ = 0.;  // cᵀc
    Matrix basis_;       // Q projected out of a sparse design (rows × r)
    Matrix basisCoef_;   // Mᵀ: entry (l, j) = q_lᵀ x_j (r × p)
    mutable std::vector<double> basisDots_;  // Qᵀv1 then Qᵀv2 of the current product
    // An upper triangular design's runs of columns: run u holds columns
    // triangleCuts_[u] + 1 .. triangleCuts_[u + 1] (from 0 to nbCol(); empty
    // for any other design).
    std::vector<int32_t> triangleCuts_;
    double triangleReads_ = 0.;  // the entries a pass reads
    int32_t nbThread_ = 1;
    std::unique_ptr<ThreadPool> pool_;
};

// Every kernel sums a column in blocks of at most 32 entries from its first
// one, then a tail. The entries of column j below row j of a triangular
// factor are exact zeros: from the first multiple of 64 at or after j on,
// they fall into whole blocks of every kernel and add an exact 0 to each of
// its partial sums (v finite; a partial sum that starts at +0 never becomes
// −0). So the products over the leading readLength(j) entries are the full
// products to the bit, at about half the reads and multiplications.
inline int32_t Design::readLength(int32_t j) const
{
  int32_t const n = X_.nbRow();
  if (triangleCuts_.empty() || j >= n) return n;
  constexpr int32_t block = 64;
  return std::min(n, (j + block - 1) / block * block);
}

} // namespace Tolvar

#endif
