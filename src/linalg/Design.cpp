#include "Design.h"

#include <algorithm>
#include <cmath>

#include "Exception.h"
#include "Kernels.h"

namespace Tolvar
{

namespace
{

inline double plainSum(double const* v, int32_t n)
{
  double s = 0.;
  for (int32_t i = 0; i < n; ++i) s += v[i];
  return s;
}

} // namespace

Design::Design(Matrix&& raw) : X_(std::move(raw))
{
  X_.shift(1, 1);
  means_.resize(X_.nbCol());
  rawColNorms_.resize(X_.nbCol());
  int32_t const n = X_.nbRow();
  for (int32_t j = 1; j <= X_.nbCol(); ++j)
  {
    Vector col = X_.col(j);
    rawColNorms_[j] = col.norm();
    double const mean = col.sumOver(static_cast<double>(n));
    means_[j] = mean;
    for (int32_t i = 1; i <= n; ++i) col[i] -= mean;
  }
}

Design::Design(SparseColumns&& raw) : sparse_(std::move(raw)), isSparse_(true)
{
  int32_t const p = sparse_.nbCol();
  means_.resize(p);
  rawColNorms_.resize(p);
  // The zeros change neither the sum nor the norm (which skips them), so
  // both equal those of the dense column when the rows are in order.
  std::vector<double> const& x = sparse_.values();
  for (int32_t j = 1; j <= p; ++j)
  {
    int32_t const start = sparse_.colStart()[static_cast<size_t>(j - 1)];
    int32_t const len = sparse_.colStart()[static_cast<size_t>(j)] - start;
    Vector const col = Vector::reference(const_cast<double*>(x.data()) + start, IndexRange(1, len));
    rawColNorms_[j] = col.norm();
    means_[j] = len == 0 ? 0. : col.sumOver(static_cast<double>(sparse_.nbRow()));
  }
}

Design::Design(Design const& other)
  : X_(other.X_), sparse_(other.sparse_), means_(other.means_), rawColNorms_(other.rawColNorms_),
    isSparse_(other.isSparse_)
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
  setNbThread(other.nbThread_);
  return *this;
}

Design::~Design() = default;

void Design::setNbThread(int32_t nbThread)
{
  nbThread_ = nbThread < 1 ? 1 : nbThread;
  if (nbThread_ == 1) pool_.reset();
  else if (!pool_ || pool_->nbThread() != nbThread_) pool_ = std::make_unique<ThreadPool>(nbThread_);
}

void Design::scale(double factor)
{
  if (isSparse_) sparse_.scale(factor);
  else
    for (int32_t j = 1; j <= X_.nbCol(); ++j) X_.col(j).scale(factor);
  means_.scale(factor);
  rawColNorms_.scale(factor);
}

void Design::replaceRows(Matrix&& rows)
{
  X_ = std::move(rows);
  X_.shift(1, 1);
  if (isSparse_)
  {
    sparse_ = SparseColumns();
    isSparse_ = false;
  }
}

double Design::centredColNorm(int32_t j) const
{
  if (!isSparse_) return X_.col(j).norm();
  double const mean = means_[j];
  int32_t const b = sparse_.colStart()[static_cast<size_t>(j - 1)], e = sparse_.colStart()[static_cast<size_t>(j)];
  double ss = static_cast<double>(sparse_.nbRow() - (e - b)) * mean * mean;
  for (int32_t k = b; k < e; ++k)
  {
    double const c = sparse_.values()[static_cast<size_t>(k)] - mean;
    ss += c * c;
  }
  return std::sqrt(ss);
}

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
  std::fill(dst, dst + sparse_.nbRow(), -mean);
  for (int32_t k = sparse_.colStart()[static_cast<size_t>(j - 1)]; k < sparse_.colStart()[static_cast<size_t>(j)]; ++k)
    dst[sparse_.rowIndex()[static_cast<size_t>(k)]] = sparse_.values()[static_cast<size_t>(k)] - mean;
}

void Design::productBlock(int32_t first, int32_t last, double const* v1, double const* v2, double sum1,
                          double sum2, double* out1, double* out2) const
{
  if (isSparse_)
  {
    for (int32_t j = first; j <= last; ++j)
    {
      double const m = means_[j];
      out1[j - 1] = sparse_.colDot(j, v1) - m * sum1;
      if (v2) out2[j - 1] = sparse_.colDot(j, v2) - m * sum2;
    }
    return;
  }
  int32_t const n = X_.nbRow();
  KernelTable const& K = Kernels::active();
  if (v2)
    for (int32_t j = first; j <= last; ++j) K.dot2(X_.colData(j), v1, v2, n, out1 + (j - 1), out2 + (j - 1));
  else
    for (int32_t j = first; j <= last; ++j) out1[j - 1] = K.dot(X_.colData(j), v1, n);
}

void Design::product(Vector const& v1, Vector const* v2, Vector& out1, Vector* out2) const
{
  int32_t const n = nbRow(), p = nbCol();
  if (v1.size() != n || (v2 && v2->size() != n))
    throw runtime_error("MatrixByVectorProduct", "", "sizes mismatch");
  if (out1.size() != p) out1.resize(p);
  if (out2 && out2->size() != p) out2->resize(p);
  double const* a = v1.data();
  double const* b = v2 ? v2->data() : nullptr;
  double* d1 = out1.data();
  double* d2 = out2 ? out2->data() : nullptr;
  // The implicit centring needs 1ᵀv, summed once in a fixed order.
  double const sum1 = isSparse_ ? plainSum(a, n) : 0.;
  double const sum2 = isSparse_ && b ? plainSum(b, n) : 0.;
  double const work = isSparse_ ? static_cast<double>(sparse_.nbNonZero()) + p
                                : static_cast<double>(n) * static_cast<double>(p);
  // Columns shared among threads in chunks: each dot product is whole on
  // one of them, whichever.
  ThreadPool::forParts(pool_.get(), work, p, 8, [&](int32_t first, int32_t last) {
    productBlock(first + 1, last, a, b, sum1, sum2, d1, d2);
  });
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
    double shift = 0.;
    for (int32_t q = 1; q <= k; ++q) shift += c[q - 1] * means_[columns[q]];
    std::fill(y, y + n, -shift);
    for (int32_t q = 1; q <= k; ++q)
    {
      int32_t const j = columns[q];
      double const cq = c[q - 1];
      for (int32_t e = sparse_.colStart()[static_cast<size_t>(j - 1)]; e < sparse_.colStart()[static_cast<size_t>(j)]; ++e)
        y[sparse_.rowIndex()[static_cast<size_t>(e)]] += cq * sparse_.values()[static_cast<size_t>(e)];
    }
    return;
  }
  sumColumns([&](int32_t q) { return X_.colData(columns[q + 1]); }, c, k, y);
}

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

} // namespace Tolvar
