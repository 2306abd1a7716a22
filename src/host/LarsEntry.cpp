// The `.Call` entry point `lars`: the whole lasso path of one design.

#include "../solver/Lars.h"
#include "EntryPoints.h"
#include "PathEntry.h"

extern "C" SEXP lars(SEXP x, SEXP y, SEXP nbIndiv, SEXP nbVar, SEXP maxSteps, SEXP eps, SEXP verbose)
{
  return Tolvar::pathEntry<Tolvar::Lars>(x, y, nbIndiv, nbVar, maxSteps, eps, verbose, "Temps lars:",
                                         Tolvar::PathListOrder::Lars);
}
