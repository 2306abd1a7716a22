// The `.Call` entry points of the R functions: `pathFit` (the path of a
// lasso or fused lasso fit), `cvFit` (cross-validation with given folds) and
// `foldFit` (one fold of it, for callers that spread folds over workers).
// Unlike the entry points `lars`, `cvlars` and `fusion`, they take their
// settings as one named list, normalize in the core, write through R's
// console only when asked, and report the RSS, the penalty level and why
// the path ended.

#include <Rcpp.h>

#include <vector>

#include "../cv/Cvlars.h"
#include "../problem/Problem.h"
#include "../solver/Lars.h"
#include "Arguments.h"
#include "EntryPoints.h"
#include "FitData.h"
#include "FitOptions.h"
#include "Guard.h"
#include "HostRunControl.h"
#include "PathResult.h"

namespace
{
using namespace Tolvar;

void checkColumns(ColumnChoice const& choice)
{
  if (choice.columnOf.empty()) throw std::invalid_argument("x has only constant columns: there is nothing to fit");
}

/** The recipe of a cross-validation's folds: the columns divided as for the
 *  whole data. */
ProblemBuilder foldBuilder(FitData const& d, FitOptions const& o)
{
  ProblemBuilder b = d.builder(o).withFixedNormalization();
  checkColumns(b.columnChoice());
  return b;
}

/** Fold numbers 1..K of the n rows, every fold non-empty; returns K and the 0-based partition. */
int readFolds(SEXP folds, int n, std::vector<int32_t>& partition)
{
  if (!(Rf_isInteger(folds) || Rf_isReal(folds)) || Rf_isMatrix(folds))
    throw std::invalid_argument("folds must be a vector of fold numbers");
  std::vector<double> const given = Rcpp::as<std::vector<double>>(folds);
  int K = 0;
  std::vector<int> whole;
  for (double f : given)
  {
    if (!(f >= 1. && f <= 2147483647.) || f != static_cast<double>(static_cast<int>(f)))
      throw std::invalid_argument("folds must hold whole fold numbers 1, 2, ..., K");
    whole.push_back(static_cast<int>(f));
    K = std::max(K, whole.back());
  }
  if (K < 2) throw std::invalid_argument("folds must define at least 2 folds");
  Arguments::checkPartition(whole, n, K);
  partition.clear();
  for (int f : whole) partition.push_back(f - 1);
  return K;
}

std::vector<double> readFractions(SEXP fractions)
{
  if (!(Rf_isReal(fractions) || Rf_isInteger(fractions)) || Rf_isMatrix(fractions))
    throw std::invalid_argument("fractions must be a numeric vector");
  std::vector<double> grid = Rcpp::as<std::vector<double>>(fractions);
  Arguments::checkFractions(grid);
  return grid;
}

/** The held-out predictions of rows `rows` (1-based; all rows when empty). */
Rcpp::NumericMatrix predictionMatrix(Matrix const& P, std::vector<int32_t> const& rows)
{
  int32_t const m = rows.empty() ? P.nbRow() : static_cast<int32_t>(rows.size());
  Rcpp::NumericMatrix out(m, P.nbCol());
  for (int32_t v = 1; v <= P.nbCol(); ++v)
    for (int32_t t = 1; t <= m; ++t) out(t - 1, v - 1) = P(rows.empty() ? t : rows[static_cast<size_t>(t - 1)], v);
  return out;
}

Rcpp::List cvResult(Cvlars const& cv, bool keep)
{
  Matrix const& E = cv.foldErrors();
  Rcpp::NumericMatrix errors(E.nbRow(), E.nbCol());
  for (int32_t k = 1; k <= E.nbCol(); ++k)
    for (int32_t v = 1; v <= E.nbRow(); ++v) errors(v - 1, k - 1) = E(v, k);
  std::vector<double> const mean(cv.cv().data(), cv.cv().data() + cv.cv().size());
  std::vector<double> const error(cv.cvError().data(), cv.cvError().data() + cv.cvError().size());
  Rcpp::List out = Rcpp::List::create(Rcpp::Named("cv") = mean, Rcpp::Named("cvError") = error,
                                      Rcpp::Named("foldErrors") = errors);
  if (keep)
  {
    // with the folds, which the caller does not know when they were drawn here
    out["predictions"] = predictionMatrix(cv.predictions(), {});
    std::vector<int> folds(cv.partition().begin(), cv.partition().end());
    for (int& f : folds) ++f;
    out["folds"] = folds;
  }
  return out;
}
} // namespace

extern "C" SEXP pathFit(SEXP x, SEXP y, SEXP options)
{
  return guarded([&]() -> SEXP {
    FitOptions const o = FitOptions::read(options);
    FitData const d = FitData::read(x, y);
    Problem const problem = d.builder(o).build(o.lars.control);
    ColumnChoice const& choice = problem.columnChoice();
    checkColumns(choice);
    // the path keeps the least-squares fit on the active set of every step
    // (the relaxed fits) beside the lasso's
    LarsOptions options = o.lars;
    options.leastSquares = true;
    Lars lars(problem, options);
    // A bound of 0 asks for the empty path (the solver itself always takes step 1).
    bool const run = o.lars.maxSteps > 0;
    if (run) lars.run();
    StopReason const stop = run ? lars.stopReason() : StopReason::StepBound;
    PathLists const l(lars.nbStep(), lars.path(), lars.setAside(), &choice.columnOf);
    using Rcpp::Named;
    return Rcpp::List::create(
      Named("norm") = l.norm, Named("varIdx") = l.varIdx, Named("varCoeff") = l.varCoeff,
      Named("evoDropIdx") = l.evoDropIdx, Named("evoAddIdx") = l.evoAddIdx, Named("step") = lars.nbStep(),
      Named("mu") = lars.mu(), Named("ignored") = l.setAside, Named("rss") = lars.rss(),
      Named("lambda") = lars.penalty(), Named("scales") = choice.scales, Named("constant") = choice.constant,
      Named("means") = choice.means, Named("stop") = std::string(stopLabel(stop)),
      Named("lsCoeff") = lars.leastSquares().values(), Named("lsDropCoeff") = lars.leastSquares().dropValues(),
      Named("hatTrace") = lars.leastSquares().hatTraces());
  });
}

extern "C" SEXP cvFit(SEXP x, SEXP y, SEXP folds, SEXP fractions, SEXP options)
{
  return guarded([&]() -> SEXP {
    FitOptions const o = FitOptions::read(options);
    bool const keep = FitOptions::keepPredictions(options);
    std::vector<double> const grid = readFractions(fractions);
    FitData const d = FitData::read(x, y);
    ProblemBuilder const builder = foldBuilder(d, o);
    if (Rf_isNull(folds))
    {
      // Folds drawn by the C library's generator, seeded from the clock.
      int const K = FitOptions::nbFold(options);
      Arguments::checkFolds(K, d.n);
      Cvlars cv(builder, K, grid, o.lars);
      if (keep) cv.keepPredictions();
      cv.run();
      return cvResult(cv, keep);
    }
    std::vector<int32_t> partition;
    int const K = readFolds(folds, d.n, partition);
    Cvlars cv(builder, partition, K, grid, o.lars);
    if (keep) cv.keepPredictions();
    cv.run();
    return cvResult(cv, keep);
  });
}

extern "C" SEXP foldFit(SEXP x, SEXP y, SEXP folds, SEXP fold, SEXP fractions, SEXP options)
{
  return guarded([&]() -> SEXP {
    FitOptions const o = FitOptions::read(options);
    std::vector<double> const grid = readFractions(fractions);
    FitData const d = FitData::read(x, y);
    ProblemBuilder const builder = foldBuilder(d, o);
    std::vector<int32_t> partition;
    int const K = readFolds(folds, d.n, partition);
    if (Rf_xlength(fold) != 1 || !(Rf_isInteger(fold) || Rf_isReal(fold)))
      throw std::invalid_argument("fold must be a single fold number");
    double const k = Rf_asReal(fold);
    if (!(k >= 1. && k <= K) || k != static_cast<double>(static_cast<int>(k)))
      throw std::invalid_argument("fold must be a whole number from 1 to K = " + std::to_string(K));
    Cvlars cv(builder, partition, K, grid, o.lars);
    bool const keep = FitOptions::keepPredictions(options);
    if (keep) cv.keepPredictions();
    cv.runFold(static_cast<int32_t>(k) - 1);
    Matrix const& E = cv.foldErrors();
    std::vector<double> out(static_cast<size_t>(E.nbRow()));
    for (int32_t v = 1; v <= E.nbRow(); ++v) out[static_cast<size_t>(v - 1)] = E(v, static_cast<int32_t>(k));
    if (!keep) return Rcpp::wrap(out);
    // the errors and the predictions of the fold's rows, in their order
    std::vector<int32_t> rows;
    for (int32_t i = 1; i <= d.n; ++i)
      if (partition[static_cast<size_t>(i - 1)] == static_cast<int32_t>(k) - 1) rows.push_back(i);
    return Rcpp::List::create(Rcpp::Named("errors") = out,
                              Rcpp::Named("predictions") = predictionMatrix(cv.predictions(), rows));
  });
}
