/*
 * Holds a matrix by columns, centred unless told otherwise, and computes products and combinations
 * of those columns. A dense matrix has its means subtracted in place when it is built; a sparse
 * one keeps its raw values, and its products, norms and copies take off the part of the mean and
 * of any projected-out basis. Transposed products go through product(), which first sums on the
 * calling thread what those corrections need, then has productBlock() run over ranges of columns
 * on the pool. Dense combinations go through sumColumns(), which shares out rows instead. Columns
 * are numbered from 1, while the raw output pointers start at 0.
 */
#include "Design.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Exception.h"
#include "Kernels.h"

namespace Tolvar
{

namespace
{

// Adds from left to right on the calling thread, so that the rounding of the sum does not depend
// on the number of threads.
inline double plainSum(double const* v, int32_t n)
{
  double s = 0.;
  for (int32_t i = 0; i < n; ++i) s += v[i];
  return s;
}

/** Asks for the first 8 KB of a column of n entries (a prefetch never faults). */
inline void prefetchColumn(double const* x, int32_t n)
{
#if defined(__GNUC__) || defined(__clang__)
  // 1024 doubles are 8 KB, and a step of 8 doubles is 64 bytes, one request per cache line of that
  // size. A shorter column is asked for up to its end only.
  int32_t const m = n < 1024 ? n : 1024;
  for (int32_t i = 0; i < m; i += 8) __builtin_prefetch(x + i);
#else
  (void)x;
  (void)n;
#endif
}

} // namespace

Design::Design(Matrix&& raw, int32_t nbThread) : Design(std::move(raw), nbThread > 1 ? std::make_unique<ThreadPool>(nbThread) : nullptr)
{}

// A null pool means one thread. `means`, when given, has one entry per column, and a NaN there
// asks for that column's mean to be computed: with {NaN, 2.5} the first column is centred by its
// own mean and the second by 2.5 as given.
Design::Design(Matrix&& raw, std::unique_ptr<ThreadPool> pool, std::vector<double> const* means)
  : X_(std::move(raw)), pool_(std::move(pool))
{
  X_.shift(1, 1);
  nbThread_ = pool_ ? pool_->nbThread() : 1;
  means_.resize(X_.nbCol());
  rawColNorms_.resize(X_.nbCol());
  int32_t const n = X_.nbRow();
  // Column by column, on the design's threads: each column's norm, mean
  // and centring are those of one thread whichever it is.
  ThreadPool::forParts(pool_.get(), 4. * n * X_.nbCol(), X_.nbCol(), 64, [&](int32_t first, int32_t last) {
    for (int32_t j = first + 1; j <= last; ++j)
    {
      Vector col = X_.col(j);
      // The norm is that of the raw column, so it has to be taken before the mean is subtracted
      // below.
      rawColNorms_[j] = col.norm();
      double const known = means ? (*means)[static_cast<size_t>(j - 1)] : std::numeric_limits<double>::quiet_NaN();
      double const mean = std::isnan(known) ? col.sumOver(static_cast<double>(n)) : known;
      means_[j] = mean;
      for (int32_t i = 1; i <= n; ++i) col[i] -= mean;
    }
  });
}

Design::Design(Matrix&& raw, Vector const& c) : X_(std::move(raw))
{
  X_.shift(1, 1);
  centreDense(c);
}

// Centres each column along c rather than along the ones, on the calling thread. An empty c leaves
// the columns as they are with means of 0, and a c of zeros gives means of 0 too, since nothing is
// divided by cᵀc then.
void Design::centreDense(Vector const& c)
{
  int32_t const n = X_.nbRow(), p = X_.nbCol();
  means_.resize(p);
  rawColNorms_.resize(p);
  double const cc = c.size() == 0 ? 0. : c.dot(c);
  double const* cd = c.size() == 0 ? nullptr : c.data();
  for (int32_t j = 1; j <= p; ++j)
  {
    Vector col = X_.col(j);
    rawColNorms_[j] = col.norm();
    if (cd == nullptr) { means_[j] = 0.; continue; }
    // x_j − c·(cᵀx_j)/(cᵀc): with x_j = √w·x and c = √w, the weighted mean.
    double* v = col.data();
    // With weights 1 and 4, c is (1, 2) and raw values 3 and 2 are held as (3, 4): the dot product
    // is 11, cᵀc is 5 and the mean 2.2. The column becomes (0.8, −0.4), which is orthogonal to c.
    double dot = 0.;
    for (int32_t i = 0; i < n; ++i) dot += cd[i] * v[i];
    double const mean = cc > 0. ? dot / cc : 0.;
    means_[j] = mean;
    for (int32_t i = 0; i < n; ++i) v[i] -= mean * cd[i];
  }
}

Design::Design(SparseColumns&& raw) : sparse_(std::move(raw)), isSparse_(true)
{
  initSparse(nullptr);
}

Design::Design(SparseColumns&& raw, Vector const& c) : sparse_(std::move(raw)), isSparse_(true)
{
  initSparse(&c);
}

// A null c and an empty one differ: null centres by the plain mean, empty does not centre at all,
// and other vectors are the direction to centre along. The stored values stay raw in each case,
// since subtracting a mean would fill in the zeros; only means_ records what later methods have to
// take off.
void Design::initSparse(Vector const* c)
{
  int32_t const p = sparse_.nbCol();
  means_.resize(p);
  rawColNorms_.resize(p);
  centring_ = c == nullptr ? Centring::Ones : c->size() == 0 ? Centring::None : Centring::Direction;
  if (centring_ == Centring::Direction) direction_ = *c;
  double const cc = centring_ == Centring::Direction ? direction_.dot(direction_) : 0.;
  directionSquares_ = cc;
  // The zeros change neither the sum nor the norm (which skips them), so
  // both equal those of the dense column when the rows are in order.
  std::vector<double> const& x = sparse_.values();
  for (int32_t j = 1; j <= p; ++j)
  {
    int32_t const start = sparse_.colStart()[static_cast<size_t>(j - 1)];
    int32_t const len = sparse_.colStart()[static_cast<size_t>(j)] - start;
    // A view of the column's stored values alone. The const_cast serves to build the reference,
    // through which nothing is written.
    Vector const col = Vector::reference(const_cast<double*>(x.data()) + start, IndexRange(1, len));
    rawColNorms_[j] = col.norm();
    // The sum runs over the stored values but is divided by the count of all rows: values 3 and 5
    // in a column of 4 rows give a mean of 2. A column with nothing stored has mean 0.
    if (centring_ == Centring::Ones) means_[j] = len == 0 ? 0. : col.sumOver(static_cast<double>(sparse_.nbRow()));
    else if (centring_ == Centring::None) means_[j] = 0.;
    else means_[j] = cc > 0. ? sparse_.colDot(j, direction_.data()) / cc : 0.;
  }
}

// The pool and the scratch basisDots_ are left out of the copy: setNbThread() gives the copy a
// pool of its own with as many threads, and each product that reads basisDots_ fills it first. A
// new member that describes the data has to be added here and in the assignment below.
Design::Design(Design const& other)
  : X_(other.X_), sparse_(other.sparse_), means_(other.means_), rawColNorms_(other.rawColNorms_),
    isSparse_(other.isSparse_), centring_(other.centring_), direction_(other.direction_),
    directionSquares_(other.directionSquares_), basis_(other.basis_), basisCoef_(other.basisCoef_),
    triangleCuts_(other.triangleCuts_), triangleReads_(other.triangleReads_)
{
  setNbThread(other.nbThread_);
}

Design& Design::operator=(Design const& other)
{
  if (this == &other) return *this;
  X_ = other.X_;
  sparse_ = other.sparse_;
  means_ = other.means_;
  rawColNorms_ = other.rawColNorms_;
  isSparse_ = other.isSparse_;
  centring_ = other.centring_;
  direction_ = other.direction_;
  directionSquares_ = other.directionSquares_;
  basis_ = other.basis_;
  basisCoef_ = other.basisCoef_;
  triangleCuts_ = other.triangleCuts_;
  triangleReads_ = other.triangleReads_;
  setNbThread(other.nbThread_);
  return *this;
}

Design::~Design() = default;

// Counts below 1 are taken as 1, and one thread means no pool at all. A pool that already has the
// wanted size is kept, so repeating a call starts no threads.
void Design::setNbThread(int32_t nbThread)
{
  nbThread_ = nbThread < 1 ? 1 : nbThread;
  if (nbThread_ == 1) pool_.reset();
  else if (!pool_ || pool_->nbThread() != nbThread_) pool_ = std::make_unique<ThreadPool>(nbThread_);
}

// With `values` false the entries of a dense matrix stay as they are and only the means, norms and
// projection coefficients are multiplied; sparse values are multiplied either way. The norms take
// the factor with its sign, so it must not be negative.
void Design::scale(double factor, bool values)
{
  if (isSparse_) sparse_.scale(factor);
  else if (values)
    ThreadPool::forParts(pool_.get(), static_cast<double>(X_.nbRow()) * X_.nbCol(), X_.nbCol(), 64,
                         [&](int32_t first, int32_t last) {
                           for (int32_t j = first + 1; j <= last; ++j) X_.col(j).scale(factor);
                         });
  means_.scale(factor);
  rawColNorms_.scale(factor);
  // The projection's coefficients scale with the columns (Q is unit).
  for (int32_t j = 1; j <= basisCoef_.nbCol(); ++j) basisCoef_.col(j).scale(factor);
}

// Removes from each column its part along the columns of Q, which must be orthonormal. Dense
// columns are changed in place; for sparse ones Q and the coefficients QᵀX are kept, and a later
// call replaces them.
void Design::projectOut(Matrix const& Q)
{
  int32_t const n = nbRow(), p = nbCol(), r = Q.nbCol();
  if (r == 0) return;
  if (!isSparse_)
  {
    for (int32_t j = 1; j <= p; ++j)
    {
      double* x = X_.colData(j);
      for (int32_t l = 1; l <= r; ++l)
      {
        double const* q = Q.colData(l);
        // Each t is taken from the column as the earlier directions left it, which keeps the
        // rounding errors from adding up. With q = (0.6, 0.8) and x = (1, 2), t is 2.2 and x
        // becomes (−0.32, 0.24), orthogonal to q.
        double t = 0.;
        for (int32_t i = 0; i < n; ++i) t += q[i] * x[i];
        for (int32_t i = 0; i < n; ++i) x[i] -= t * q[i];
      }
    }
    return;
  }
  basis_ = Q;
  basis_.shift(1, 1);
  // Stored r × p: the coefficients of column j are contiguous, read together
  // by every product.
  basisCoef_.resize(r, p);
  // The raw column is enough here: the centred one differs from it by a multiple of the centring
  // direction, whose product with Q is 0 as long as Q is orthogonal to that direction.
  for (int32_t l = 1; l <= r; ++l)
    for (int32_t j = 1; j <= p; ++j) basisCoef_(l, j) = sparse_.colDot(j, basis_.colData(l));
}

// Wraps rows that are already reduced and centred: nothing is subtracted from them, and the means
// and norms are stored as given. `upperTriangular` promises that the entries below the diagonal
// may be skipped. The triangle is cut last, since cutTriangle() numbers the columns of X_ from 1.
Design Design::compressed(Matrix&& rows, Vector const& means, Vector const& rawColNorms, bool upperTriangular)
{
  Design d;
  d.X_ = std::move(rows);
  d.X_.shift(1, 1);
  d.means_ = means;
  d.means_.shift(1);
  d.rawColNorms_ = rawColNorms;
  d.rawColNorms_.shift(1);
  if (upperTriangular) d.cutTriangle();
  return d;
}

// Fills triangleCuts_ with the last column of each run after a leading 0, so that run r (from 0)
// covers columns cuts[r] + 1 to cuts[r + 1]. With 20 rows and 20 columns, of which column j reads
// j entries, a run closes at 160 reads: columns 1 to 18 read 171, and the last two form the second
// run, giving {0, 18, 20}.
void Design::cutTriangle()
{
  int32_t const n = X_.nbRow(), p = X_.nbCol();
  triangleCuts_.assign(1, 0);
  if (n == 0 || p == 0)
  {
    // One run over all columns, possibly empty: product() takes a non-empty list of cuts as the
    // sign of a triangle and needs two entries to form a run.
    triangleCuts_.push_back(p);
    return;
  }
  // runs of about the reads of 8 whole columns (the grain of a dense pass)
  double const runReads = 8. * n;
  double reads = 0.;
  triangleReads_ = 0.;
  for (int32_t j = 1; j <= p; ++j)
  {
    reads += readLength(j);
    triangleReads_ += readLength(j);
    // The last column closes its run however short it is, so that no column is left out of the
    // products.
    if (reads >= runReads || j == p)
    {
      triangleCuts_.push_back(j);
      reads = 0.;
    }
  }
}

// The new rows are used as they are, so they must be centred already; means_ and rawColNorms_ keep
// their values.
void Design::replaceRows(Matrix&& rows)
{
  // The cuts describe the old rows. Kept, they would make product() split the new columns by
  // lengths that no longer hold.
  triangleCuts_.clear();
  X_ = std::move(rows);
  X_.shift(1, 1);
  if (isSparse_)
  {
    // From here on the design is dense. The centring and the basis of the sparse form may stay
    // behind, because the products, norms and copies test isSparse_ before reading them.
    sparse_ = SparseColumns();
    isSparse_ = false;
  }
}

// The norm of the vector whose multiples are subtracted implicitly: √n for the ones, ‖c‖ for a
// direction. A dense design returns 0, as its centring is already in its entries.
double Design::centringNorm() const
{
  if (!isSparse_ || centring_ == Centring::None) return 0.;
  if (centring_ == Centring::Ones) return std::sqrt(static_cast<double>(sparse_.nbRow()));
  return std::sqrt(directionSquares_);
}

double Design::centredColNorm(int32_t j) const
{
  if (!isSparse_) return X_.col(j).norm();
  if (centring_ != Centring::Ones || basis_.nbCol() > 0)
  {
    // From the nonzeros: ‖S_j − m·c‖² = Σ_nz (s − m·c_i)² + m²·(cᵀc − Σ_nz c_i²)
    // (c = 1 or the centring direction; nothing without centring), less
    // ‖Qᵀx_j‖² = ‖M_j‖² for the projection (Q is orthogonal to c).
    double const m = means_[j];
    int32_t const b = sparse_.colStart()[static_cast<size_t>(j - 1)], e = sparse_.colStart()[static_cast<size_t>(j)];
    double const* c = centring_ == Centring::Direction ? direction_.data() : nullptr;
    double cc = 0.;
    if (centring_ == Centring::Ones) cc = static_cast<double>(sparse_.nbRow());
    else if (c) cc = directionSquares_;
    // cc starts as the squares of c over all rows and loses those of the rows with a stored value,
    // which leaves the squares over the zero rows, where the centred entry is −m·c_i.
    double ss = 0.;
    for (int32_t k = b; k < e; ++k)
    {
      int32_t const i = sparse_.rowIndex()[static_cast<size_t>(k)];
      double const ci = centring_ == Centring::None ? 0. : c ? c[i] : 1.;
      double const d = sparse_.values()[static_cast<size_t>(k)] - m * ci;
      ss += d * d;
      cc -= ci * ci;
    }
    // Where c lives on the stored rows alone, rounding can leave cc slightly below 0, hence the
    // bound. The bound under the last square root does the same for a column that lies almost
    // wholly in the basis, which would otherwise give a NaN.
    ss += m * m * std::max(0., cc);
    for (int32_t l = 1; l <= basis_.nbCol(); ++l) ss -= basisCoef_(l, j) * basisCoef_(l, j);
    return std::sqrt(std::max(0., ss));
  }
  double const mean = means_[j];
  int32_t const b = sparse_.colStart()[static_cast<size_t>(j - 1)], e = sparse_.colStart()[static_cast<size_t>(j)];
  // Every row without a stored value contributes mean². For the column (0, 0, 3, 5) with mean 2
  // this is 2·4 = 8, and the stored values add 1 and 9, the 18 of (−2, −2, 1, 3).
  double ss = static_cast<double>(sparse_.nbRow() - (e - b)) * mean * mean;
  for (int32_t k = b; k < e; ++k)
  {
    double const c = sparse_.values()[static_cast<size_t>(k)] - mean;
    ss += c * c;
  }
  return std::sqrt(ss);
}

// Writes column j as the products see it, centred and projected. Nothing is resized, so `out` must
// already hold one entry per row.
void Design::copyColumn(int32_t j, Vector& out) const
{
  if (!isSparse_)
  {
    double const* col = X_.colData(j);
    std::copy(col, col + X_.nbRow(), out.data());
    return;
  }
  double* dst = out.data();
  double const mean = means_[j];
  int32_t const n = sparse_.nbRow();
  int32_t const b = sparse_.colStart()[static_cast<size_t>(j - 1)], e = sparse_.colStart()[static_cast<size_t>(j)];
  if (centring_ == Centring::Ones)
  {
    std::fill(dst, dst + n, -mean);
    for (int32_t k = b; k < e; ++k)
      dst[sparse_.rowIndex()[static_cast<size_t>(k)]] = sparse_.values()[static_cast<size_t>(k)] - mean;
  }
  else
  {
    // The part of the centring is laid down over all rows first, then the stored values are added
    // to it; the other order would overwrite them.
    if (centring_ == Centring::None) std::fill(dst, dst + n, 0.);
    else
      for (int32_t i = 0; i < n; ++i) dst[i] = -mean * direction_.data()[i];
    for (int32_t k = b; k < e; ++k) dst[sparse_.rowIndex()[static_cast<size_t>(k)]] += sparse_.values()[static_cast<size_t>(k)];
  }
  for (int32_t l = 1; l <= basis_.nbCol(); ++l)
  {
    double const m = basisCoef_(l, j);
    double const* q = basis_.colData(l);
    for (int32_t i = 0; i < n; ++i) dst[i] -= m * q[i];
  }
}

// Computes the products of columns first to last, writing entries j − 1 of the outputs. Threads
// may run it at the same time on separate ranges, as it only reads shared state; sum1, sum2 and
// basisDots_ must be ready before the first call.
void Design::productBlock(int32_t first, int32_t last, double const* v1, double const* v2, double sum1,
                          double sum2, double* out1, double* out2, bool contiguous) const
{
  if (isSparse_)
  {
    for (int32_t j = first; j <= last; ++j)
    {
      double const m = means_[j];
      if (v2)
      {
        double d1, d2;
        sparse_.colDot2(j, v1, v2, d1, d2);
        // Centring costs one subtraction per column. For x = (0, 0, 3, 5) with mean 2 and v = (1,
        // 2, 3, 4), the stored values give 29 and the sum of v is 10, so the result is 29 − 20 =
        // 9, that of (−2, −2, 1, 3) with v.
        out1[j - 1] = d1 - m * sum1;
        out2[j - 1] = d2 - m * sum2;
      }
      else out1[j - 1] = sparse_.colDot(j, v1) - m * sum1;
    }
    int32_t const r = basis_.nbCol();
    if (r == 0) return;
    // The projection: − M_j·(Qᵀv), with Qᵀv summed once per product.
    double const* t1 = basisDots_.data();
    double const* t2 = basisDots_.data() + r;
    for (int32_t j = first; j <= last; ++j)
      for (int32_t l = 1; l <= r; ++l)
      {
        out1[j - 1] -= basisCoef_(l, j) * t1[l - 1];
        if (v2) out2[j - 1] -= basisCoef_(l, j) * t2[l - 1];
      }
    return;
  }
  // Dense columns carry their centring and projection in their entries, so the plain dot product
  // is the result.
  KernelTable const& K = Kernels::active();
  // (a run of contiguous columns is read ahead; listed ones are scattered)
  auto const dot2 = contiguous ? K.dot2Stream : K.dot2;
  if (v2)
    for (int32_t j = first; j <= last; ++j)
      dot2(X_.colData(j), v1, v2, readLength(j), out1 + (j - 1), out2 + (j - 1));
  else
    for (int32_t j = first; j <= last; ++j) out1[j - 1] = K.dot(X_.colData(j), v1, readLength(j));
}

// With `columns`, only the listed entries of the outputs are written and the others are left
// alone. The list must not repeat a column, or two threads could write the same entry.
void Design::product(Vector const& v1, Vector const* v2, Vector& out1, Vector* out2,
                     List1D<int32_t> const* columns) const
{
  int32_t const n = nbRow(), p = nbCol();
  if (v1.size() != n || (v2 && v2->size() != n))
    throw runtime_error("MatrixByVectorProduct", "", "sizes mismatch");
  // The outputs get their size before their addresses are taken and before threads start, which
  // then write separate entries without locking.
  if (out1.size() != p) out1.resize(p);
  if (out2 && out2->size() != p) out2->resize(p);
  double const* a = v1.data();
  double const* b = v2 ? v2->data() : nullptr;
  double* d1 = out1.data();
  double* d2 = out2 ? out2->data() : nullptr;
  // The implicit centring needs 1ᵀv (or cᵀv), summed once in a fixed order,
  // and the projection Qᵀv.
  double sum1 = 0., sum2 = 0.;
  if (isSparse_)
  {
    if (centring_ == Centring::Ones)
    {
      sum1 = plainSum(a, n);
      sum2 = b ? plainSum(b, n) : 0.;
    }
    else if (centring_ == Centring::Direction)
    {
      sum1 = Kernels::active().dot(direction_.data(), a, n);
      sum2 = b ? Kernels::active().dot(direction_.data(), b, n) : 0.;
    }
    int32_t const r = basis_.nbCol();
    // basisDots_ belongs to the design, not to the call. It is filled here before the threads read
    // it, so two sparse products must not run on one design at the same time.
    basisDots_.resize(static_cast<size_t>(2 * r));
    for (int32_t l = 1; l <= r; ++l)
    {
      basisDots_[static_cast<size_t>(l - 1)] = Kernels::active().dot(basis_.colData(l), a, n);
      basisDots_[static_cast<size_t>(r + l - 1)] = b ? Kernels::active().dot(basis_.colData(l), b, n) : 0.;
    }
  }
  if (columns)
  {
    int32_t const k = columns->size();
    // Sparse work is estimated from the average column: 5 columns out of 100 that hold 10000
    // nonzeros count as 500 plus 5. The bound on p avoids a division by 0.
    double const work = isSparse_ ? static_cast<double>(sparse_.nbNonZero()) * k / std::max(p, 1) + k
                                  : static_cast<double>(n) * static_cast<double>(k);
    ThreadPool::forParts(pool_.get(), work, k, 8, [&](int32_t first, int32_t last) {
      for (int32_t q = first + 1; q <= last; ++q)
      {
        // Scattered columns are too short for the processor to foresee:
        // the one two places on in the list is asked for now.
        if (!isSparse_ && q + 2 <= last) prefetchColumn(X_.colData((*columns)[q + 2]), readLength((*columns)[q + 2]));
        int32_t const j = (*columns)[q];
        productBlock(j, j, a, b, sum1, sum2, d1, d2, false);
      }
    });
    return;
  }
  double const work = isSparse_ ? static_cast<double>(sparse_.nbNonZero()) + p
                                : static_cast<double>(n) * static_cast<double>(p);
  if (!triangleCuts_.empty())
  {
    // Runs of columns of about equal reads in place of equal counts: the
    // columns of a triangle lengthen from the first to the last.
    // (the work of a pass of two vectors: two multiplications per entry read)
    int32_t const nbRun = static_cast<int32_t>(triangleCuts_.size()) - 1;
    // Threads are handed ranges of runs, which the cuts turn into columns: with cuts {0, 18, 20},
    // the range from 1 to 2 is columns 19 to 20.
    ThreadPool::forParts(pool_.get(), (b ? 2. : 1.) * triangleReads_, nbRun, 1, [&](int32_t first, int32_t last) {
      productBlock(triangleCuts_[static_cast<size_t>(first)] + 1, triangleCuts_[static_cast<size_t>(last)], a, b,
                   sum1, sum2, d1, d2, true);
    });
    return;
  }
  // Columns shared among threads in chunks: each dot product is whole on
  // one of them, whichever.
  ThreadPool::forParts(pool_.get(), work, p, 8, [&](int32_t first, int32_t last) {
    productBlock(first + 1, last, a, b, sum1, sum2, d1, d2, true);
  });
}

// Works on the calling thread and checks no sizes: v1 and v2 need one entry per row, and both
// outputs one per column of the design. Results go to the place of their column, not of their rank
// in the list.
void Design::denseProductsOf(int32_t const* columns, int32_t count, Vector const& v1, Vector const& v2, Vector& out1,
                             Vector& out2) const
{
  if (isSparse_) throw runtime_error("Design::denseProductsOf", "", "the design is sparse");
  KernelTable const& K = Kernels::active();
  double const* a = v1.data();
  double const* b = v2.data();
  double* d1 = out1.data();
  double* d2 = out2.data();
  for (int32_t q = 0; q < count; ++q)
  {
    // (the column two places on is asked for now, as in a listed product)
    if (q + 2 < count) prefetchColumn(X_.colData(columns[q + 2]), readLength(columns[q + 2]));
    int32_t const j = columns[q];
    K.dot2(X_.colData(j), a, b, readLength(j), d1 + (j - 1), d2 + (j - 1));
  }
}

// Unlike the listed form of product(), this packs its results in the order of the list, so `out`
// needs columns.size() entries. It runs on the calling thread.
void Design::columnProducts(List1D<int32_t> const& columns, Vector const& v, double* out) const
{
  int32_t const n = nbRow(), k = columns.size();
  if (v.size() != n) throw runtime_error("MatrixByVectorProduct", "", "sizes mismatch");
  if (k == 0) return;
  KernelTable const& K = Kernels::active();
  double const* a = v.data();
  if (!isSparse_)
  {
    for (int32_t q = 1; q <= k; ++q) out[q - 1] = K.dot(X_.colData(columns[q]), a, readLength(columns[q]));
    return;
  }
  double sum = 0.;
  if (centring_ == Centring::Ones) sum = plainSum(a, n);
  else if (centring_ == Centring::Direction) sum = K.dot(direction_.data(), a, n);
  int32_t const r = basis_.nbCol();
  basisDots_.resize(static_cast<size_t>(2 * r));
  for (int32_t l = 1; l <= r; ++l) basisDots_[static_cast<size_t>(l - 1)] = K.dot(basis_.colData(l), a, n);
  for (int32_t q = 1; q <= k; ++q)
  {
    int32_t const j = columns[q];
    // The same correction as in productBlock(): the mean's part, then the basis's. Both have to
    // change together.
    double d = sparse_.colDot(j, a) - means_[j] * sum;
    for (int32_t l = 1; l <= r; ++l) d -= basisCoef_(l, j) * basisDots_[static_cast<size_t>(l - 1)];
    out[q - 1] = d;
  }
}

void Design::combineColumns(List1D<int32_t> const& columns, Vector const& coef, Vector& out) const
{
  int32_t const n = nbRow(), k = columns.size();
  if (coef.size() != k) throw runtime_error("MatrixByVectorProduct", "", "sizes mismatch");
  if (out.size() != n) out.resize(n);
  double* y = out.data();
  double const* c = coef.data();
  if (isSparse_)
  {
    // Σ c_q·x_q − (Σ c_q·mean_q)·(1 or the centring direction) − Q·(Σ c_q·M_q).
    double shift = 0.;
    // The means combine into one number, so all rows are shifted once and not once per column.
    // Coefficients (2, −1) with means (2, 3) give 1, and centring by the ones then starts every
    // row at −1 before the stored values are added.
    for (int32_t q = 1; q <= k; ++q) shift += c[q - 1] * means_[columns[q]];
    if (centring_ == Centring::Ones) std::fill(y, y + n, -shift);
    else if (centring_ == Centring::None) std::fill(y, y + n, 0.);
    else
      for (int32_t i = 0; i < n; ++i) y[i] = -shift * direction_.data()[i];
    for (int32_t q = 1; q <= k; ++q)
    {
      int32_t const j = columns[q];
      double const cq = c[q - 1];
      for (int32_t e = sparse_.colStart()[static_cast<size_t>(j - 1)]; e < sparse_.colStart()[static_cast<size_t>(j)]; ++e)
        y[sparse_.rowIndex()[static_cast<size_t>(e)]] += cq * sparse_.values()[static_cast<size_t>(e)];
    }
    for (int32_t l = 1; l <= basis_.nbCol(); ++l)
    {
      double t = 0.;
      // The coefficients along each basis column are combined first in the same way, which leaves
      // one pass over the rows per basis column.
      for (int32_t q = 1; q <= k; ++q) t += c[q - 1] * basisCoef_(l, columns[q]);
      double const* ql = basis_.colData(l);
      for (int32_t i = 0; i < n; ++i) y[i] -= t * ql[i];
    }
    return;
  }
  sumColumns([&](int32_t q) { return X_.colData(columns[q + 1]); }, c, k, y);
}

// Combines the columns of a separate matrix with as many rows as the design, taken as they are
// without centring or projection. Its columns may be numbered from any index, hence the use of its
// own first one.
void Design::combineColumns(Matrix const& columns, Vector const& coef, Vector& out) const
{
  int32_t const n = nbRow(), k = columns.nbCol();
  if (coef.size() != k || columns.nbRow() != n) throw runtime_error("MatrixByVectorProduct", "", "sizes mismatch");
  if (out.size() != n) out.resize(n);
  int32_t const first = columns.cols().first();
  sumColumns([&](int32_t q) { return columns.colData(first + q); }, coef.data(), k, out.data());
}

template <class Column>
void Design::sumColumns(Column const& column, double const* c, int32_t k, double* y) const
{
  int32_t const n = nbRow();
  // addColumns adds to y, so y must start at 0; with no columns at all, 0 is also the result.
  std::fill(y, y + n, 0.);
  KernelTable const& K = Kernels::active();
  // Rows shared among threads: each row's sum is the same on any of them,
  // the columns taken in order, 64 at a time (their addresses on the stack:
  // the design stays free of per-call state).
  ThreadPool::forParts(pool_.get(), static_cast<double>(n) * k, n, 64, [&](int32_t firstRow, int32_t lastRow) {
    constexpr int32_t group = 64;
    double const* cols[group];
    for (int32_t g = 0; g < k; g += group)
    {
      // The last group may be shorter: 150 columns are taken as 64, 64 and 22.
      int32_t const len = std::min(group, k - g);
      for (int32_t q = 0; q < len; ++q) cols[q] = column(g + q);
      K.addColumns(cols, c + g, len, firstRow, lastRow, y);
    }
  });
}

void Design::transposedProduct(Vector const& v, Vector& out) const
{
  product(v, nullptr, out, nullptr);
}

void Design::transposedProducts(Vector const& v1, Vector const& v2, Vector& out1, Vector& out2) const
{
  product(v1, &v2, out1, &out2);
}

void Design::transposedProductsOf(List1D<int32_t> const& columns, Vector const& v1, Vector const* v2, Vector& out1,
                                  Vector* out2) const
{
  // Sizes are checked here and not left to product(), which would resize: the entries of unlisted
  // columns are not written, so the caller has to provide them.
  if ((out1.size() != nbCol()) || (out2 && out2->size() != nbCol()))
    throw runtime_error("MatrixByVectorProduct", "", "sizes mismatch");
  product(v1, v2, out1, out2, &columns);
}

} // namespace Tolvar
