#ifndef TOLVAR_ARGUMENTS_H
#define TOLVAR_ARGUMENTS_H

#include <Rcpp.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Tolvar
{

/** Checks of the raw arguments of the entry points, made before any array is
 *  allocated. The conversions trust the sizes they are given, so a design
 *  that is not exactly nbIndiv by nbVar, or a response of another length,
 *  would be read or written out of bounds; a count of 20.5 would be cut to
 *  20 and an NA one would become INT_MIN; non-finite values would turn every
 *  correlation into NaN and the path into silent nonsense. Each failure
 *  throws std::invalid_argument with a message that names the argument, says
 *  what it must be and what it was.
 *
 *  "Numeric" here means what R users pass for numbers: double, integer or
 *  logical vectors (not factors), converted to double or int as R would. */
namespace Arguments
{

/** A single whole number between `lower` and INT_MAX. */
int32_t count(SEXP value, char const* name, int32_t lower);
/** A single finite number of at least 0. */
double tolerance(SEXP value, char const* name);
/** A single TRUE or FALSE (a number converts: 0 is FALSE). */
bool flag(SEXP value, char const* name);

/** x a numeric matrix nbIndiv by nbVar, y a numeric vector of nbIndiv
 *  elements, both finite; nbIndiv and nbVar at least 1. `xValues` false
 *  leaves out the pass over x's values (its caller has made it). */
void checkData(SEXP x, SEXP y, int nbIndiv, int nbVar, bool xValues = true);
/** 2 <= nbFold <= nbIndiv. */
void checkFolds(int nbFold, int nbIndiv);
/** A numeric vector of any length with every element in [0, 1]. */
std::vector<double> fractions(SEXP value, char const* name);
void checkFractions(std::vector<double> const& fraction);
/** Whole fold numbers 1..nbFold of the nbIndiv individuals, every fold
 *  non-empty; returned as they are (1..nbFold). */
std::vector<int> folds(SEXP value, int nbIndiv, int nbFold);
void checkPartition(std::vector<int> const& folds, int nbIndiv, int nbFold);

/** How an R value reads in a message: "NULL", "a data frame", "a character
 *  vector of length 3", "a 3-dimensional array", "NA", "20.5", ... */
std::string describe(SEXP value);

} // namespace Arguments
} // namespace Tolvar

#endif
