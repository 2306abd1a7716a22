// The `.Call` entry point `fusion`: the fused lasso path, in the increments'
// coordinates.

#include "EntryPoints.h"
#include "PathEntry.h"

extern "C" SEXP fusion(SEXP x, SEXP y, SEXP nbIndiv, SEXP nbVar, SEXP maxSteps, SEXP eps, SEXP verbose)
{
  return Tolvar::pathEntry(x, y, nbIndiv, nbVar, maxSteps, eps, verbose, "Temps fusion:", true);
}
