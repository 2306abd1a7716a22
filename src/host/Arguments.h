#ifndef TOLVAR_ARGUMENTS_H
#define TOLVAR_ARGUMENTS_H

#include <Rcpp.h>

#include <vector>

namespace Tolvar
{

/** Checks shared by the entry points, made before any array is allocated:
 *  the conversions trust the sizes they are given, so a design that is not
 *  exactly nbIndiv by nbVar, or a response of another length, would be read
 *  or written out of bounds. Non-finite values would turn every correlation
 *  into NaN and the path into silent nonsense. Each failure throws
 *  std::invalid_argument with a message for the R user. */
namespace Arguments
{

void checkData(SEXP x, SEXP y, int nbIndiv, int nbVar);
void checkFolds(int nbFold, int nbIndiv);
void checkFractions(std::vector<double> const& fraction);
/** Fold numbers 1..nbFold of the n individuals, every fold non-empty. */
void checkPartition(std::vector<int> const& folds, int nbIndiv, int nbFold);

} // namespace Arguments
} // namespace Tolvar

#endif
