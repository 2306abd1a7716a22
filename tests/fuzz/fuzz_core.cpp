// Coverage-guided fuzzing of the core: the input bytes choose a small design
// (n and p from 1 to 12, with duplicated, nearly duplicated, constant, zero,
// tiny and huge columns and exact ties), a response, eps and maxSteps; the
// target then runs the solver, predicts at several fractions, cross-validates
// with folds it draws from the bytes and fits the fused lasso. It checks
// invariants of every result, and the lasso conditions of the path with a
// rounding allowance (a path that says it reached the least-squares fit must
// be there). A memory error, undefined
// behaviour, an exception that is not one of the core's own, a core message
// of another format or a broken structure of the path (step and record
// counts, variable numbers, active and set-aside variables) aborts, and
// libFuzzer keeps the input. The numerical properties (RSS along the path,
// finite results) abort too, unless TOLVAR_FUZZ_FINDINGS names a folder in
// which such inputs are collected while the fuzzing goes on.

#include <cctype>
#include <limits>
#include <memory>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "cv/Cvlars.h"
#include "fusion/Fusion.h"
#include "linalg/Exception.h"
#include "solver/Lars.h"
#include "problem/Problem.h"
#include "problem/ProblemBuilder.h"
#include "solver/RunControl.h"

using namespace Tolvar;

namespace
{

[[noreturn]] void fault(std::string const& what)
{
  std::fprintf(stderr, "\n*** invariant violated: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

void require(bool condition, std::string const& what)
{
  if (!condition) fault(what);
}

// The input being run, kept so that a numerical finding can be saved.
uint8_t const* currentData = nullptr;
size_t currentSize = 0;

/** A numerical property of the path (RSS along it, finite results). With
 *  TOLVAR_FUZZ_FINDINGS naming a folder, a violation is reported on the
 *  standard error, the input is saved there under a name made of its bytes'
 *  hash, and the run goes on; otherwise it aborts like every other check. */
void expect(bool condition, std::string const& what)
{
  if (condition) return;
  char const* folder = std::getenv("TOLVAR_FUZZ_FINDINGS");
  if (folder == nullptr) fault(what);
  // The kind of the finding (its message without numbers) goes to kinds.txt;
  // the first few inputs of each process are kept.
  std::string kind;
  for (char c : what)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'e' || c == '+' || c == '-')
        || kind.empty() || kind.back() != 'N')
      kind += std::isdigit(static_cast<unsigned char>(c)) ? 'N' : c;
  if (std::FILE* f = std::fopen((std::string(folder) + "/kinds.txt").c_str(), "a"))
  {
    std::fprintf(f, "%s\n", kind.c_str());
    std::fclose(f);
  }
  static int nbKept = 0;
  uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (size_t i = 0; i < currentSize; ++i) hash = (hash ^ currentData[i]) * 1099511628211ull;
  char name[64];
  std::snprintf(name, sizeof(name), "/finding-%016llx", static_cast<unsigned long long>(hash));
  std::string const file = std::string(folder) + name;
  if (nbKept++ < 20)
    if (std::FILE* f = std::fopen(file.c_str(), "wb"))
    {
      std::fwrite(currentData, 1, currentSize, f);
      std::fclose(f);
    }
  std::fprintf(stderr, "*** finding %s: %s\n", name + 1, what.c_str());
}

std::string number(double v)
{
  char text[32];
  std::snprintf(text, sizeof(text), "%.6g", v);
  return text;
}

struct FuzzCase
{
  Matrix X;
  Vector y;
  int32_t maxSteps = 0;
  double eps = 0.;
};

/** One column of the design; `kind` chooses its shape. */
void makeColumn(FuzzInput& in, Matrix& X, int32_t j)
{
  int32_t const n = X.nbRow();
  int32_t const kind = in.pick(10);
  int32_t const source = 1 + in.pick(j - 1 > 0 ? j - 1 : 1);
  bool const hasSource = j > 1;
  double scale = 1.;
  switch (kind)
  {
    case 0: case 1: case 2:  // ordinary values
      for (int32_t i = 1; i <= n; ++i) X(i, j) = in.unit();
      break;
    case 3:  // an exact duplicate of an earlier column, or of a multiple of it
    {
      double const factor = in.pick(2) ? 1. : -2.;
      for (int32_t i = 1; i <= n; ++i) X(i, j) = hasSource ? factor * X(i, source) : 1.;
      break;
    }
    case 4:  // a near duplicate
    {
      double const delta = std::pow(10., -4 - in.pick(12));
      for (int32_t i = 1; i <= n; ++i) X(i, j) = (hasSource ? X(i, source) : 0.) + delta * in.unit();
      break;
    }
    case 5:  // constant
    {
      double const c = in.unit() * 10.;
      for (int32_t i = 1; i <= n; ++i) X(i, j) = c;
      break;
    }
    case 6:  // zero
      for (int32_t i = 1; i <= n; ++i) X(i, j) = 0.;
      break;
    case 7:  // entries -1, 0, 1: exact ties between columns and correlations
      for (int32_t i = 1; i <= n; ++i) X(i, j) = in.pick(3) - 1.;
      break;
    case 8:  // tiny or huge scale
      scale = std::pow(10., (in.pick(2) ? 1. : -1.) * (4 + 4 * in.pick(9)));
      for (int32_t i = 1; i <= n; ++i) X(i, j) = scale * in.unit();
      break;
    default:  // a sum of two earlier columns (a dependence between three)
      for (int32_t i = 1; i <= n; ++i)
        X(i, j) = hasSource ? X(i, source) + X(i, 1) : in.unit();
      break;
  }
}

FuzzCase makeCase(FuzzInput& in)
{
  FuzzCase pb;
  int32_t const n = 1 + in.pick(12);
  int32_t const p = 1 + in.pick(12);
  pb.X.resize(n, p);
  for (int32_t j = 1; j <= p; ++j) makeColumn(in, pb.X, j);
  pb.y.resize(n);
  switch (in.pick(5))
  {
    case 0:  // a sparse combination of columns plus noise
    {
      int32_t const a = 1 + in.pick(p), b = 1 + in.pick(p);
      double const noise = in.pick(2) ? 0. : 0.1;
      for (int32_t i = 1; i <= n; ++i) pb.y[i] = pb.X(i, a) - 2. * pb.X(i, b) + noise * in.unit();
      break;
    }
    case 1:  // constant: no correlation at all
      for (int32_t i = 1; i <= n; ++i) pb.y[i] = 3.;
      break;
    case 2:  // entries -1, 0, 1
      for (int32_t i = 1; i <= n; ++i) pb.y[i] = in.pick(3) - 1.;
      break;
    default:
    {
      double const scale = std::pow(10., in.pick(13) - 6.);
      for (int32_t i = 1; i <= n; ++i) pb.y[i] = scale * in.unit();
      break;
    }
  }
  static double const tolerances[] = {0., 0x1p-52, 1e-14, 1e-10, 1e-8, 1e-6, 1e-3, 0.5};
  pb.eps = tolerances[in.pick(8)];
  int32_t const bound = 3 * (n < p ? n : p);
  pb.maxSteps = in.pick(4) == 0 ? in.pick(4) : bound + in.pick(3) - 1;
  return pb;
}

/** A core message reads "Error in <operation>(<arguments>)\nWhat: <condition>". */
void checkMessage(std::string const& message)
{
  size_t const open = message.find('(');
  size_t const what = message.find(")\nWhat: ");
  require(message.rfind("Error in ", 0) == 0 && open != std::string::npos && what != std::string::npos
          && open < what && what + 8 < message.size(),
          "core exception with a message of another format: " + message);
}

Vector centred(Vector const& v)
{
  double mean = 0.;
  for (int32_t i = v.first(); i <= v.last(); ++i) mean += v[i];
  mean /= v.size();
  Vector c(v.size());
  for (int32_t i = 1; i <= v.size(); ++i) c[i] = v[v.first() + i - 1] - mean;
  return c;
}

double sumOfSquares(Vector const& v)
{
  double s = 0.;
  for (int32_t i = v.first(); i <= v.last(); ++i) s += v[i] * v[i];
  return s;
}

/** Residual sum of squares of the centred problem at one step's coefficients. */
double stepRss(Matrix const& Xc, Vector const& yc, CoefficientList const& coefs)
{
  Vector r(yc);
  for (int32_t q = 1; q <= coefs.size(); ++q)
    for (int32_t i = 1; i <= r.size(); ++i) r[i] -= Xc(i, coefs[q].index) * coefs[q].coefficient;
  return sumOfSquares(r);
}

bool allFinite(Matrix const& X)
{
  for (int32_t j = 1; j <= X.nbCol(); ++j)
    for (int32_t i = 1; i <= X.nbRow(); ++i)
      if (!std::isfinite(X(i, j))) return false;
  return true;
}

/** Active variables after the run; the fused lasso does not tell. */
int32_t activeCount(Lars const& lars) { return lars.nbActive(); }
int32_t activeCount(Fusion const&) { return -1; }

/** What every finished run must satisfy, whatever the data. `name` tells
 *  the solver in messages. */
template <class Solver>
void checkPath(Solver const& solver, FuzzCase const& pb, char const* name, bool lassoPath)
{
  std::string const who = name;
  int32_t const p = pb.X.nbCol();
  int32_t const s = solver.nbStep();
  Path const& path = solver.path();
  require(s >= 0, who + ": negative step count");
  require(static_cast<int32_t>(path.steps().size()) == s + 1,
          who + ": the path holds " + std::to_string(path.steps().size()) + " steps for nbStep() = " + std::to_string(s));
  require(path.nbTransition() == s, who + ": " + std::to_string(path.nbTransition()) + " records for " + std::to_string(s) + " steps");
  require(static_cast<int32_t>(solver.setAside().size()) == p, who + ": set-aside flags are not one per variable");
  require(std::isfinite(solver.mu()), who + ": intercept not finite");
  require(path.steps()[0].coefficients().size() == 0, who + ": step 0 is not empty");

  for (int32_t k = 0; k <= s; ++k)
  {
    CoefficientList const& coefs = path.steps()[static_cast<size_t>(k)].coefficients();
    std::vector<bool> seen(static_cast<size_t>(p), false);
    double l1 = 0.;
    for (int32_t q = 1; q <= coefs.size(); ++q)
    {
      int32_t const j = coefs[q].index;
      require(j >= 1 && j <= p, who + ": variable number " + std::to_string(j) + " out of 1.." + std::to_string(p));
      require(!seen[static_cast<size_t>(j - 1)], who + ": variable " + std::to_string(j) + " twice in one step");
      seen[static_cast<size_t>(j - 1)] = true;
      expect(std::isfinite(coefs[q].coefficient), who + ": coefficient not finite at step " + std::to_string(k));
      l1 += std::fabs(coefs[q].coefficient);
    }
    double const stored = path.steps()[static_cast<size_t>(k)].l1norm();
    if (std::isfinite(l1))
      require(std::isfinite(stored) && std::fabs(stored - l1) <= 1e-9 * (l1 + 1e-300) + 1e-300,
            who + ": L1 norm of step " + std::to_string(k) + " is not the sum of its coefficients");
  }
  for (int32_t k = 0; k < s; ++k)
  {
    Transition const& t = path.evolution()[static_cast<size_t>(k)];
    require(t.added >= 0 && t.added <= p && t.dropped >= 0 && t.dropped <= p,
            who + ": transition " + std::to_string(k) + " names a variable out of range");
  }

  // The newest step holds exactly the active set, none of it set aside.
  CoefficientList const& last = path.lastStep().coefficients();
  int32_t const nbActive = activeCount(solver);
  require(nbActive < 0 || last.size() == nbActive, who + ": the newest step has " + std::to_string(last.size())
                                                   + " coefficients for " + std::to_string(nbActive) + " active variables");
  for (int32_t q = 1; q <= last.size(); ++q)
    require(!solver.setAside()[static_cast<size_t>(last[q].index - 1)],
            who + ": variable " + std::to_string(last[q].index) + " is both active and set aside");

  // Along a lasso path the residual sum of squares does not grow from one
  // breakpoint to the next (up to rounding relative to the total).
  if (!lassoPath) return;
  Matrix Xc(pb.X);
  for (int32_t j = 1; j <= p; ++j)
  {
    Vector c = centred(Xc.col(j));
    for (int32_t i = 1; i <= Xc.nbRow(); ++i) Xc(i, j) = c[i];
  }
  Vector const yc = centred(pb.y);
  double const tss = sumOfSquares(yc);
  double previous = tss;
  for (int32_t k = 1; k <= s; ++k)
  {
    double const rss = stepRss(Xc, yc, path.steps()[static_cast<size_t>(k)].coefficients());
    expect(rss <= previous + 1e-8 * tss + 1e-300,
            who + ": RSS grows from " + number(previous) + " to " + number(rss) + " at step " + std::to_string(k) + " (total " + number(tss) + ")");
    previous = rss;
  }
}

/** Residual sum of squares of the least-squares fit of yc on the centred
 *  columns (Gram–Schmidt twice; a column within `tolerance` of its raw norm
 *  of the span of the earlier ones is skipped, as the solver sets such a
 *  column aside). */
double leastSquaresRss(Matrix const& X, Matrix const& Xc, Vector const& yc, double tolerance)
{
  int32_t const n = Xc.nbRow();
  std::vector<Vector> basis;
  for (int32_t j = 1; j <= Xc.nbCol(); ++j)
  {
    Vector v(n);
    for (int32_t i = 1; i <= n; ++i) v[i] = Xc(i, j);
    double const norm = std::sqrt(sumOfSquares(v));
    if (!(norm > 0.) || !std::isfinite(norm)) continue;
    double const raw = std::sqrt(sumOfSquares(X.col(j)));
    for (int pass = 0; pass < 2; ++pass)
      for (Vector const& q : basis) v.axpy(-q.dot(v), q);
    double const rest = std::sqrt(sumOfSquares(v));
    if (!(rest > tolerance * raw) || static_cast<int32_t>(basis.size()) >= n - 1) continue;
    v.scale(1. / rest);
    basis.push_back(v);
  }
  Vector r(yc);
  for (int pass = 0; pass < 2; ++pass)
    for (Vector const& q : basis) r.axpy(-q.dot(r), q);
  return sumOfSquares(r);
}

/** The lasso conditions at every breakpoint of a finished Lars path, each
 *  correlation c_j = x_jᵀr judged within the rounding of its terms,
 *  |x_j|·(|y| + sum_i |b_i|·|x_i|), over the columns the path keeps: the
 *  active ones at ±λ with the signs of their coefficients, the others
 *  within λ (λ read from the active column of smallest norm). A column is
 *  judged where λ lies above 1e-10 of its scale, and only on designs whose
 *  kept columns' norms span less than 12 orders of magnitude (beyond, double
 *  precision resolves no path). A path that says it reached the
 *  least-squares fit must be there. */
void checkConditions(Lars const& lars, FuzzCase const& pb)
{
  int32_t const p = pb.X.nbCol();
  Matrix Xc(pb.X);
  std::vector<double> norms(static_cast<size_t>(p));
  for (int32_t j = 1; j <= p; ++j)
  {
    Vector c = centred(Xc.col(j));
    for (int32_t i = 1; i <= Xc.nbRow(); ++i) Xc(i, j) = c[i];
    norms[static_cast<size_t>(j - 1)] = std::sqrt(sumOfSquares(c));
  }
  Vector const yc = centred(pb.y);
  double const tss = sumOfSquares(yc);
  if (!(tss > 0.) || !std::isfinite(tss)) return;
  std::vector<bool> const& aside = lars.setAside();
  double small = 0., large = 0.;
  for (int32_t j = 1; j <= p; ++j)
  {
    double const v = norms[static_cast<size_t>(j - 1)];
    if (aside[static_cast<size_t>(j - 1)] || !(v > 0.)) continue;
    small = small == 0. ? v : std::min(small, v);
    large = std::max(large, v);
  }
  if (large > 1e12 * small) return;
  double const tolerance = std::max(1e-8, 10. * pb.eps);
  std::vector<PathStep> const& steps = lars.path().steps();
  for (size_t k = 0; k < steps.size(); ++k)
  {
    CoefficientList const& coefs = steps[k].coefficients();
    std::vector<double> b(static_cast<size_t>(p), 0.);
    for (int32_t q = 1; q <= coefs.size(); ++q) b[static_cast<size_t>(coefs[q].index - 1)] = coefs[q].coefficient;
    Vector r(yc);
    double size = std::sqrt(tss);
    for (int32_t j = 1; j <= p; ++j)
    {
      double const bj = b[static_cast<size_t>(j - 1)];
      if (bj == 0.) continue;
      size += std::fabs(bj) * norms[static_cast<size_t>(j - 1)];
      for (int32_t i = 1; i <= r.size(); ++i) r[i] -= Xc(i, j) * bj;
    }
    std::vector<double> c(static_cast<size_t>(p));
    int32_t ref = 0;
    for (int32_t j = 1; j <= p; ++j)
    {
      double acc = 0.;
      for (int32_t i = 1; i <= r.size(); ++i) acc += Xc(i, j) * r[i];
      c[static_cast<size_t>(j - 1)] = acc;
      bool const on = b[static_cast<size_t>(j - 1)] != 0. && std::fabs(b[static_cast<size_t>(j - 1)]) * norms[static_cast<size_t>(j - 1)] > 1e-10 * size;
      if (on && !aside[static_cast<size_t>(j - 1)] && (ref == 0 || norms[static_cast<size_t>(j - 1)] < norms[static_cast<size_t>(ref - 1)])) ref = j;
    }
    double lambda = 0.;
    if (ref > 0) lambda = std::fabs(c[static_cast<size_t>(ref - 1)]);
    else
      for (int32_t j = 1; j <= p; ++j)
        if (!aside[static_cast<size_t>(j - 1)]) lambda = std::max(lambda, std::fabs(c[static_cast<size_t>(j - 1)]));
    double const refBase = ref > 0 ? norms[static_cast<size_t>(ref - 1)] * size : 0.;
    for (int32_t j = 1; j <= p; ++j)
    {
      size_t const i = static_cast<size_t>(j - 1);
      double const base = norms[i] * size + refBase;
      if (aside[i] || !(norms[i] > 0.) || !(lambda > 1e-10 * norms[i] * size)) continue;
      bool const on = b[i] != 0. && std::fabs(b[i]) * norms[i] > 1e-10 * size;
      double v = (std::fabs(c[i]) - lambda) / base;
      if (on) v = std::max(v, std::fabs(c[i] - std::copysign(lambda, b[i])) / base);
      expect(!(v > tolerance), "Lars: the lasso conditions fail by " + number(v) + " at step " + std::to_string(k)
                                 + " for variable " + std::to_string(j));
    }
  }
  if (lars.stopReason() == StopReason::LeastSquares)
  {
    CoefficientList const& last = lars.path().lastStep().coefficients();
    double const rss = stepRss(Xc, yc, last);
    double const best = leastSquaresRss(pb.X, Xc, yc, std::max(1e-9, 2. * pb.eps));
    // within the rounding of the residual's terms, as the conditions
    double size = std::sqrt(tss);
    for (int32_t q = 1; q <= last.size(); ++q) size += std::fabs(last[q].coefficient) * norms[static_cast<size_t>(last[q].index - 1)];
    expect(!(rss > best + 1e-8 * tss + 1e-12 * size * size), "Lars: the path says least squares with RSS " + number(rss)
                                           + " above the least-squares " + number(best) + " (total " + number(tss) + ")");
  }
}

/** The plain problem of a case's data (copies). */
ProblemBuilder builderOf(FuzzCase const& pb)
{
  return ProblemBuilder(std::make_shared<DataColumns const>(Matrix(pb.X)), std::make_shared<Vector const>(pb.y));
}

LarsOptions optionsOf(FuzzCase const& pb)
{
  LarsOptions o;
  o.maxSteps = pb.maxSteps;
  o.eps = pb.eps;
  return o;
}

void runLars(FuzzCase const& pb)
{
  LarsOptions options = optionsOf(pb);
  options.control.out = nullptr;
  Problem const problem = builderOf(pb).build(options.control);
  Lars lars(problem, options);
  lars.run();
  checkPath(lars, pb, "Lars", pb.eps <= 1e-6);
  if (pb.eps <= 1e-6) checkConditions(lars, pb);
  static double const fractions[] = {0., 0.25, 0.5, 1., 1.5};
  Vector yPred(pb.X.nbRow());
  DataColumns const rows = DataColumns(Matrix(pb.X));
  for (double f : fractions)
  {
    lars.predict(rows, f, yPred);
    for (int32_t i = 1; i <= yPred.size(); ++i)
      expect(std::isfinite(yPred[i]), "Lars::predict: fitted value not finite at fraction " + std::to_string(f));
    if (f == 0.)
      for (int32_t i = 1; i <= yPred.size(); ++i)
        require(std::fabs(yPred[i] - lars.mu()) <= 1e-12 * (std::fabs(lars.mu()) + 1.),
                "Lars::predict: fraction 0 does not give the intercept");
  }
}

void runCv(FuzzInput& in, FuzzCase const& pb)
{
  int32_t const n = pb.X.nbRow();
  if (n < 2) return;
  int32_t const K = 2 + in.pick((n < 5 ? n : 5) - 1);
  // Individual i in fold (i - 1) mod K, then swaps chosen by the bytes: every fold stays non-empty.
  std::vector<int32_t> partition(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) partition[static_cast<size_t>(i)] = i % K;
  for (int32_t i = n - 1; i > 0; --i) std::swap(partition[static_cast<size_t>(i)], partition[static_cast<size_t>(in.pick(i + 1))]);
  std::vector<double> const grid = {0., 0.3, 1., 0.7};
  if (std::getenv("TOLVAR_FUZZ_SHOW") != nullptr)
  {
    std::fprintf(stderr, "folds <- c(");
    for (int32_t i = 0; i < n; ++i) std::fprintf(stderr, "%s%d", i ? ", " : "", partition[static_cast<size_t>(i)] + 1);
    std::fprintf(stderr, ")\n");
  }
  Cvlars cv(builderOf(pb), partition, K, grid, optionsOf(pb));
  cv.run();
  require(cv.cv().size() == 4 && cv.cvError().size() == 4, "Cvlars: results not one per fraction");
  for (int32_t v = cv.cv().first(); v <= cv.cv().last(); ++v)
    // Beyond eps = 1e-6 the path is no lasso path and its coefficients may
    // grow without bound: the errors may overflow, but never become NaN.
    expect(cv.cv()[v] >= 0. && cv.cvError()[v] >= 0.
              && ((std::isfinite(cv.cv()[v]) && std::isfinite(cv.cvError()[v])) || pb.eps > 1e-6),
            "Cvlars: error " + std::to_string(cv.cv()[v]) + " or standard error " + std::to_string(cv.cvError()[v])
              + " at fraction " + std::to_string(grid[static_cast<size_t>(v - cv.cv().first())])
              + " is not a finite non-negative number");
}

void runFusion(FuzzCase const& pb)
{
  Fusion fusion(builderOf(pb), optionsOf(pb));
  fusion.run();
  checkPath(fusion, pb, "Fusion", false);
}

/** The models on the same data: a rule, non-negative coefficients, weights,
 *  penalty factors (0 and ∞ among them), no intercept, the early stops, and
 *  a cross-validation over penalty levels; every result finite and
 *  consistent, whatever the bytes chose. */
void runModels(FuzzInput& in, FuzzCase const& pb)
{
  int32_t const n = pb.X.nbRow(), p = pb.X.nbCol();
  LarsOptions options = optionsOf(pb);
  options.control.out = nullptr;
  options.rule = static_cast<LarsRule>(in.pick(3));
  options.positive = options.rule == LarsRule::Lasso && in.pick(3) == 0;
  if (in.pick(3) == 0) options.maxNonZero = in.pick(p + 1);
  ProblemBuilder builder = builderOf(pb);
  builder.normalize(in.pick(2) == 0).intercept(in.pick(3) != 0);
  if (in.pick(2) == 0)
  {
    Vector w(n);
    for (int32_t i = 1; i <= n; ++i) w[i] = in.pick(4) == 0 ? 0. : std::fabs(in.unit()) * 3.;
    w[1 + in.pick(n)] = 1.;
    builder.weights(std::make_shared<Vector const>(w));
  }
  if (in.pick(2) == 0)
  {
    static double const factors[] = {1., 0.5, 2., 0., std::numeric_limits<double>::infinity()};
    std::vector<double> f(static_cast<size_t>(p));
    for (double& v : f) v = factors[in.pick(5)];
    if (options.positive) for (double& v : f) if (v == 0.) v = 1.;
    builder.penaltyFactors(f);
  }
  Problem const problem = builder.build(options.control);
  if (std::getenv("TOLVAR_FUZZ_SHOW") != nullptr)
  {
    std::fprintf(stderr, "# models: rule %d positive %d maxNonZero %d intercept %d normalize %d weights %d factors %d\n",
                 static_cast<int>(options.rule), options.positive ? 1 : 0, options.maxNonZero,
                 builder.hasIntercept() ? 1 : 0, builder.isNormalized() ? 1 : 0, builder.hasWeights() ? 1 : 0,
                 problem.columnChoice().factors.empty() ? 0 : 1);
    if (builder.hasWeights())
    {
      std::fprintf(stderr, "w <- c(");
      for (int32_t i = 1; i <= n; ++i) std::fprintf(stderr, "%s%.17g", i > 1 ? ", " : "", (*builder.weightsOfRows())[i]);
      std::fprintf(stderr, ")\n");
    }
    if (!problem.columnChoice().factors.empty())
    {
      std::fprintf(stderr, "pf <- c(");
      for (int32_t j = 0; j < p; ++j) std::fprintf(stderr, "%s%.17g", j ? ", " : "", problem.columnChoice().factors[static_cast<size_t>(j)]);
      std::fprintf(stderr, ")\n");
    }
  }
  if (problem.nbVar() == 0 && problem.nbUnpenalized() == 0) return;
  Lars probe(problem, options);
  probe.run();
  if (in.pick(2) == 0 && probe.penalty().size() > 1) options.penaltyStop = 0.5 * probe.penalty()[1];
  Lars lars(problem, options);
  lars.run();
  Path const& path = lars.path();
  require(static_cast<int32_t>(path.steps().size()) == lars.nbStep() + 1, "model: steps and records disagree");
  require(lars.rss().size() == path.steps().size() && lars.penalty().size() == path.steps().size(),
          "model: RSS or penalty records not one per step");
  std::vector<int32_t> cols;
  std::vector<double> vals;
  for (PathStep const& step : path.steps())
  {
    double a0 = 0.;
    problem.dataCoefficients(step.coefficients(), cols, vals, a0);
    expect(std::isfinite(a0), "model: intercept not finite");
    for (double v : vals) expect(std::isfinite(v), "model: coefficient not finite");
    double big = 0.;
    for (int32_t q = 1; q <= step.coefficients().size(); ++q) big = std::max(big, std::fabs(step.coefficients()[q].coefficient));
    if (options.positive && pb.eps <= 1e-6)
      for (int32_t q = 1; q <= step.coefficients().size(); ++q)
        expect(step.coefficients()[q].coefficient >= -1e-12 * big,
               "model: a negative coefficient of the positive lasso (" + number(step.coefficients()[q].coefficient) + ")");
  }
  // The bound on nonzero coefficients holds at every breakpoint (step 1 is
  // taken whatever the bound, with its tied entrants each a step). As for
  // positivity, only at the tolerances the models' R functions accept
  // (eps ≤ 1e-6): beyond, the path is no lasso path.
  if (options.maxNonZero >= 0 && pb.eps <= 1e-6)
    for (size_t k = 2; k < path.steps().size(); ++k)
      require(path.steps()[k].coefficients().size() <= std::max(options.maxNonZero - problem.nbUnpenalized(), 1),
              "model: more nonzero coefficients than the bound");
  // The elastic net of the same model: its estimate, records and hat traces
  // finite whatever the weights and factors (its own picks come last, so
  // that the inputs before it keep their meaning).
  if (options.rule == LarsRule::Lasso && in.pick(3) == 1)
  {
    static double const ridges[] = {1e-6, 0.3, 50.};
    ProblemBuilder ridgedBuilder = builder;
    ridgedBuilder.ridge(ridges[in.pick(3)]);
    Problem const ridged = ridgedBuilder.build(options.control);
    LarsOptions enOptions = options;
    enOptions.leastSquares = true;
    Lars en(ridged, enOptions);
    en.run();
    require(en.rss().size() == en.path().steps().size(), "elastic net: RSS records not one per step");
    for (PathStep const& step : en.path().steps())
    {
      double a0 = 0.;
      ridged.dataCoefficients(step.coefficients(), cols, vals, a0);
      expect(std::isfinite(a0), "elastic net: intercept not finite");
      for (double v : vals) expect(std::isfinite(v), "elastic net: coefficient not finite");
    }
    if (pb.eps <= 1e-6)
    {
      for (double r : en.rss()) expect(std::isfinite(r) && r >= 0., "elastic net: RSS not finite and non-negative");
      for (double t : en.leastSquares().hatTraces())
        expect(std::isfinite(t) && t >= -1e-9, "elastic net: hat trace not finite and non-negative");
    }
  }
  if (n < 4) return;
  std::vector<int32_t> partition(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) partition[static_cast<size_t>(i)] = i % 2;
  std::vector<double> const grid = {lars.penalty()[0], 0.5 * lars.penalty()[0], 0.};
  LarsOptions cvOptions = options;
  cvOptions.penaltyStop = 0.;
  Cvlars cv(builder, partition, 2, grid, cvOptions, CvGrid::Penalty);
  cv.run();
  for (int32_t v = 1; v <= 3; ++v)
    expect(!(cv.cv()[v] < 0.) && (std::isfinite(cv.cv()[v]) || pb.eps > 1e-6 || std::isnan(cv.cv()[v])),
           "model: cross-validated error negative or infinite");
}

/** The solver's early-end messages go to the standard output; the fuzzer's
 *  runs would fill the terminal with them. */
struct SilenceStdout
{
  SilenceStdout() { std::cout.rdbuf(sink.rdbuf()); }
  std::ostringstream sink;
};

/** With TOLVAR_FUZZ_SHOW set, the problem of an input is printed on the
 *  standard error as R code, to study a failing input in R. */
void show(FuzzCase const& pb)
{
  if (std::getenv("TOLVAR_FUZZ_SHOW") == nullptr) return;
  int32_t const n = pb.X.nbRow(), p = pb.X.nbCol();
  std::fprintf(stderr, "x <- matrix(c(");
  for (int32_t j = 1; j <= p; ++j)
    for (int32_t i = 1; i <= n; ++i) std::fprintf(stderr, "%s%.17g", i + j > 2 ? ", " : "", pb.X(i, j));
  std::fprintf(stderr, "), %d, %d)\ny <- c(", n, p);
  for (int32_t i = 1; i <= n; ++i) std::fprintf(stderr, "%s%.17g", i > 1 ? ", " : "", pb.y[i]);
  std::fprintf(stderr, ")\nmaxSteps <- %dL; eps <- %.17g\n", pb.maxSteps, pb.eps);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
  static SilenceStdout silence;
  currentData = data;
  currentSize = size;
  silence.sink.str("");
  FuzzInput in(data, size);
  FuzzCase const pb = makeCase(in);
  show(pb);
  require(allFinite(pb.X), "the fuzzer made a non-finite design");
  int32_t const what = in.pick(4);
  try
  {
    runLars(pb);
    if (what != 1) runCv(in, pb);
    if (what != 2) runFusion(pb);
    runModels(in, pb);
  }
  catch (Exception const& e)
  {
    checkMessage(e.error());
  }
  catch (std::exception const& e)
  {
    fault(std::string("a standard exception left the core: ") + e.what());
  }
  catch (...)
  {
    fault("an unknown exception left the core");
  }
  return 0;
}
