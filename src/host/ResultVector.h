#ifndef TOLVAR_RESULTVECTOR_H
#define TOLVAR_RESULTVECTOR_H

#include <Rcpp.h>

#include <vector>

namespace Tolvar
{

/** An R vector holding a copy of `values`, allocated through an allocator
 *  of its own (malloc) rather than R's vector heap. R triggers a garbage
 *  collection whenever a vector does not fit in the room its heap has
 *  left, and with the namespaces of a session loaded (Matrix's methods)
 *  every full collection costs a few tenths of a second: the tens of
 *  megabytes of a long path's models, copied into R's heap, cost one or
 *  two of them, as much as a third of the fit. Such a vector is an
 *  ordinary R vector in every other way (R frees it when it is no longer
 *  referenced); only R's count of its heap leaves it out. */
Rcpp::IntegerVector resultVector(std::vector<int> const& values);
Rcpp::NumericVector resultVector(std::vector<double> const& values);

} // namespace Tolvar

#endif
