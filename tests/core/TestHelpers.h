#ifndef TOLVAR_TESTHELPERS_H
#define TOLVAR_TESTHELPERS_H

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "linalg/Exception.h"
#include "linalg/Matrix.h"
#include "linalg/SparseColumns.h"
#include "linalg/Vector.h"

namespace Tolvar
{
namespace Testing
{

/** Message of the core exception raised by `f`, or "" when none is raised. */
template <class F>
std::string messageOf(F&& f)
{
  try { f(); }
  catch (Exception const& e) { return e.error(); }
  return "";
}

inline Matrix randomMatrix(int32_t m, int32_t n, std::mt19937& gen)
{
  std::normal_distribution<double> normal;
  Matrix A(m, n);
  for (int32_t j = 1; j <= n; ++j)
    for (int32_t i = 1; i <= m; ++i) A(i, j) = normal(gen);
  return A;
}

inline Vector randomVector(int32_t n, std::mt19937& gen)
{
  std::normal_distribution<double> normal;
  Vector v(n);
  for (int32_t i = 1; i <= n; ++i) v[i] = normal(gen);
  return v;
}

/** Compressed columns of a dense matrix (its nonzeros, rows in order). */
inline SparseColumns compress(Matrix const& A)
{
  std::vector<int32_t> start(1, 0), rows;
  std::vector<double> values;
  for (int32_t j = 1; j <= A.nbCol(); ++j)
  {
    for (int32_t i = 1; i <= A.nbRow(); ++i)
      if (A(i, j) != 0.) { rows.push_back(i - 1); values.push_back(A(i, j)); }
    start.push_back(static_cast<int32_t>(values.size()));
  }
  return SparseColumns(A.nbRow(), A.nbCol(), start, rows, values);
}

} // namespace Testing
} // namespace Tolvar

#endif
