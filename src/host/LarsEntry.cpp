// The `.Call` entry point `lars`: the whole lasso path of one design.

#include "EntryPoints.h"
#include "PathEntry.h"

extern "C" SEXP lars(SEXP x, SEXP y, SEXP nbIndiv, SEXP nbVar, SEXP maxSteps, SEXP eps, SEXP verbose)
{
  return Tolvar::pathEntry(x, y, nbIndiv, nbVar, maxSteps, eps, verbose, "Temps lars:", false);
}
