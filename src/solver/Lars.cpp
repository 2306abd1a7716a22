#include "Lars.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iostream>
#include <limits>

#include "../linalg/Exception.h"
#include "../linalg/Products.h"

namespace Tolvar
{

namespace
{
double const machineEpsilon = 2.220446049250313e-16;
// The run stops when the largest correlation has fallen to this many units of
// rounding of its scale: beyond that the residual is rounding noise and
// further steps would fit noise.
double const smallCorrelationFactor = 100. * machineEpsilon;
// Floor of the relative colinearity threshold: a new diagonal entry of R
// below this fraction of the raw column's norm means the column lies in the
// span of the active ones up to rounding amplified by centring.
double const colinearityFloor = 1e-10;
// Two correlations within this relative distance count as tied even when the
// caller's tolerance is 0: rounding separates exact ties by a few ulps.
double const tieFloor = 64. * machineEpsilon;
// A tied inactive correlation must grow faster than the active ones by this
// relative margin before the step is cut to length 0 for it: equal rates up
// to rounding are not growth.
double const growthMargin = 1e-9;

int32_t defaultMaxSteps(Matrix const& X) { return 3 * std::min(X.nbRow(), X.nbCol()); }
} // namespace

Lars::Lars(Matrix const& X, Vector const& y, int32_t maxSteps, double eps, bool verbose, bool quiet,
           RunControl const& control)
  : n_(X.nbRow()), p_(X.nbCol()), maxSteps_(maxSteps), X_(X), y_(y), meanX_(p_),
    path_(Path::capacityFor(maxSteps, X.nbRow(), X.nbCol())), isActive_(static_cast<size_t>(p_), false),
    toIgnore_(static_cast<size_t>(p_), false), nbActive_(0), nbIgnored_(0), step_(0), mu_(0.),
    eps_(eps), verbose_(verbose), quiet_(quiet), qr_(Matrix()), activeX_(n_, 0), correlations_(p_),
    rawColNorm_(p_), rawNormX_(0.), rawNormY_(0.), C0_(0.), qrBuilt_(false),
    control_(control)
{
  // The centring reads y over the design's rows: refuse a response of another
  // range with the error the first product would raise, before reading it.
  if (y.range() != X.rows()) throw runtime_error("MatrixByVectorProduct", "", "sizes mismatch");
  X_.shift(1, 1);
  y_.shift(1);
  initialize();
}

Lars::Lars(Matrix const& X, Vector const& y)
  : Lars(X, y, defaultMaxSteps(X), machineEpsilon, false)
{}

void Lars::initialize()
{
  rawNormY_ = y_.norm();
  double sum = 0.;
  for (int32_t i = 1; i <= n_; ++i) sum += y_[i];
  mu_ = sum / static_cast<double>(n_);
  for (int32_t i = 1; i <= n_; ++i) y_[i] += -mu_;
  for (int32_t j = 1; j <= p_; ++j)
  {
    Vector col = X_.col(j);
    rawColNorm_[j] = col.norm();
    double const mean = col.sum() / static_cast<double>(n_);
    meanX_[j] = mean;
    for (int32_t i = 1; i <= n_; ++i) col[i] -= mean;
  }
  rawNormX_ = rawColNorm_.norm();
  multiplyTransposed(X_, y_, correlations_);
  activeX_.reserveCols(std::min(n_, p_) + 1);
  activeVariables_.reserve(std::min(n_, p_) + 1);
}

int32_t Lars::maxActive() const
{ return std::min(n_ - 1, p_ - nbIgnored_); }

void Lars::stopMessage(char const* text, bool lineEnd)
{
  if (quiet_) return;
  std::cout << text;
  if (lineEnd) std::cout << std::endl; else std::cout << std::flush;
}

void Lars::run()
{
  if (verbose_)
  {
    std::cout << "######################################" << std::endl
              << "########### LARS ALGORITHM ###########" << std::endl
              << "######################################" << std::endl
              << std::endl;
  }
  std::clock_t const start = std::clock();

  RunLocals L;
  int32_t const room = std::min(n_, p_) + 1;
  L.signs.reserve(room);
  L.candidates.reserve(p_);
  L.entered.reserve(room);
  L.takenOut.reserve(room);
  L.setAside.reserve(p_);
  L.s.reserve(room);
  L.w.reserve(room);
  L.z.reserve(room);
  L.u.resize(n_);
  L.a.resize(p_);

  control_.checkInterrupt();
  bool const ok = firstStep(L);
  L.isAddStep = true;
  if (ok) for (control_.checkInterrupt(); mainStep(L); control_.checkInterrupt()) {}

  double const seconds = (static_cast<double>(std::clock()) - static_cast<double>(start)) / CLOCKS_PER_SEC;
  if (verbose_)
  {
    std::cout << std::endl
              << "Algorithm finished in " << seconds << "s" << std::endl
              << "Number of steps: " << step_ << std::endl
              << "Number of active variables: " << nbActive_ << std::endl;
  }
}

bool Lars::firstStep(RunLocals& L)
{
  ++step_;
  L.Cmax = C0_ = maxAbsCorrelation();
  // Compared with the scale of the raw data: a response that is constant up
  // to rounding has correlations of order eps·|X|·|y| after centring.
  if (!(L.Cmax > smallCorrelationFactor * rawNormX_ * rawNormY_))
  {
    stopMessage("Correlation max is equal to 0.", false);
    --step_;
    return false;
  }
  selectCandidates(L.candidates);
  if (L.candidates.empty())
  {
    stopMessage("No variable selected for add in the add step.", true);
    --step_;
    return false;
  }
  L.isAddStep = true;
  advance(L);
  return true;
}

bool Lars::mainStep(RunLocals& L)
{
  if (step_ >= maxSteps_) return false;
  if (nbActive_ >= maxActive()) return false;
  ++step_;
  L.Cmax = maxAbsCorrelation();
  if (!(L.Cmax > smallCorrelationFactor * C0_))
  {
    stopMessage("Correlation max is equal to 0.", false);
    --step_;
    return false;
  }
  if (L.isAddStep)
  {
    selectCandidates(L.candidates);
    if (L.candidates.empty())
    {
      stopMessage("No variable selected for add in the add step.", true);
      --step_;
      return false;
    }
  }
  else L.candidates.clear();
  advance(L);
  return true;
}

void Lars::advance(RunLocals& L)
{
  enterCandidates(L);
  computeEquiangular(L);
  checkEntrantSigns(L);
  multiply(activeX_, L.w, L.u);
  // One product serves the step length and the correlation update.
  multiplyTransposed(X_, L.u, L.a);
  if (nbActive_ == maxActive()) L.gamma = L.Cmax / L.A;  // straight to the least-squares fit
  else L.gamma = computeGamma(L.A, L.a, L.Cmax, L);
  L.justDropped = 0;

  double const gammaDrop = computeGammaDrop(L.w, L.dropPos);
  if (L.gamma > gammaDrop)
  {
    L.gamma = gammaDrop;
    L.isAddStep = false;
    --nbActive_;
  }
  else L.isAddStep = true;

  updatePath(L);
  correlations_.axpy(-L.gamma, L.a);
  if (!L.isAddStep) dropVariable(L.dropPos, L);
}

double Lars::maxAbsCorrelation() const
{
  double m = 0.;
  for (int32_t j = 1; j <= p_; ++j)
  {
    double const c = std::fabs(correlations_[j]);
    if (c > m) m = c;
  }
  return m;
}

void Lars::selectCandidates(List1D<int32_t>& candidates) const
{
  // Relative to the largest inactive correlation M, not to Cmax: the variable
  // that caught up with the active ones may sit a few units of rounding
  // below them, at any scale of the data.
  candidates.clear();
  double M = 0.;
  for (int32_t j = 1; j <= p_; ++j)
    if (!isActive_[j - 1] && !toIgnore_[j - 1]) M = std::max(M, std::fabs(correlations_[j]));
  if (!(M > 0.)) return;
  double const floor = M - std::max(eps_, tieFloor) * M;
  for (int32_t j = 1; j <= p_; ++j)
    if (!isActive_[j - 1] && !toIgnore_[j - 1] && std::fabs(correlations_[j]) >= floor)
      candidates.pushBack(j);
}

void Lars::enterCandidates(RunLocals& L)
{
  L.entered.clear();
  L.takenOut.clear();
  L.setAside.clear();
  // Each entrant is recorded as a step of its own, so a group may not take
  // the run past its step bound.
  int32_t const stepRoom = std::max(maxSteps_, 1) - step_ + 1;
  for (int32_t c = 1; c <= L.candidates.size(); ++c)
  {
    if (nbActive_ >= maxActive() || L.entered.size() >= stepRoom) break;
    addVariable(L.candidates[c], L);
  }
}

void Lars::addVariable(int32_t j, RunLocals& L)
{
  activeX_.pushBackCols(1);
  int32_t const k = activeX_.nbCol();
  Vector column = activeX_.col(k);
  column.copyFrom(X_.col(j));
  if (!qrBuilt_)
  {
    qr_ = Qr(activeX_);
    qrBuilt_ = true;
  }
  else qr_.pushBackCol(column);

  if (verbose_) std::cout << "Step " << step_ << " : Variable " << j << " added" << std::endl;

  double const diag = std::fabs(qr_.R()(std::min(k, n_), k));
  if (diag < std::max(eps_, colinearityFloor) * rawColNorm_[j])
  {
    qr_.popBackCols(1);
    if (verbose_) std::cout << "Step " << step_ << " : Variable " << j << " dropped (colinearity)" << std::endl;
    toIgnore_[j - 1] = true;
    ++nbIgnored_;
    L.setAside.pushBack(j);
    activeX_.popBackCols(1);
    return;
  }
  activeVariables_.pushBack(j);
  ++nbActive_;
  isActive_[j - 1] = true;
  L.signs.pushBack(correlations_[j] > 0. ? 1 : -1);
  L.entered.pushBack(j);
}

void Lars::removeActiveAt(int32_t pos, RunLocals& L)
{
  qr_.eraseCol(pos);
  activeX_.eraseCols(pos);
  L.signs.erase(pos);
  isActive_[static_cast<size_t>(activeVariables_[pos]) - 1] = false;
  activeVariables_.erase(pos);
}

void Lars::computeDirection(Vector& s, List1D<int32_t> const& signs, Vector& z) const
{
  // s = (D RᵀR D)⁻¹ 1 = D R⁻¹ R⁻ᵀ σ: one forward substitution with Rᵀ and
  // one back substitution with R, both column-oriented on the packed factor.
  int32_t const m = nbActive_;
  UpperTriangularMatrix const& R = qr_.R();
  s.resize(m);
  z.resize(m);
  for (int32_t t = 1; t <= m; ++t)
  {
    double const* col = R.colData(t);
    double acc = signs[t];
    for (int32_t q = 1; q < t; ++q) acc -= col[q - 1] * z[q];
    z[t] = acc / col[t - 1];
  }
  for (int32_t t = m; t >= 1; --t)
  {
    double const* col = R.colData(t);
    double const v = z[t] / col[t - 1];
    z[t] = v;
    for (int32_t q = 1; q < t; ++q) z[q] -= col[q - 1] * v;
  }
  for (int32_t t = 1; t <= m; ++t) s[t] = signs[t] * z[t];
}

void Lars::computeEquiangular(RunLocals& L) const
{
  computeDirection(L.s, L.signs, L.z);
  int32_t const m = nbActive_;
  L.A = 1. / std::sqrt(L.s.sum());
  L.w.resize(m);
  for (int32_t k = 1; k <= m; ++k) L.w[k] = L.signs[k] * L.s[k] * L.A;
}

void Lars::checkEntrantSigns(RunLocals& L)
{
  // Exact ties can let a group of entrants in whose joint direction moves one
  // of them against the sign of its correlation, which the lasso forbids.
  // Such an entrant is taken out again (it stays inactive, not set aside) and
  // the direction is recomputed, keeping at least one entrant. A variable of
  // the group set aside as colinear was judged against a set that included
  // the one taken out, so it is tried again against the smaller set.
  int32_t rounds = 2 * (L.candidates.size() + 1);
  while (!L.entered.empty() && (L.entered.size() > 1 || !L.setAside.empty()) && rounds-- > 0)
  {
    int32_t const first = nbActive_ - L.entered.size() + 1;
    int32_t worst = 0;
    for (int32_t k = nbActive_; k >= first; --k)
      if (L.signs[k] * L.w[k] <= 0. && (worst == 0 || L.signs[k] * L.w[k] < L.signs[worst] * L.w[worst])) worst = k;
    if (worst == 0) return;
    int32_t const j = static_cast<int32_t>(activeVariables_[worst]);
    removeActiveAt(worst, L);
    --nbActive_;
    L.entered.erase(worst - first + 1);
    L.takenOut.pushBack(j);
    List1D<int32_t> retry = L.setAside;
    L.setAside.clear();
    for (int32_t r = 1; r <= retry.size(); ++r)
    {
      toIgnore_[static_cast<size_t>(retry[r]) - 1] = false;
      --nbIgnored_;
      if (nbActive_ < maxActive()) addVariable(retry[r], L);
      else
      {
        toIgnore_[static_cast<size_t>(retry[r]) - 1] = true;
        ++nbIgnored_;
      }
    }
    computeEquiangular(L);
  }
}

double Lars::computeGamma(double A, Vector const& a, double Cmax, RunLocals const& L) const
{
  double const full = Cmax / A;
  double g = full;
  double const tied = Cmax - std::max(eps_, tieFloor) * Cmax;
  for (int32_t j = 1; j <= p_; ++j)
  {
    if (isActive_[j - 1] || toIgnore_[j - 1]) continue;
    bool takenOut = false;
    for (int32_t k = 1; k <= L.takenOut.size(); ++k) takenOut = takenOut || L.takenOut[k] == j;
    double const c = correlations_[j];
    // An inactive variable already tied with the active ones whose |c_j|
    // would grow faster than the common value must enter before anything
    // moves (d|c_j|/dγ = -sign(c_j)·a_j against -A). Only exact ties reach
    // this: variables released after a drop, or left out of a group. The
    // variable that has just left is known to move inwards, and an entrant
    // taken out of its group was judged already.
    if (!takenOut && j != L.justDropped && std::fabs(c) >= tied && (c > 0. ? a[j] : -a[j]) < A - growthMargin * A)
      return 0.;
    // A taken-out entrant starts tied: its root at 0 is rounding, not a
    // catch-up, but it may well catch up later (possibly with the other sign).
    double const floor = takenOut ? growthMargin * full : 0.;
    if (A != a[j])
    {
      double const t = (Cmax - c) / (A - a[j]);
      if (t > floor && t < g) g = t;
    }
    if (A != -a[j])
    {
      double const t = (c + Cmax) / (a[j] + A);
      if (t > floor && t < g) g = t;
    }
  }
  return g;
}

double Lars::computeGammaDrop(Vector const& w, int32_t& dropPos) const
{
  CoefficientList const& coefs = path_.lastStep().coefficients();
  double result = std::numeric_limits<double>::max();
  dropPos = 0;
  for (int32_t i = 1; i <= coefs.size(); ++i)
  {
    if (w[i] == 0.) continue;
    double const t = -coefs[i].coefficient / w[i];
    if (t > 0. && t < result)
    {
      result = t;
      dropPos = i;
    }
  }
  return result;
}

void Lars::updatePath(RunLocals& L)
{
  // Every entrant but the last is recorded as a step of length 0 (its
  // coefficient starts at 0), so that each step's list keeps the positions of
  // the active set and each transition has at most one entering variable.
  for (int32_t e = 1; e < L.entered.size(); ++e)
  {
    path_.updateAdd(0., L.w, L.entered[e]);
    ++step_;
  }
  bool const added = !L.entered.empty();
  int32_t const addIdx = added ? L.entered.back() : 0;
  if (L.isAddStep)
  {
    if (added) path_.updateAdd(L.gamma, L.w, addIdx);
    else path_.update(L.gamma, L.w);
    return;
  }
  int32_t const dropIdx = static_cast<int32_t>(activeVariables_[L.dropPos]);
  if (added) path_.updateAddDrop(L.gamma, L.w, addIdx, dropIdx, L.dropPos);
  else path_.updateDrop(L.gamma, L.w, dropIdx, L.dropPos);
}

void Lars::dropVariable(int32_t dropPos, RunLocals& L)
{
  if (verbose_)
    std::cout << "Step " << (step_ + 1) << " : Variable " << activeVariables_[dropPos] << " dropped" << std::endl;
  L.justDropped = static_cast<int32_t>(activeVariables_[dropPos]);
  removeActiveAt(dropPos, L);
  releaseIgnored();
}

void Lars::releaseIgnored()
{
  // A variable set aside lies in the span of the active columns of its time.
  // Once one of them has left, that no longer holds, and its correlation may
  // leave the envelope of the active ones: let it be considered again (the
  // colinearity test is repeated if it is selected).
  if (nbIgnored_ == 0) return;
  std::fill(toIgnore_.begin(), toIgnore_.end(), false);
  nbIgnored_ = 0;
}

void Lars::coefficientsAt(double fraction, CoefficientList& out) const
{
  out.clear();
  std::vector<PathStep> const& steps = path_.steps();
  int32_t const S = static_cast<int32_t>(steps.size());
  if (fraction == 0.) return;
  if (fraction == 1.) { out = steps[S - 1].coefficients(); return; }
  double const target = fraction * steps[S - 1].l1norm();
  if (!(target > steps[0].l1norm())) return;
  // First step whose norm reaches the target; zero-length steps (equal
  // norms) are passed over, so the bracket always has a positive length.
  int32_t k = 1;
  while (k < S && target > steps[k].l1norm()) ++k;
  if (k == S) { out = steps[S - 1].coefficients(); return; }  // beyond the last norm
  steps[k - 1].interpolate(steps[k], path_.evolution()[k - 1], target, out);
}

void Lars::predict(Matrix const& X, double fraction, Vector& yPred) const
{
  yPred.fill(mu_);
  CoefficientList coefs;
  coefficientsAt(fraction, coefs);
  int32_t const r = X.nbRow();
  double* out = yPred.data();
  for (int32_t q = 1; q <= coefs.size(); ++q)
  {
    int32_t const j = coefs[q].index;
    double const b = coefs[q].coefficient;
    double const mean = meanX_[j];
    double const* col = X.colData(j);
    for (int32_t i = 0; i < r; ++i) out[i] += (col[i] - mean) * b;
  }
}

} // namespace Tolvar
