// The `.Call` entry points of the R functions: `pathFit` (the path of a
// lasso or fused lasso fit), `cvFit` (cross-validation with given folds) and
// `foldFit` (one fold of it, for callers that spread folds over workers).
// Unlike the entry points `lars`, `cvlars` and `fusion`, they take their
// settings as one named list, normalize in the core, write through R's
// console only when asked, and report the RSS, the penalty level and why
// the path ended.

#include <Rcpp.h>

#include <cmath>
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
#include "ProblemFit.h"
#include "ResultVector.h"
#include "SparseInput.h"

namespace
{
using namespace Tolvar;

void checkColumns(ColumnChoice const& choice)
{
  if (!choice.columnOf.empty() || !choice.unpenalized.empty()) return;
  if (!choice.excluded.empty())
    throw std::invalid_argument("penalty_factor excludes every column that is not constant: there is nothing to fit");
  throw std::invalid_argument("x has only constant columns: there is nothing to fit");
}

/** Models in the data's units, as the slots of a p × (number of models)
 *  compressed-column matrix (rows 0-based) and the intercepts, from their
 *  coefficient lists on the fitted columns. */
class DataModels
{
  public:
    explicit DataModels(Problem const& problem) : problem_(problem), start_(1, 0) {}

    /** Room for `nbModel` models of `nbValue` coefficients in all (a hint:
     *  a fused model has more nonzeros than coefficients), so that a long
     *  path's slots are not copied as they grow. */
    void reserve(size_t nbValue, size_t nbModel)
    {
      size_t const extra = nbModel * problem_.columnChoice().unpenalized.size();
      rows_.reserve(nbValue + extra);
      values_.reserve(nbValue + extra);
      start_.reserve(nbModel + 1);
      intercepts_.reserve(nbModel);
    }

    void add(CoefficientList const& coefs)
    {
      double a0 = 0.;
      problem_.dataCoefficients(coefs, columns_, beta_, a0);
      for (size_t t = 0; t < columns_.size(); ++t)
      {
        rows_.push_back(columns_[t] - 1);
        values_.push_back(beta_[t]);
      }
      start_.push_back(static_cast<int>(values_.size()));
      intercepts_.push_back(a0);
    }

    Rcpp::List list() const
    {
      return Rcpp::List::create(Rcpp::Named("i") = resultVector(rows_), Rcpp::Named("p") = resultVector(start_),
                                Rcpp::Named("x") = resultVector(values_), Rcpp::Named("a0") = resultVector(intercepts_));
    }

  private:
    Problem const& problem_;
    std::vector<int> rows_, start_;
    std::vector<double> values_, intercepts_;
    std::vector<int32_t> columns_;
    std::vector<double> beta_;
};

/** The number of coefficients in the lists of steps 0..nbStep. */
size_t nbCoefficient(Path const& path, int32_t nbStep)
{
  size_t nb = 0;
  for (int32_t k = 0; k <= nbStep; ++k) nb += static_cast<size_t>(path.steps()[static_cast<size_t>(k)].coefficients().size());
  return nb;
}

/** Every step's model in the data's units. */
Rcpp::List dataModel(Problem const& problem, Path const& path, int32_t nbStep)
{
  DataModels models(problem);
  models.reserve(nbCoefficient(path, nbStep), static_cast<size_t>(nbStep) + 1);
  for (int32_t k = 0; k <= nbStep; ++k) models.add(path.steps()[static_cast<size_t>(k)].coefficients());
  return models.list();
}

/** The relaxed fits in the data's units: the least squares on the active set
 *  of every step (values in the order of the step's list), and for each step
 *  that ends with a drop the fit on the step's own set (the earlier list and
 *  the entrant), with the numbers of those steps. */
Rcpp::List relaxedModel(Problem const& problem, Path const& path, int32_t nbStep, ActiveLeastSquares const& ls)
{
  DataModels models(problem), drops(problem);
  std::vector<double> const& v = ls.values();
  std::vector<double> const& dv = ls.dropValues();
  std::vector<int> dropSteps;
  size_t at = 0, dropAt = 0;
  CoefficientList coefs;
  models.reserve(v.size(), static_cast<size_t>(nbStep) + 1);
  drops.reserve(dv.size(), 0);
  models.add(coefs);  // step 0: the empty model
  for (int32_t k = 1; k <= nbStep; ++k)
  {
    CoefficientList const& list = path.steps()[static_cast<size_t>(k)].coefficients();
    coefs.clear();
    for (int32_t q = 1; q <= list.size() && at < v.size(); ++q) coefs.pushBack(Coefficient{list[q].index, v[at++]});
    models.add(coefs);
    Transition const& t = path.evolution()[static_cast<size_t>(k - 1)];
    if (t.dropped == 0) continue;
    CoefficientList const& before = path.steps()[static_cast<size_t>(k - 1)].coefficients();
    coefs.clear();
    for (int32_t q = 1; q <= before.size() && dropAt < dv.size(); ++q)
      coefs.pushBack(Coefficient{before[q].index, dv[dropAt++]});
    if (t.added != 0 && dropAt < dv.size()) coefs.pushBack(Coefficient{t.added, dv[dropAt++]});
    drops.add(coefs);
    dropSteps.push_back(k);
  }
  if (at != v.size() || dropAt != dv.size())
    throw std::logic_error("the least-squares fits do not match the path's lists");
  return Rcpp::List::create(Rcpp::Named("model") = models.list(), Rcpp::Named("drop") = drops.list(),
                            Rcpp::Named("drop_steps") = dropSteps);
}

/** The recipe of a cross-validation's folds: the fit's, every fold choosing
 *  and normalizing its columns on its training rows. */
ProblemBuilder foldBuilder(FitData const& d, FitOptions const& o)
{
  ProblemBuilder b = d.builder(o);
  // (tall rows: their folds' factors find it, without a pass of their own)
  if (!b.reducesOwnRows()) checkColumns(b.columnChoice());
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

/** The grid of a cross-validation: fractions in [0, 1], or penalty levels
 *  (finite, non-negative) when the options say cv_grid = "lambda". */
std::vector<double> readGrid(SEXP grid, FitOptions const& o)
{
  if (!(Rf_isReal(grid) || Rf_isInteger(grid)) || Rf_isMatrix(grid))
    throw std::invalid_argument(o.cvGrid == CvGrid::Penalty ? "lambda must be a numeric vector"
                                                            : "fractions must be a numeric vector");
  std::vector<double> values = Rcpp::as<std::vector<double>>(grid);
  if (o.cvGrid == CvGrid::Fraction) Arguments::checkFractions(values);
  else
    for (double v : values)
      if (!(v >= 0. && std::isfinite(v))) throw std::invalid_argument("lambda must hold finite non-negative numbers");
  return values;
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

Rcpp::List Tolvar::fitProblem(Problem const& problem, FitOptions const& o)
{
  ColumnChoice const& choice = problem.columnChoice();
  checkColumns(choice);
  // the path keeps the least-squares fit on the active set of every step
  // (the relaxed fits) beside the lasso's; a stagewise path's lists hold
  // stopped variables outside the active set, so it has none
  LarsOptions options = o.lars;
  options.leastSquares = o.lars.rule != LarsRule::Stagewise;
  Lars lars(problem, options);
  // A bound of 0 asks for the empty path (the solver itself always takes step 1).
  bool const run = o.lars.maxSteps > 0;
  if (run) lars.run();
  StopReason const stop = run ? lars.stopReason() : StopReason::StepBound;
  PathLists const l(lars.nbStep(), lars.path(), lars.setAside(), &choice.columnOf, o.stepLists);
  using Rcpp::Named;
  return Rcpp::List::create(
    Named("norm") = l.norm, Named("varIdx") = l.varIdx, Named("varCoeff") = l.varCoeff,
    Named("evoDropIdx") = l.evoDropIdx, Named("evoAddIdx") = l.evoAddIdx, Named("step") = lars.nbStep(),
    Named("mu") = lars.mu(), Named("ignored") = l.setAside, Named("rss") = lars.rss(),
    Named("lambda") = lars.penalty(), Named("scales") = choice.scales, Named("constant") = choice.constant,
    Named("means") = choice.means, Named("stop") = std::string(stopLabel(stop)),
    Named("factors") = choice.factors, Named("unpenalized") = choice.unpenalized,
    Named("excluded") = choice.excluded, Named("model") = dataModel(problem, lars.path(), lars.nbStep()),
    Named("relaxed") = options.leastSquares && o.lambda2 == 0.
                         ? relaxedModel(problem, lars.path(), lars.nbStep(), lars.leastSquares())
                         : Rcpp::List(),
    Named("hatTrace") = lars.leastSquares().hatTraces());
}

/** The R function's error for a dense x with a value that is not finite. */
static void checkDesignValues(SEXP x)
{
  int const bad = INTEGER(nonFiniteValues(x))[0];
  if (bad == 1) throw std::invalid_argument("`x` has missing values (NA or NaN)");
  if (bad == 2) throw std::invalid_argument("`x` has infinite values");
}

/** The R function's error for a dense x with a value that is not finite in
 *  a row of weight 0 (`weights` empty: none): such rows take no part in the
 *  fit, and the reduction's own check does not judge them (their product
 *  with √0 may still be NaN). They are scanned alone, and x whole only when
 *  one of them fails, for the message a scan of x gives. */
static void checkUnreadRows(SEXP x, std::vector<double> const& weights)
{
  if (weights.empty()) return;
  R_xlen_t const n = Rf_nrows(x);
  std::vector<R_xlen_t> unread;
  for (R_xlen_t i = 0; i < n; ++i)
    if (!(weights[static_cast<size_t>(i)] > 0.)) unread.push_back(i);
  if (unread.empty()) return;
  double const* v = REAL(x);
  for (R_xlen_t j = 0, p = Rf_ncols(x); j < p; ++j, v += n)
    for (R_xlen_t i : unread)
      if (!std::isfinite(v[i])) checkDesignValues(x);
}

extern "C" SEXP pathFit(SEXP x, SEXP y, SEXP options)
{
  return guarded([&]() -> SEXP {
    FitOptions const o = FitOptions::read(options);
    bool const later = FitOptions::valuesInCore(options) && !isSparseMatrix(x);
    FitData const d = FitData::read(x, y, FitOptions::xChecked(options) || later);
    ProblemBuilder const builder = d.builder(o);
    if (!later) return fitProblem(builder.build(o.lars.control), o);
    // The values of x are read by the reduction of its rows or by the copy
    // of the plain problem's alone, which fail on one that is not finite:
    // only then are they scanned, for the R function's message.
    if (!builder.checksDenseValues())
    {
      if (!builder.reducesOwnRows() || builder.isFused()) checkDesignValues(x);
      else checkUnreadRows(x, o.weights);
    }
    try
    {
      Problem const problem = builder.build(o.lars.control);
      return fitProblem(problem, o);
    }
    catch (...)
    {
      checkDesignValues(x);
      throw;
    }
  });
}

/** The cross-validation's result, and with `with_fit` the path of all the
 *  rows from the merge of the folds' summaries (tall rows), so that no row
 *  is read again for it. */
static Rcpp::List cvWithFit(Cvlars const& cv, bool keep, ProblemBuilder const& builder, FitOptions const& o, SEXP options)
{
  Rcpp::List out = cvResult(cv, keep);
  TriangularFactor factor;
  ColumnChoice choice;
  if (FitOptions::withFit(options) && cv.foldFactors() && !o.fused && o.lambda2 == 0.
      && cv.foldFactors()->wholeFactor(builder.chooser(), factor, choice))
    out["fit"] = fitProblem(Problem::fromFactor(factor, choice, o.lars.control, 0., o.intercept), o);
  return out;
}

extern "C" SEXP cvFit(SEXP x, SEXP y, SEXP folds, SEXP fractions, SEXP options)
{
  return guarded([&]() -> SEXP {
    FitOptions const o = FitOptions::read(options);
    bool const keep = FitOptions::keepPredictions(options);
    std::vector<double> const grid = readGrid(fractions, o);
    FitData const d = FitData::read(x, y, FitOptions::xChecked(options));
    ProblemBuilder const builder = foldBuilder(d, o);
    if (Rf_isNull(folds))
    {
      // Folds drawn by the C library's generator, seeded from the clock.
      int const K = FitOptions::nbFold(options);
      Arguments::checkFolds(K, d.n);
      Cvlars cv(builder, K, grid, o.lars, o.cvGrid);
      if (keep) cv.keepPredictions();
      cv.run();
      return cvWithFit(cv, keep, builder, o, options);
    }
    std::vector<int32_t> partition;
    int const K = readFolds(folds, d.n, partition);
    Cvlars cv(builder, partition, K, grid, o.lars, o.cvGrid);
    if (keep) cv.keepPredictions();
    cv.run();
    return cvWithFit(cv, keep, builder, o, options);
  });
}

extern "C" SEXP foldFit(SEXP x, SEXP y, SEXP folds, SEXP fold, SEXP fractions, SEXP options)
{
  return guarded([&]() -> SEXP {
    FitOptions const o = FitOptions::read(options);
    std::vector<double> const grid = readGrid(fractions, o);
    FitData const d = FitData::read(x, y, FitOptions::xChecked(options));
    ProblemBuilder const builder = foldBuilder(d, o);
    std::vector<int32_t> partition;
    int const K = readFolds(folds, d.n, partition);
    if (Rf_xlength(fold) != 1 || !(Rf_isInteger(fold) || Rf_isReal(fold)))
      throw std::invalid_argument("fold must be a single fold number");
    double const k = Rf_asReal(fold);
    if (!(k >= 1. && k <= K) || k != static_cast<double>(static_cast<int>(k)))
      throw std::invalid_argument("fold must be a whole number from 1 to K = " + std::to_string(K));
    Cvlars cv(builder, partition, K, grid, o.lars, o.cvGrid);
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
