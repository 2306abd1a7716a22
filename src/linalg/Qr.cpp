/*
 * Factorizes a matrix into Q·R and updates the factors column by column. The constructor leaves Q
 * as reflectors packed in Q_; the first push, insertion or erasure expands them through computeQ,
 * because the rotations act on the columns of a square Q. A column to be added is first projected
 * on Q into work_, then its entries below the diagonal are folded upwards, with matching rotations
 * of Q.
 */
#include "Qr.h"

#include <algorithm>
#include <cmath>

#include "Exception.h"
#include "PlaneRotation.h"

namespace Tolvar
{

namespace
{
} // namespace

Qr::Qr(Matrix const& A)
  : Q_(A), nbColR_(0), nbColQ_(0), nbRow_(0), isQExplicit_(true)
{
  factorize();
}

// Scales the segment by its largest magnitude so that the squares cannot overflow. For (3, 4): s =
// 4, σ = 1, a = 0.75, ν = 1.25, am = −0.5, so β = −0.4, the tail becomes −2 and 5 is returned. A
// zero or one-entry segment gives β = 0, the identity.
double Qr::householderVector(double* x, int32_t len)
{
  double s = 0.;
  for (int32_t k = 0; k < len; ++k) s = std::max(s, std::fabs(x[k]));
  if (s == 0. || len == 1)
  {
    double const d = x[0];
    x[0] = 0.;
    return d;
  }
  double sigma = 0.;
  for (int32_t k = 1; k < len; ++k) { x[k] /= s; sigma += x[k] * x[k]; }
  // Only a tail that is exactly zero (after scaling) is left alone: one of
  // relative size 1e-8 still carries the part of the column that a
  // near-copy of an earlier column differs by.
  if (sigma == 0.)
  {
    double const d = x[0];
    x[0] = 0.;
    return d;
  }
  double const a = x[0] / s;
  double nu = std::sqrt(a * a + sigma);
  if (a < 0.) nu = -nu;
  // a − ν with ν of the sign of a cancels when the tail is small; the same
  // value is −sign(a)·σ / (|a| + |ν|), computed without cancellation.
  double const am = (a < 0. ? 1. : -1.) * sigma / (std::fabs(a) + std::fabs(nu));
  x[0] = am / nu;  // β in [-1, 0)
  for (int32_t k = 1; k < len; ++k) x[k] /= am;
  return s * nu;
}

void Qr::factorize()
{
  if (Q_.nbCol() == 0 || Q_.nbRow() == 0)
  {
    nbColR_ = nbColQ_ = nbRow_ = 0;
    isQExplicit_ = true;
    R_.resize(0, 0);
    return;
  }
  Q_.shift(1, 1);
  int32_t const m = Q_.nbRow();
  int32_t const n = Q_.nbCol();
  nbColR_ = nbColQ_ = n;
  nbRow_ = m;
  isQExplicit_ = false;
  R_.resize(m, n);
  int32_t const k = std::min(n, m);
  for (int32_t i = 1; i <= k; ++i)
  {
    double* vi = Q_.colData(i) + (i - 1);  // rows i..m of column i
    R_(i, i) = householderVector(vi, m - i + 1);
    double const beta = vi[0];
    for (int32_t j = i + 1; j <= n; ++j)
    {
      double* cj = Q_.colData(j) + (i - 1);
      if (beta == 0.) { R_(i, j) = cj[0]; continue; }
      double w = cj[0];
      for (int32_t r = 1; r <= m - i; ++r) w += vi[r] * cj[r];
      w *= beta;
      // Row i of the reflected column goes to R only; the old value stays in Q_ above the diagonal
      // until computeQ clears or drops it.
      R_(i, j) = cj[0] + w;
      for (int32_t r = 1; r <= m - i; ++r) cj[r] += w * vi[r];
    }
  }
}

void Qr::computeQ()
{
  if (isQExplicit_) return;
  int32_t const m = nbRow_;
  int32_t const c = nbColQ_;
  int32_t k;
  if (c <= m) { Q_.pushBackCols(m - c); k = c; }
  else { Q_.popBackCols(c - m); k = m; }
  nbColQ_ = m;
  for (int32_t j = k + 1; j <= m; ++j) Q_(j, j) = 1.;
  // Accumulate H_1 (H_2 (⋯ H_k)) from the innermost reflector outwards, so
  // that reflector i only touches rows i..m of columns i..m.
  for (int32_t i = k; i >= 1; --i)
  {
    double* vi = Q_.colData(i);
    double const beta = vi[i - 1];
    if (beta == 0.)
    {
      std::fill(vi, vi + m, 0.);
      vi[i - 1] = 1.;
      continue;
    }
    for (int32_t j = i + 1; j <= m; ++j)
    {
      double* cj = Q_.colData(j);
      double w = 0.;
      for (int32_t r = i; r < m; ++r) w += vi[r] * cj[r];
      w *= beta;
      cj[i - 1] = w;
      for (int32_t r = i; r < m; ++r) cj[r] += w * vi[r];
    }
    // Column i starts as the unit vector e_i, whose reflection is e_i + β·v. This comes last
    // because the loop above still reads v.
    vi[i - 1] = 1. + beta;
    for (int32_t r = i; r < m; ++r) vi[r] *= beta;
    std::fill(vi, vi + (i - 1), 0.);
  }
  isQExplicit_ = true;
}

// Divides the smaller entry by the larger, so the squared ratio cannot overflow. For x = 3, y = 4:
// t = 0.75, u = 1.25, s = 0.8, c = 0.6 and r = 5. With y = 0, x is returned with its sign.
double Qr::givens(double x, double y, double& c, double& s)
{
  if (y == 0.) { c = 1.; s = 0.; return x; }
  if (std::fabs(y) > std::fabs(x))
  {
    double const t = x / y;
    double u = std::sqrt(1. + t * t);
    if (y < 0.) u = -u;
    s = 1. / u;
    c = t * s;
    return u * y;
  }
  double const t = y / x;
  double u = std::sqrt(1. + t * t);
  if (x < 0.) u = -u;
  c = 1. / u;
  s = t * c;
  return u * x;
}

void Qr::rotateCols(int32_t p, int32_t q, double c, double s)
{ rotatePair(Q_.colData(p), Q_.colData(q), nbRow_, c, s); }

void Qr::rotateRows(int32_t p, int32_t q, int32_t firstCol, int32_t lastCol, double c, double s)
{ Tolvar::rotateRows(R_, p, q, firstCol, lastCol, c, s); }

void Qr::applyQt(Vector const& T)
{
  if (work_.size() != nbRow_) work_.resize(nbRow_);
  double const* t = T.data();
  for (int32_t j = 1; j <= nbRow_; ++j)
  {
    double const* qj = Q_.colData(j);
    double sum = 0.;
    for (int32_t r = 0; r < nbRow_; ++r) sum += qj[r] * t[r];
    work_[j] = sum;
  }
}

void Qr::checkColumn(Vector const& T, char const* op, std::string const& args) const
{
  if (T.first() != Q_.rows().first() || T.size() != nbRow_)
    throw runtime_error(op, args, "T.range() != Q_.rows()");
}

void Qr::pushBackCol(Vector const& T)
{
  checkColumn(T, "Qr::pushBackCol", "");
  computeQ();
  int32_t const m = nbRow_;
  applyQt(T);
  R_.pushBackCol();
  int32_t const np = ++nbColR_;
  double c, s;
  // Earlier columns of R are zero from row np down, so only Q and the new column change. With m =
  // 4 and np = 2, rows (3, 4) are paired, then (2, 3).
  for (int32_t i = m; i >= np + 1; --i)
  {
    work_[i - 1] = givens(work_[i - 1], work_[i], c, s);
    if (s != 0.) rotateCols(i - 1, i, c, s);
  }
  double* col = R_.colData(np);
  for (int32_t i = 1; i <= std::min(m, np); ++i) col[i - 1] = work_[i];
}

// nbColQ_ keeps its value, since computeQ may still have to expand the reflectors of columns that
// R has lost.
void Qr::popBackCols(int32_t count)
{
  R_.popBackCols(count);
  nbColR_ -= count;
}

void Qr::eraseCol(int32_t pos)
{
  if (pos < 1) throw out_of_range("Qr::eraseCol", std::to_string(pos), "pos<R_.firstIdxCols()");
  if (pos > nbColR_) throw out_of_range("Qr::eraseCol", std::to_string(pos), "pos<R_.lastIdxCols()<pos");
  computeQ();
  int32_t const n = nbColR_;
  int32_t const L = std::min(nbRow_, n);
  double c, s;
  // Clears the diagonal entries right of pos before the columns move, as each would land below the
  // diagonal. With n = 4 and pos = 2, rows (2, 3) clear R(3, 3), then rows (3, 4) clear R(4, 4).
  for (int32_t k = pos + 1; k <= L; ++k)
  {
    R_(k - 1, k) = givens(R_(k - 1, k), R_(k, k), c, s);
    R_(k, k) = 0.;
    if (s != 0.)
    {
      rotateRows(k - 1, k, k + 1, n, c, s);
      rotateCols(k - 1, k, c, s);
    }
  }
  R_.eraseCol(pos);
  --nbColR_;
}

void Qr::insertCol(Vector const& T, int32_t pos)
{
  std::string const args = std::to_string(pos);
  if (pos < 1) throw out_of_range("Qr::insertCol", args, "pos<R_.firstIdxCols()");
  if (pos > nbColR_) throw out_of_range("Qr::insertCol", args, "pos<R_.lastIdxCols()<pos");
  checkColumn(T, "Qr::insertCol", args);
  computeQ();
  int32_t const m = nbRow_;
  R_.insertCol(pos);
  int32_t const np = ++nbColR_;
  applyQt(T);
  double c, s;
  // Column i now holds the old column i − 1, which ends in row i − 1; the rotation fills row i,
  // its diagonal, so R stays triangular. For i > np no column of R is touched.
  for (int32_t i = m; i >= pos + 1; --i)
  {
    work_[i - 1] = givens(work_[i - 1], work_[i], c, s);
    if (s != 0.)
    {
      rotateRows(i - 1, i, i, np, c, s);
      rotateCols(i - 1, i, c, s);
    }
  }
  double* col = R_.colData(pos);
  for (int32_t i = 1; i <= std::min(m, pos); ++i) col[i - 1] = work_[i];
}

} // namespace Tolvar
