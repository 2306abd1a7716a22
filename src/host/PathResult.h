#ifndef TOLVAR_PATHRESULT_H
#define TOLVAR_PATHRESULT_H

#include <Rcpp.h>

#include <vector>

#include "../path/Path.h"

namespace Tolvar
{

/** The eight-element R list of a path: "lambda" (L1 norm per step, element 0
 *  being 0), "varIdx" and "varCoeff" (the coefficient list of every step,
 *  element 0 empty), "evoDropIdx", "evoAddIdx", "step", "mu" and "ignored".
 *  `lars` puts "step" sixth, `fusion` fourth. */
enum class PathListOrder { Lars, Fusion };

/** `columnOf`, when given, maps the solver's variable numbers 1..q to the
 *  caller's column numbers (columnOf[v - 1]). */
Rcpp::List pathResult(int32_t nbStep, double mu, Path const& path, std::vector<bool> const& toIgnore,
                      PathListOrder order, std::vector<int> const* columnOf = nullptr);

} // namespace Tolvar

#endif
