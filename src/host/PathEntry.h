#ifndef TOLVAR_PATHENTRY_H
#define TOLVAR_PATHENTRY_H

#include <Rcpp.h>

#include <ctime>
#include <memory>

#include "../fusion/Fusion.h"
#include "../problem/Problem.h"
#include "../solver/Lars.h"
#include "Arguments.h"
#include "Conversion.h"
#include "Guard.h"
#include "HostRunControl.h"
#include "PathResult.h"
#include "Timing.h"

namespace Tolvar
{

/** The body shared by `lars` and `fusion`: argument checks and conversions
 *  (every argument is checked before anything is allocated), one run of the
 *  solver on the problem of x and y (`fused`: through Fusion), the path
 *  list, and with `verbose` the three timing lines, the second labelled
 *  `runLabel`. */
inline SEXP pathEntry(SEXP x, SEXP y, SEXP nbIndiv, SEXP nbVar, SEXP maxSteps, SEXP eps, SEXP verbose,
                      char const* runLabel, bool fused)
{
  return guarded([&]() -> SEXP {
    std::clock_t const t0 = std::clock();
    int const p = Arguments::count(nbVar, "nbVar", 1);
    int const n = Arguments::count(nbIndiv, "nbIndiv", 1);
    LarsOptions options;
    options.maxSteps = Arguments::count(maxSteps, "maxSteps", 0);
    options.verbose = Arguments::flag(verbose, "verbose");
    options.eps = Arguments::tolerance(eps, "eps");
    options.control = hostRunControl();
    Matrix X;
    Vector Y;
    convertData(x, y, nbIndiv, n, p, X, Y);
    std::clock_t const t1 = std::clock();
    if (options.verbose) writeTiming("Temps conversion des données:", t0, t1);

    std::clock_t const t2 = std::clock();
    ProblemBuilder const builder(std::make_shared<DataColumns const>(std::move(X)),
                                 std::make_shared<Vector const>(std::move(Y)));
    Rcpp::List result;
    std::clock_t t3, t4;
    if (fused)
    {
      Fusion fusion(builder, options);
      fusion.run();
      t3 = std::clock();
      if (options.verbose) writeTiming(runLabel, t2, t3);
      t4 = std::clock();
      result = pathResult(fusion.nbStep(), fusion.mu(), fusion.path(), fusion.setAside(), PathListOrder::Fusion);
    }
    else
    {
      Problem const problem = builder.build(options.control);
      Lars lars(problem, options);
      lars.run();
      t3 = std::clock();
      if (options.verbose) writeTiming(runLabel, t2, t3);
      t4 = std::clock();
      result = pathResult(lars.nbStep(), lars.mu(), lars.path(), lars.setAside(), PathListOrder::Lars);
    }
    std::clock_t const t5 = std::clock();
    if (options.verbose) writeTiming("Temps extraction des données:", t4, t5);
    return result;
  });
}

} // namespace Tolvar

#endif
