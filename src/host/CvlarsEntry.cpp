// The `.Call` entry points of the cross-validation: `cvlars`, which draws its
// folds with the C library generator, and `cvlarsFolds`, which takes them
// from the caller (so that R's seed, or a test, decides them).

#include <Rcpp.h>

#include <memory>
#include <vector>

#include "../cv/Cvlars.h"
#include "Arguments.h"
#include "Conversion.h"
#include "EntryPoints.h"
#include "Guard.h"
#include "HostRunControl.h"

namespace
{

// Copies both results into std::vector, a type Rcpp can turn into R numeric vectors.
SEXP cvResult(Tolvar::Cvlars const& cv)
{
  std::vector<double> mean(cv.cv().data(), cv.cv().data() + cv.cv().size());
  std::vector<double> error(cv.cvError().data(), cv.cvError().data() + cv.cvError().size());
  return Rcpp::List::create(Rcpp::Named("cv") = mean, Rcpp::Named("cvError") = error);
}

/** Shared by both entry points; `folds` is null for drawn folds. */
SEXP cvEntry(SEXP x, SEXP y, SEXP nbIndiv, SEXP nbVar, SEXP maxSteps, SEXP eps, SEXP nbFold, SEXP fraction,
             SEXP folds)
{
  using namespace Tolvar;
  return guarded([&]() -> SEXP {
    // The scalars are checked first because the later checks depend on them: checkFolds compares K
    // with n, and the fold numbers are tested against both. The pass over the data in convertData
    // comes after all of these.
    int const p = Arguments::count(nbVar, "nbVar", 1);
    int const n = Arguments::count(nbIndiv, "nbIndiv", 1);
    int const steps = Arguments::count(maxSteps, "maxSteps", 0);
    int const K = Arguments::count(nbFold, "nbFold", 2);
    Arguments::checkFolds(K, n);
    std::vector<double> const grid = Arguments::fractions(fraction, "fraction");
    double const tolerance = Arguments::tolerance(eps, "eps");
    std::vector<int32_t> partition;
    // R numbers the folds from 1 and the partition from 0, so fold 3 is stored as 2.
    if (folds != nullptr)
      for (int f : Arguments::folds(folds, n, K)) partition.push_back(f - 1);
    Matrix X;
    Vector Y;
    convertData(x, y, nbIndiv, n, p, X, Y);
    // X and Y are given up here and must not be used afterwards; n and p still hold the sizes.
    ProblemBuilder const builder(std::make_shared<DataColumns const>(std::move(X)),
                                 std::make_shared<Vector const>(std::move(Y)));
    LarsOptions options;
    options.maxSteps = steps;
    options.eps = tolerance;
    options.control = hostRunControl();
    // How the folds arise is settled by the choice of constructor: this one gets only their number
    // K, the one below also the partition.
    if (folds == nullptr)
    {
      Cvlars cv(builder, K, grid, options);
      cv.run();
      return cvResult(cv);
    }
    Cvlars cv(builder, partition, K, grid, options);
    cv.run();
    return cvResult(cv);
  });
}

} // namespace

extern "C" SEXP cvlars(SEXP x, SEXP y, SEXP nbIndiv, SEXP nbVar, SEXP maxSteps, SEXP eps, SEXP nbFold,
                       SEXP fraction)
{
  // The C++ null pointer asks for drawn folds. It is not R's NULL: a NULL passed to cvlarsFolds is
  // a real object, which Arguments::folds rejects as not numeric.
  return cvEntry(x, y, nbIndiv, nbVar, maxSteps, eps, nbFold, fraction, nullptr);
}

extern "C" SEXP cvlarsFolds(SEXP x, SEXP y, SEXP nbIndiv, SEXP nbVar, SEXP maxSteps, SEXP eps, SEXP nbFold,
                            SEXP fraction, SEXP folds)
{
  return cvEntry(x, y, nbIndiv, nbVar, maxSteps, eps, nbFold, fraction, folds);
}
