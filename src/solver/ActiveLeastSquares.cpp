#include "ActiveLeastSquares.h"

namespace Tolvar
{

void ActiveLeastSquares::reserve(size_t nbValue, int32_t nbCol)
{
  values_.reserve(nbValue);
  z_.reserve(nbCol);
}

void ActiveLeastSquares::solve(ThinQr const& qr, int32_t m, Vector const& y, std::vector<double>& out)
{
  Matrix const& Q = qr.Q();
  UpperTriangularMatrix const& R = qr.R();
  int32_t const rows = y.size();
  double const* yv = y.data();
  z_.resize(m);
  for (int32_t t = 1; t <= m; ++t)
  {
    double const* q = Q.colData(t);
    double acc = 0.;
    for (int32_t i = 0; i < rows; ++i) acc += q[i] * yv[i];
    z_[t] = acc;
  }
  // R₁₁ b = z, column-oriented on the packed factor
  for (int32_t t = m; t >= 1; --t)
  {
    double const* col = R.colData(t);
    double const v = z_[t] / col[t - 1];
    z_[t] = v;
    for (int32_t q = 1; q < t; ++q) z_[q] -= col[q - 1] * v;
  }
  for (int32_t t = 1; t <= m; ++t) out.push_back(z_[t]);
}

void ActiveLeastSquares::recordHatTrace(ThinQr const& qr, int32_t m, int32_t rows)
{
  double sum = 0.;
  for (int32_t t = 1; t <= m; ++t)
  {
    double const* q = qr.Q().colData(t);
    for (int32_t i = 0; i < rows; ++i) sum += q[i] * q[i];
  }
  traces_.push_back(sum);
}

void ActiveLeastSquares::scale(double factor)
{
  for (double& v : values_) v *= factor;
  for (double& v : dropValues_) v *= factor;
}

} // namespace Tolvar
