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
  Q_.reserveCols(nbCol);
  R_.reserveCols(nbCol);
}

void ThinQr::orthogonalize(double* v, double* w, int32_t k)
{
  int32_t const m = nbRow_;
  for (int32_t j = 1; j <= k; ++j)
  {
    double const* q = Q_.colData(j);
    double s = 0.;
    for (int32_t i = 0; i < m; ++i) s += q[i] * v[i];
    work_[j] = s;
    w[j - 1] += s;
  }
  for (int32_t j = 1; j <= k; ++j)
  {
    double const* q = Q_.colData(j);
    double const s = work_[j];
    if (s == 0.) continue;
    for (int32_t i = 0; i < m; ++i) v[i] -= s * q[i];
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
  // Twice is enough: after the second pass v is orthogonal to Q to rounding
  // of t's size, even when t lies almost in the span.
  orthogonalize(v, w, k);
  orthogonalize(v, w, k);
  Vector const tail = Vector::reference(v, IndexRange(1, nbRow_));
  double const r = tail.norm();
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
