#ifndef TOLVAR_SUMMARYLIST_H
#define TOLVAR_SUMMARYLIST_H

#include <Rcpp.h>

#include "../linalg/CentredGram.h"
#include "../linalg/TriangularFactor.h"

namespace Tolvar
{

/** The summary of a block of rows as an R list, and back: the form in which
 *  a block reduced by one R session (a worker of the future framework)
 *  travels to the one that merges the blocks. Elements: "kind" ("gram" or
 *  "factor"), "nrow", "weight_sum", "means" (p + 1), "matrix" ((p + 1) ×
 *  (p + 1): C, or R), and for a Gram matrix form "formed" (p + 1) and
 *  "in_range". The lists read back are checked against p. */
Rcpp::List summaryList(CentredGram const& gram);
Rcpp::List summaryList(TriangularFactor const& factor);
/** True for a Gram matrix form, false for a factor (other kinds are an error). */
bool isGramSummary(SEXP summary);
CentredGram gramOfList(SEXP summary, int32_t nbCol);
TriangularFactor factorOfList(SEXP summary, int32_t nbCol);

} // namespace Tolvar

#endif
