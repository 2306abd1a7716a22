#ifndef TOLVAR_PATHENTRY_H
#define TOLVAR_PATHENTRY_H

#include <Rcpp.h>

#include <ctime>

#include "Arguments.h"
#include "Conversion.h"
#include "Guard.h"
#include "HostRunControl.h"
#include "PathResult.h"
#include "Timing.h"

namespace Tolvar
{

/** The body shared by `lars` and `fusion`: argument checks and conversions
 *  (every argument is checked before anything is allocated), one run of `Solver`
 *  (constructed on X, y, maxSteps, eps, verbose), the path list, and with
 *  `verbose` the three timing lines, the second labelled `runLabel`. */
template <class Solver>
SEXP pathEntry(SEXP x, SEXP y, SEXP nbIndiv, SEXP nbVar, SEXP maxSteps, SEXP eps, SEXP verbose,
               char const* runLabel, PathListOrder order)
{
  return guarded([&]() -> SEXP {
    std::clock_t const t0 = std::clock();
    int const p = Arguments::count(nbVar, "nbVar", 1);
    int const n = Arguments::count(nbIndiv, "nbIndiv", 1);
    int const steps = Arguments::count(maxSteps, "maxSteps", 0);
    bool const trace = Arguments::flag(verbose, "verbose");
    double const tolerance = Arguments::tolerance(eps, "eps");
    Matrix X;
    Vector Y;
    convertData(x, y, nbIndiv, n, p, X, Y);
    std::clock_t const t1 = std::clock();
    if (trace) writeTiming("Temps conversion des données:", t0, t1);

    std::clock_t const t2 = std::clock();
    Solver solver(X, Y, steps, tolerance, trace, hostRunControl());
    solver.run();
    std::clock_t const t3 = std::clock();
    if (trace) writeTiming(runLabel, t2, t3);

    std::clock_t const t4 = std::clock();
    Rcpp::List result = pathResult(solver.nbStep(), solver.mu(), solver.path(), solver.toIgnore(), order);
    std::clock_t const t5 = std::clock();
    if (trace) writeTiming("Temps extraction des données:", t4, t5);
    return result;
  });
}

} // namespace Tolvar

#endif
