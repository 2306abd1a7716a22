// The `.Call` entry point `lars`: the whole lasso path of one design.

#include <Rcpp.h>

#include <ctime>

#include "../solver/Lars.h"
#include "Arguments.h"
#include "Conversion.h"
#include "Guard.h"
#include "PathResult.h"
#include "Timing.h"

extern "C" SEXP lars(SEXP x, SEXP y, SEXP nbIndiv, SEXP nbVar, SEXP maxSteps, SEXP eps, SEXP verbose)
{
  return Tolvar::guarded([&]() -> SEXP {
    using namespace Tolvar;
    std::clock_t const t0 = std::clock();
    int const p = Rcpp::as<int>(nbVar);
    int const n = Rcpp::as<int>(nbIndiv);
    int const steps = Rcpp::as<int>(maxSteps);
    bool const trace = Rcpp::as<bool>(verbose);
    double const tolerance = Rcpp::as<double>(eps);
    Arguments::checkData(x, y, n, p);
    Matrix X(n, p);
    convertToArray(x, X);
    Vector Y(n);
    convertToVector(y, nbIndiv, Y);
    std::clock_t const t1 = std::clock();
    if (trace) writeTiming("Temps conversion des données:", t0, t1);

    std::clock_t const t2 = std::clock();
    Lars solver(X, Y, steps, tolerance, trace);
    solver.run();
    std::clock_t const t3 = std::clock();
    if (trace) writeTiming("Temps lars:", t2, t3);

    std::clock_t const t4 = std::clock();
    Rcpp::List result = pathResult(solver.nbStep(), solver.mu(), solver.path(), solver.toIgnore(),
                                   PathListOrder::Lars);
    std::clock_t const t5 = std::clock();
    if (trace) writeTiming("Temps extraction des données:", t4, t5);
    return result;
  });
}
