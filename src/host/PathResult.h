#ifndef TOLVAR_PATHRESULT_H
#define TOLVAR_PATHRESULT_H

#include <Rcpp.h>

#include <vector>

#include "../path/Path.h"

namespace Tolvar
{

/** The lists of a path as R vectors: the L1 norm of every step (element 0
 *  being 0), the coefficient list of every step ("varIdx" and "varCoeff",
 *  element 0 empty), the added and dropped variable of every transition
 *  and the set-aside variables. `columnOf`, when given, maps the solver's
 *  variable numbers 1..q to the caller's column numbers (columnOf[v - 1]).
 *  The lists are written straight into R's vectors: a long path with many
 *  active variables holds tens of megabytes of them, which an intermediate
 *  copy would allocate and touch once more. */
struct PathLists
{
  Rcpp::NumericVector norm;
  Rcpp::RObject varIdx;
  Rcpp::RObject varCoeff;
  Rcpp::IntegerVector evoAddIdx;
  Rcpp::IntegerVector evoDropIdx;
  std::vector<int> setAside;

  /** Without `coefficientLists`, varIdx and varCoeff are left NULL: a
   *  caller that reads the models elsewhere is spared thousands of R
   *  vectors, which on a long path with many active variables cost R full
   *  garbage collections. */
  PathLists(int32_t nbStep, Path const& path, std::vector<bool> const& setAside,
            std::vector<int> const* columnOf = nullptr, bool coefficientLists = true);
};

/** The eight-element R list of the entry points `lars` and `fusion`:
 *  "lambda" (the L1 norms, as these lists name them), "varIdx", "varCoeff",
 *  "evoDropIdx", "evoAddIdx", "step", "mu" and "ignored" (the set-aside
 *  variables). `lars` puts "step" sixth, `fusion` fourth. */
enum class PathListOrder { Lars, Fusion };

Rcpp::List pathResult(int32_t nbStep, double mu, Path const& path, std::vector<bool> const& setAside,
                      PathListOrder order);

} // namespace Tolvar

#endif
