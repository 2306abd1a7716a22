#include "ResultVector.h"

#include <R_ext/Rallocators.h>

#include <algorithm>
#include <cstdlib>

namespace Tolvar
{

namespace
{
void* allocate(R_allocator_t*, size_t size) { return std::malloc(size); }
void release(R_allocator_t*, void* data) { std::free(data); }

/** A vector of `type` and length n outside R's heap count (R keeps a copy
 *  of the allocator with the vector, for its release). Short vectors are
 *  left to R's own pools. */
SEXP allocateVector(SEXPTYPE type, R_xlen_t n)
{
  if (n < 4096) return Rf_allocVector(type, n);
  R_allocator_t allocator = {allocate, release, nullptr, nullptr};
  return Rf_allocVector3(type, n, &allocator);
}
} // namespace

Rcpp::IntegerVector resultVector(std::vector<int> const& values)
{
  Rcpp::IntegerVector out(allocateVector(INTSXP, static_cast<R_xlen_t>(values.size())));
  std::copy(values.begin(), values.end(), out.begin());
  return out;
}

Rcpp::NumericVector resultVector(std::vector<double> const& values)
{
  Rcpp::NumericVector out(allocateVector(REALSXP, static_cast<R_xlen_t>(values.size())));
  std::copy(values.begin(), values.end(), out.begin());
  return out;
}

} // namespace Tolvar
