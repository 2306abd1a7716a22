#include "ThinQr.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Exception.h"
#include "PlaneRotation.h"
#include "Qr.h"

namespace Tolvar
{

ThinQr::ThinQr(int32_t nbRow) : nbRow_(nbRow), Q_(nbRow, 0), R_(nbRow, 0), work_(nbRow) {}

void ThinQr::reserve(int32_t nbCol)
{
  reservedCols_ = std::max(reservedCols_, nbCol);
  Q_.reserveCols(nbCol);
  R_.reserveCols(nbCol);
}

void ThinQr::appendRow()
{
  if (nbRow_ == Q_.nbRow()) growRows(std::max(2 * nbRow_, nbRow_ + 16));
  ++nbRow_;
}

void ThinQr::growRows(int32_t nbRow)
{
  int32_t const k = nbCol();
  Matrix Q(nbRow, 0);
  Q.reserveCols(std::max(reservedCols_, k));
  Q.pushBackCols(k);
  UpperTriangularMatrix R(nbRow, 0);
  R.reserveCols(std::max(reservedCols_, k));
  for (int32_t j = 1; j <= k; ++j)
  {
    std::copy(Q_.colData(j), Q_.colData(j) + nbRow_, Q.colData(j));
    R.pushBackCol();
    std::copy(R_.colData(j), R_.colData(j) + R_.colSize(j), R.colData(j));
  }
  Q_ = std::move(Q);
  R_ = std::move(R);
  work_.resize(nbRow);
}

void ThinQr::orthogonalize(double* v, double* w, int32_t k)
{
  // Blocks of four columns of Q share each pass over v: w += Qᵀv, then
  // v −= Q·(Qᵀv), in a fixed order (the result does not depend on timing).
  int32_t const m = nbRow_;
  int32_t j = 1;
  for (; j + 3 <= k; j += 4)
  {
    double const *q0 = Q_.colData(j), *q1 = Q_.colData(j + 1), *q2 = Q_.colData(j + 2), *q3 = Q_.colData(j + 3);
    double s0 = 0., s1 = 0., s2 = 0., s3 = 0.;
    for (int32_t i = 0; i < m; ++i)
    {
      double const x = v[i];
      s0 += q0[i] * x;
      s1 += q1[i] * x;
      s2 += q2[i] * x;
      s3 += q3[i] * x;
    }
    work_[j] = s0; work_[j + 1] = s1; work_[j + 2] = s2; work_[j + 3] = s3;
  }
  for (; j <= k; ++j)
  {
    double const* q = Q_.colData(j);
    double s0 = 0.;
    for (int32_t i = 0; i < m; ++i) s0 += q[i] * v[i];
    work_[j] = s0;
  }
  for (j = 1; j <= k; ++j) w[j - 1] += work_[j];
  j = 1;
  for (; j + 3 <= k; j += 4)
  {
    double const *q0 = Q_.colData(j), *q1 = Q_.colData(j + 1), *q2 = Q_.colData(j + 2), *q3 = Q_.colData(j + 3);
    double const s0 = work_[j], s1 = work_[j + 1], s2 = work_[j + 2], s3 = work_[j + 3];
    for (int32_t i = 0; i < m; ++i) v[i] -= (s0 * q0[i] + s1 * q1[i]) + (s2 * q2[i] + s3 * q3[i]);
  }
  for (; j <= k; ++j)
  {
    double const* q = Q_.colData(j);
    double const s0 = work_[j];
    for (int32_t i = 0; i < m; ++i) v[i] -= s0 * q[i];
  }
}

void ThinQr::pushBackCol(Vector const& t)
{
  int32_t const k = nbCol();
  if (t.size() != nbRow_) throw runtime_error("ThinQr::pushBackCol", "", "T.range() != Q_.rows()");
  if (k >= nbRow_) throw out_of_range("ThinQr::pushBackCol", std::to_string(k + 1), "more columns than rows");
  Q_.pushBackCols(1);
  R_.pushBackCol();
  double* v = Q_.colData(k + 1);
  double* w = R_.colData(k + 1);
  std::copy(t.data(), t.data() + nbRow_, v);
  Vector const tail = Vector::reference(v, IndexRange(1, nbRow_));
  // One pass leaves v orthogonal to Q to rounding of t's size relative to
  // |v|; when the pass cancelled most of t (|v| < |t|/√2, t close to the
  // span) that is not enough, and a second pass makes it so ("twice is
  // enough").
  double const before = tail.norm();
  orthogonalize(v, w, k);
  double r = tail.norm();
  if (k > 0 && r < 0.7071067811865476 * before)
  {
    orthogonalize(v, w, k);
    r = tail.norm();
  }
  w[k] = r;
  if (r > 0.)
    for (int32_t i = 0; i < nbRow_; ++i) v[i] /= r;
}

void ThinQr::popBackCols(int32_t count)
{
  R_.popBackCols(count);
  Q_.popBackCols(count);
}

void ThinQr::rotateCols(int32_t p, int32_t q, double c, double s)
{ rotatePair(Q_.colData(p), Q_.colData(q), nbRow_, c, s); }

void ThinQr::rotateRows(int32_t p, int32_t q, int32_t firstCol, int32_t lastCol, double c, double s)
{ Tolvar::rotateRows(R_, p, q, firstCol, lastCol, c, s); }

void ThinQr::eraseCol(int32_t pos)
{
  int32_t const n = nbCol();
  if (pos < 1) throw out_of_range("ThinQr::eraseCol", std::to_string(pos), "pos<R_.firstIdxCols()");
  if (pos > n) throw out_of_range("ThinQr::eraseCol", std::to_string(pos), "pos<R_.lastIdxCols()<pos");
  double c, s;
  for (int32_t k = pos + 1; k <= n; ++k)
  {
    R_(k - 1, k) = Qr::givens(R_(k - 1, k), R_(k, k), c, s);
    R_(k, k) = 0.;
    if (s != 0.)
    {
      rotateRows(k - 1, k, k + 1, n, c, s);
      rotateCols(k - 1, k, c, s);
    }
  }
  R_.eraseCol(pos);
  Q_.popBackCols(1);
}

} // namespace Tolvar
