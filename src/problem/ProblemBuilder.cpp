#include "ProblemBuilder.h"

#include <algorithm>
#include <cmath>

#include "../linalg/Exception.h"
#include "../linalg/TallCompression.h"
#include "Problem.h"

namespace Tolvar
{

namespace
{
// A column whose centred values are rounding noise of its raw values is
// constant for every purpose of the fit.
double const constantColumnFloor = 1e-10;

/** The power of two 2^e with v / 2^e in [1, 2); 1 for 0 and non-finite v. */
double unitScale(double v)
{
  if (!(v > 0.) || !std::isfinite(v)) return 1.;
  return std::ldexp(1., std::ilogb(v));
}

/** Column j (from 0) kept with its centred norm as divisor, or left out as
 *  constant when that norm is rounding noise of the raw column's. */
void normalizeColumn(ColumnChoice& c, int32_t j, double centredNorm, double rawNorm)
{
  if (centredNorm == 0. || centredNorm <= constantColumnFloor * rawNorm)
  {
    c.scales[static_cast<size_t>(j)] = 0.;
    c.constant.push_back(j + 1);
    return;
  }
  c.scales[static_cast<size_t>(j)] = centredNorm;
  c.columnOf.push_back(j + 1);
}

ColumnChoice startChoice(int32_t p)
{
  ColumnChoice c;
  c.means.assign(static_cast<size_t>(p), 0.);
  c.scales.assign(static_cast<size_t>(p), 1.);
  return c;
}

/** The column choice of dense columns X (n rows); with `scale` false every
 *  column is kept with divisor 1. Only the means are computed when `fixed`
 *  gives the rest. */
ColumnChoice chooseDense(Matrix const& X, bool scale, ColumnChoice const* fixed)
{
  int32_t const n = X.nbRow(), p = X.nbCol();
  ColumnChoice c = startChoice(p);
  Vector centred(scale && !fixed ? n : 0);
  for (int32_t j = 0; j < p; ++j)
  {
    Vector const raw = X.col(j + 1);
    double const mean = raw.sumOver(n);
    c.means[static_cast<size_t>(j)] = mean;
    if (fixed) continue;
    if (!scale) { c.columnOf.push_back(j + 1); continue; }
    double const* col = raw.data();
    for (int32_t i = 0; i < n; ++i) centred[i + 1] = col[i] - mean;
    normalizeColumn(c, j, centred.norm(), raw.norm());
  }
  return c;
}

ColumnChoice chooseSparse(SparseColumns const& S, bool scale, ColumnChoice const* fixed)
{
  int32_t const n = S.nbRow(), p = S.nbCol();
  ColumnChoice c = startChoice(p);
  std::vector<int32_t> const& start = S.colStart();
  std::vector<double> const& values = S.values();
  for (int32_t j = 0; j < p; ++j)
  {
    int32_t const b = start[static_cast<size_t>(j)], e = start[static_cast<size_t>(j) + 1];
    Vector const nz = Vector::reference(const_cast<double*>(values.data()) + b, IndexRange(1, e - b));
    // Zeros add nothing to the sum: the mean is that of the dense column.
    double const mean = nz.sumOver(n);
    c.means[static_cast<size_t>(j)] = mean;
    if (fixed) continue;
    if (!scale) { c.columnOf.push_back(j + 1); continue; }
    // ‖x − mean‖² from the nonzeros and the n − nnz zeros, each centred.
    double ss = 0.;
    for (int32_t k = b; k < e; ++k)
    {
      double const d = values[static_cast<size_t>(k)] - mean;
      ss += d * d;
    }
    ss += static_cast<double>(n - (e - b)) * mean * mean;
    normalizeColumn(c, j, std::sqrt(ss), nz.norm());
  }
  return c;
}

void takeFixed(ColumnChoice& c, ColumnChoice const* fixed)
{
  if (!fixed) return;
  c.scales = fixed->scales;
  c.columnOf = fixed->columnOf;
  c.constant = fixed->constant;
}

/** Keeps the chosen columns of X, in order, each divided by its scale. */
void fitDense(Matrix& X, ColumnChoice const& c)
{
  int32_t const n = X.nbRow();
  int32_t const q = static_cast<int32_t>(c.columnOf.size());
  for (int32_t k = 1; k <= q; ++k)
  {
    int32_t const j = c.columnOf[static_cast<size_t>(k - 1)];
    double const s = c.scales[static_cast<size_t>(j - 1)];
    double const* src = X.colData(j);
    double* dst = X.colData(k);
    if (s == 1.) { if (dst != src) std::copy(src, src + n, dst); }
    else for (int32_t i = 0; i < n; ++i) dst[i] = src[i] / s;
  }
  if (q < X.nbCol()) X.popBackCols(X.nbCol() - q);
}

SparseColumns fitSparse(SparseColumns&& S, ColumnChoice const& c)
{
  std::vector<int32_t> const& start = S.colStart();
  std::vector<double> const& values = S.values();
  std::vector<int32_t> fitStart(1, 0), fitRows;
  std::vector<double> fitValues;
  fitRows.reserve(S.rowIndex().size());
  fitValues.reserve(values.size());
  for (int32_t j1 : c.columnOf)
  {
    size_t const j = static_cast<size_t>(j1 - 1);
    double const s = c.scales[j];
    for (int32_t k = start[j]; k < start[j + 1]; ++k)
    {
      fitRows.push_back(S.rowIndex()[static_cast<size_t>(k)]);
      fitValues.push_back(s == 1. ? values[static_cast<size_t>(k)] : values[static_cast<size_t>(k)] / s);
    }
    fitStart.push_back(static_cast<int32_t>(fitValues.size()));
  }
  int32_t const n = S.nbRow(), q = static_cast<int32_t>(c.columnOf.size());
  S = SparseColumns();
  return SparseColumns(n, q, std::move(fitStart), std::move(fitRows), std::move(fitValues));
}

Matrix denseOf(SparseColumns const& A)
{
  Matrix out(A.nbRow(), A.nbCol());
  for (int32_t j = 1; j <= A.nbCol(); ++j)
  {
    double* col = out.colData(j);
    for (int32_t k = A.colStart()[static_cast<size_t>(j - 1)]; k < A.colStart()[static_cast<size_t>(j)]; ++k)
      col[A.rowIndex()[static_cast<size_t>(k)]] = A.values()[static_cast<size_t>(k)];
  }
  return out;
}
} // namespace

ProblemBuilder::ProblemBuilder(std::shared_ptr<DataColumns const> x, std::shared_ptr<Vector const> y)
  : x_(std::move(x)), y_(std::move(y))
{
  // The centring reads y over the rows of x: a response of another length
  // is refused with the error the first product would raise.
  if (y_->size() != x_->nbRow()) throw runtime_error("MatrixByVectorProduct", "", "sizes mismatch");
}

ProblemBuilder ProblemBuilder::restrictRows(std::vector<int32_t> rows) const
{
  ProblemBuilder b(*this);
  b.rows_ = std::move(rows);
  b.allRows_ = false;
  return b;
}

ProblemBuilder ProblemBuilder::withFixedNormalization() const
{
  ProblemBuilder b(*this);
  b.fixedChoice_ = std::make_shared<ColumnChoice const>(columnChoice());
  return b;
}

std::vector<int32_t> ProblemBuilder::rows() const
{
  if (!allRows_) return rows_;
  std::vector<int32_t> all(static_cast<size_t>(x_->nbRow()));
  for (int32_t i = 0; i < x_->nbRow(); ++i) all[static_cast<size_t>(i)] = i;
  return all;
}

void ProblemBuilder::reverseCumulativeSums(Matrix& X)
{
  int32_t const n = X.nbRow();
  int32_t const first = X.cols().first();
  for (int32_t i = X.cols().last() - 1; i >= first; --i)
  {
    double* dst = X.colData(i);
    double const* src = X.colData(i + 1);
    for (int32_t j = 0; j < n; ++j) dst[j] = dst[j] + src[j];
  }
}

ColumnChoice ProblemBuilder::columnChoice() const
{
  if (fixedChoice_)
  {
    ColumnChoice c = *fixedChoice_;
    return c;
  }
  ColumnChoice c;
  fittedRows(rows(), nullptr, &c);
  return c;
}

DataColumns ProblemBuilder::fittedRows(std::vector<int32_t> const& rows, ColumnChoice const& choice) const
{
  return fittedRows(rows, &choice, nullptr);
}

DataColumns ProblemBuilder::fittedRows(std::vector<int32_t> const& rows, ColumnChoice const* given,
                                       ColumnChoice* chosen) const
{
  bool const scale = normalize_ && !fused_;
  bool const all = static_cast<int32_t>(rows.size()) == x_->nbRow();
  ColumnChoice const* fixed = given ? given : fixedChoice_.get();
  ColumnChoice c;
  if (x_->isSparse() && !fused_)
  {
    SparseColumns S = all ? SparseColumns(x_->sparse()) : x_->sparseRows(rows);
    c = chooseSparse(S, scale, fixed);
    takeFixed(c, fixed);
    if (chosen) *chosen = c;
    return DataColumns(fitSparse(std::move(S), c));
  }
  Matrix X;
  if (x_->isSparse()) X = denseOf(all ? x_->sparse() : x_->sparseRows(rows));
  else
  {
    X.resize(static_cast<int32_t>(rows.size()), x_->nbCol());
    x_->copyDenseRows(rows, X);
  }
  c = chooseDense(X, scale, fixed);
  takeFixed(c, fixed);
  fitDense(X, c);
  if (fused_) reverseCumulativeSums(X);
  if (chosen) *chosen = c;
  return DataColumns(std::move(X));
}

Problem ProblemBuilder::build(RunControl const& control) const
{
  Problem pb(*this);
  std::vector<int32_t> const rows = this->rows();
  int32_t const n = static_cast<int32_t>(rows.size());
  pb.nbRow_ = n;
  pb.rankBound_ = n - 1;

  DataColumns fitted = fittedRows(rows, nullptr, &pb.choice_);
  Design X = fitted.isSparse() ? Design(fitted.takeSparse()) : Design(fitted.takeDense());
  Vector y(n);
  double const* yData = y_->data();
  for (int32_t r = 0; r < n; ++r) y[r + 1] = yData[rows[static_cast<size_t>(r)]];
  int32_t const p = X.nbCol();

  // The raw norms are those of the columns; scaling by a power of two is exact.
  double maxColNorm = 0.;
  for (int32_t j = 1; j <= p; ++j) maxColNorm = std::max(maxColNorm, X.rawColNorms()[j]);
  pb.scaleX_ = unitScale(maxColNorm);
  if (pb.scaleX_ != 1.) X.scale(1. / pb.scaleX_);
  pb.scaleY_ = unitScale(y.norm());
  if (pb.scaleY_ != 1.) y.scale(1. / pb.scaleY_);
  // ½‖y − Xb‖² + ½λ₂‖b‖² in the solver's units keeps its minimizer (in
  // those units) when λ₂ is divided by scaleX²
  pb.ridge_ = ridge_ / (pb.scaleX_ * pb.scaleX_);
  pb.ridgeFactor_ = 1. + ridge_;
  if (ridge_ > 0.) pb.rankBound_ = std::max(n - 1, p);

  pb.rawNormY_ = y.norm();
  double sum = 0.;
  for (int32_t i = 1; i <= n; ++i) sum += y[i];
  double const mean = sum / static_cast<double>(n);
  for (int32_t i = 1; i <= n; ++i) y[i] += -mean;
  pb.mu_ = mean * pb.scaleY_;

  X.setNbThread(control.nbThread);
  pb.meanX_.resize(p);
  pb.rawColNorms_.resize(p);
  pb.centredColNorms_.resize(p);
  for (int32_t j = 1; j <= p; ++j)
  {
    pb.meanX_[j] = X.means()[j] * pb.scaleX_;
    pb.rawColNorms_[j] = X.rawColNorms()[j];
    pb.centredColNorms_[j] = X.centredColNorm(j);
  }
  // More rows than the path can use: only XᵀX and Xᵀy matter, which a
  // p-row compression of the centred data keeps (and the RSS, up to the
  // part of y outside the span of the columns).
  if (!X.isSparse() && p > 0 && n > p + 1)
  {
    TallCompression::Options options;
    options.nbThread = control.nbThread;
    options.interruptCheck = control.interruptCheck;
    TallCompression compressed(X.dense(), y, options);
    pb.outsideRss_ = compressed.outsideRss();
    X.replaceRows(compressed.takeR());
    y = compressed.takeZ();
  }
  pb.X_ = std::move(X);
  pb.y_ = std::move(y);
  return pb;
}

} // namespace Tolvar
