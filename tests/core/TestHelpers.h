#ifndef TOLVAR_TESTHELPERS_H
#define TOLVAR_TESTHELPERS_H

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "linalg/Exception.h"
#include "linalg/Matrix.h"
#include "linalg/SparseColumns.h"
#include "linalg/Vector.h"
#include "problem/Problem.h"
#include "problem/ProblemBuilder.h"
#include "solver/Lars.h"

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
/** Wide and sparse: about `density` nonzeros per column (at least one, in
 *  row 1 + (j·stride) mod n), column scales 10^±scales, the last `copies`
 *  columns copies of the first ones, each nonzero perturbed by a relative
 *  `delta` (exact copies when it is 0). */
inline Matrix sparseDesign(int32_t n, int32_t p, double density, double scales, int32_t copies, double delta,
                           std::mt19937& gen, int32_t stride = 13)
{
  std::uniform_real_distribution<double> unif;
  std::normal_distribution<double> normal;
  Matrix A(n, p);
  for (int32_t j = 1; j <= p; ++j)
  {
    double const scale = std::pow(10., scales * (2. * unif(gen) - 1.));
    for (int32_t i = 1; i <= n; ++i)
      if (unif(gen) < density) A(i, j) = scale * normal(gen);
    A(1 + (j * stride) % n, j) = scale;
  }
  for (int32_t c = 1; c <= copies; ++c)
    for (int32_t i = 1; i <= n; ++i) A(i, p - c + 1) = A(i, c) * (1. + delta * normal(gen));
  return A;
}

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

double const eps52 = 2.220446049250313e-16;

/** The builder of the plain (centred) problem of copies of X and y. */
inline ProblemBuilder builderOf(Matrix const& X, Vector const& y)
{
  return ProblemBuilder(std::make_shared<DataColumns const>(Matrix(X)), std::make_shared<Vector const>(y));
}

inline ProblemBuilder builderOf(SparseColumns const& X, Vector const& y)
{
  return ProblemBuilder(std::make_shared<DataColumns const>(SparseColumns(X)), std::make_shared<Vector const>(y));
}

/** Rows given to predict: a copy of X. */
inline DataColumns rowsOf(Matrix const& X) { return DataColumns(Matrix(X)); }

inline LarsOptions larsOptions(int32_t maxSteps, double eps = eps52, bool verbose = false,
                               RunControl const& control = RunControl())
{
  LarsOptions o;
  o.maxSteps = maxSteps;
  o.eps = eps;
  o.verbose = verbose;
  o.control = control;
  return o;
}

/** 3·min(n, p) steps, eps = 2^-52, no trace. */
inline LarsOptions defaultOptions(Matrix const& X) { return larsOptions(3 * std::min(X.nbRow(), X.nbCol())); }

/** A solver with the problem it fits (neither may move: the solver reads the problem). */
struct Fit
{
  Problem problem;
  Lars lars;

  Fit(ProblemBuilder const& builder, LarsOptions const& options)
    : problem(builder.build(options.control)), lars(problem, options) {}
  Fit(Matrix const& X, Vector const& y, LarsOptions const& options) : Fit(builderOf(X, y), options) {}
  Fit(Matrix const& X, Vector const& y) : Fit(builderOf(X, y), defaultOptions(X)) {}
  Fit(Fit const&) = delete;
  Fit& operator=(Fit const&) = delete;
};

} // namespace Testing
} // namespace Tolvar

#endif
