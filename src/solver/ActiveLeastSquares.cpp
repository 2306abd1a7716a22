/*
 * Fits and traces are appended to flat arrays with no record of where a step's block begins, so a
 * reader must know each step's column count to slice them. Each fit is solved in the shared
 * scratch z_, which the next call overwrites.
 */
#include "ActiveLeastSquares.h"

#include <algorithm>

#include "../linalg/Kernels.h"

namespace Tolvar
{

void ActiveLeastSquares::reserve(size_t nbValue, int32_t nbCol)
{
  values_.reserve(nbValue);
  z_.reserve(nbCol);
}

void ActiveLeastSquares::solve(ActiveFactor const& qr, int32_t m, Vector const& y, std::vector<double>& out)
{
  z_.resize(m);
  double* z = z_.data();
  qr.projectOnto(y, m, z);
  // R₁₁ b = z
  qr.solve(z, m);
  out.insert(out.end(), z, z + m);
}

void ActiveLeastSquares::recordHatTrace(ThinQr const& qr, int32_t m, int32_t rows, double factor)
{
  KernelTable const& K = Kernels::active();
  double sum = 0.;
  for (int32_t t = 1; t <= m; ++t)
  {
    double const* q = qr.Q().colData(t);
    sum += K.dot(q, q, rows);
  }
  traces_.push_back(factor * sum);
}

void ActiveLeastSquares::recordHatTrace(ThinQr const& qr, int32_t m, std::vector<int32_t> const& rowOf,
                                        std::vector<double> const& factors)
{
  double sum = 0.;
  for (int32_t k = 1; k <= m; ++k)
  {
    int32_t const row = rowOf[static_cast<size_t>(k - 1)];
    double q = 0.;
    for (int32_t t = 1; t <= m; ++t)
    {
      // Rows in rowOf count from 1 but colData points at entry 0, so row 3 is read at offset 2.
      double const v = qr.Q().colData(t)[row - 1];
      q += v * v;
    }
    sum += factors[static_cast<size_t>(k - 1)] * (1. - q);
  }
  traces_.push_back(sum);
}

void ActiveLeastSquares::scale(double factor)
{
  for (double& v : values_) v *= factor;
  // The traces are left out because a hat matrix trace does not depend on units.
  for (double& v : dropValues_) v *= factor;
}

} // namespace Tolvar
