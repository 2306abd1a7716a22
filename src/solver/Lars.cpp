#include "Lars.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iostream>
#include <limits>

#include "../linalg/Exception.h"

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
// A column closer than this fraction (2^-26, the square root of the unit of
// rounding) of its centred norm to the active span is set aside too.
double const separationFloor = 1.4901161193847656e-08;
// Two correlations within this relative distance count as tied even when the
// caller's tolerance is 0: rounding separates exact ties by a few ulps.
double const tieFloor = 64. * machineEpsilon;
// A tied inactive correlation must grow faster than the active ones by this
// relative margin before it enters for that reason: equal rates up to
// rounding are not growth.
double const growthMargin = 1e-9;
// The rate of a variable just judged (it has just left, or was taken out of
// its group) must exceed the common one by this fraction of its column's
// norm, far beyond the rounding of a_j = x_jᵀu with |u| = 1, before it is
// let in again.
double const rateFloor = 1e-10;
// A step may not raise the residual sum of squares by more than this
// fraction of the null model's.
double const rssGuard = 1e-10;
// A correlation farther than this fraction of its rounding scale
// |x_j|·(|r| + Σ|b_i|·|x_i|) from the active ones' common value is not tied
// with it, whatever the rounding of the path so far.
double const separationAllowance = 1e-10;
// Active coefficients that reach 0 within this relative distance of the step
// length leave at the same breakpoint.
double const dropTie = 1e-10;
// Below this fraction of Cmax the difference Cmax − γA is mostly rounding.
double const cancelled = 1e-8;

} // namespace

Lars::Lars(Problem const& problem, LarsOptions const& options)
  : problem_(problem), X_(problem.design()), n_(problem.nbRow()), p_(problem.nbVar()),
    maxSteps_(options.maxSteps), rule_(options.rule), positive_(options.positive),
    maxNonZero_(options.maxNonZero), penaltyStop_(options.penaltyStop / (problem.scaleX() * problem.scaleY())),
    eps_(options.eps), verbose_(options.verbose), out_(options.control.out),
    control_(options.control), rawColNorm_(problem.rawColNorms()), centredColNorm_(problem.centredColNorms()),
    rawNormY_(problem.rawNormY()), scaleX_(problem.scaleX()), scaleY_(problem.scaleY()),
    outsideRss_(problem.outsideRss()), path_(Path::capacityFor(maxSteps_, n_, p_)), active_(p_), step_(0),
    qr_(), correlations_(p_), stop_(StopReason::None), ridge_(problem.ridge()),
    keepLeastSquares_(options.leastSquares)
{
  X_.transposedProduct(problem.response(), correlations_);
  int32_t const rows = X_.nbRow();
  roundingNorm_.resize(p_);
  for (int32_t j = 1; j <= p_; ++j)
    roundingNorm_[j] = std::sqrt(centredColNorm_[j] * centredColNorm_[j] + ridge_);
  // The Gram route for a sparse design (its products cost the nonzeros);
  // the ridge's augmented rows need the thin QR.
  qr_ = ActiveFactor(X_, rows, X_.isSparse() && ridge_ == 0.);
  qr_.reserve(std::min(rows, p_) + 1);
  qr_.setThreadPool(X_.threadPool());
  if (keepLeastSquares_ && ridge_ == 0.) qr_.trackProjection(problem_.response());
  residual_ = problem.response();
  size_t const room = static_cast<size_t>(path_.steps().capacity());
  rss_.reserve(room);
  penalty_.reserve(room);
  rss_.push_back(reportedRss());
  penalty_.push_back(maxAbsCorrelation() * scaleX_ * scaleY_);
  if (ridge_ > 0.) augmented_.reserve(2 * (rows + std::min(rows, p_) + 1));
  if (ridge_ > 0. && !problem.uniformRidge() && keepLeastSquares_)
  {
    ridgeRow_.assign(static_cast<size_t>(p_) + 1, 0);
    hatRows_.reserve(static_cast<size_t>(p_));
    hatFactors_.reserve(static_cast<size_t>(p_));
  }
  if (ridge_ > 0. && !problem.uniformRidge())
  {
    rssColumns_.reserve(p_);
    rssCoef_.reserve(p_);
    rssFit_.resize(rows);
  }
  if (keepLeastSquares_) leastSquares_.reserve(room, std::min(rows, p_) + 1);
  // (A dense design gains from it when it is wide: each column read costs
  // its n rows, and most of the columns of a long path fall far below the
  // level; a square or tall one, a compression included, reads the
  // inactive columns only once a quarter of them are active.)
  screening_ = options.screen && (X_.isSparse() || X_.nbCol() > X_.nbRow()) && ridge_ == 0.
               && rule_ != LarsRule::Stagewise && p_ > 0;
  if (screening_)
  {
    // A reading of c_j = x̃_jᵀr rounds by a few ulps of its terms' sizes,
    // |x_j|·|r| and |mean_j|·|centring|·|r|, with |r| ≤ |y| along the path
    // (the RSS never rises); 1e-8 of it covers designs of up to 1e7 rows.
    double const yNorm = problem.response().norm();
    double const centring = X_.centringNorm();
    double rounding = 0.;
    readAt_.resize(p_);
    travelAt_.resize(p_);
    lipschitz_.resize(p_);
    readingSlack_.resize(p_);
    for (int32_t j = 1; j <= p_; ++j)
    {
      readAt_[j] = std::numeric_limits<double>::infinity();
      travelAt_[j] = 0.;
      lipschitz_[j] = centredColNorm_[j] * (1. + 1e-8) + 1e-12 * rawColNorm_[j];
      readingSlack_[j] = 1e-8 * (rawColNorm_[j] + std::fabs(X_.means()[j]) * centring) * yNorm;
      rounding = std::max(rounding, std::max(rawColNorm_[j], centredColNorm_[j]));
    }
    // The tie allowances of the scans scale with |r|·|x_j| ≤ |y|·max |x_j|,
    // and so does the rounding level at which the run stops.
    screenFixed_ = 2. * (tieFloor + smallCorrelationFactor) * yNorm * rounding + 2. * smallCorrelationFactor * rawNormY_ * rounding;
    screen_.reserve(p_);
    widened_.reserve(p_);
    merged_.reserve(p_);
    inScreen_.assign(static_cast<size_t>(p_), 1);
    for (int32_t j = 1; j <= p_; ++j) screen_.pushBack(j);
  }
}

int32_t Lars::maxActive() const
{ return std::min(problem_.rankBound(), p_ - active_.nbSetAside()); }

int32_t Lars::nonZeroRoom() const
{
  if (maxNonZero_ < 0) return std::numeric_limits<int32_t>::max();
  // A stagewise variable that stops keeps its coefficient: every variable
  // that has entered counts.
  int32_t const nonZero = rule_ == LarsRule::Stagewise ? std::max(entryOrder_.size(), active_.size()) : active_.size();
  return maxNonZero_ - problem_.nbUnpenalized() - nonZero;
}

bool Lars::mayAddNonZero(int32_t j, Work const& W, int32_t room) const
{
  if (maxNonZero_ < 0) return true;
  // room was taken at the start of the step. A stagewise variable that
  // stopped earlier keeps its coefficient and adds no nonzero by moving
  // again; the entrants of this step are not yet in entryOrder_.
  auto hadEntered = [this](int32_t v) {
    for (int32_t q = 1; q <= entryOrder_.size(); ++q)
      if (entryOrder_[q] == v) return true;
    return false;
  };
  bool const stagewise = rule_ == LarsRule::Stagewise;
  if (stagewise && hadEntered(j)) return true;
  int32_t added = 0;
  for (int32_t q = 1; q <= W.entered.size(); ++q) added += !(stagewise && hadEntered(W.entered[q]));
  return added < room;
}

void Lars::run()
{
  if (tracing())
  {
    *out_ << "######################################" << std::endl
          << "########### LARS ALGORITHM ###########" << std::endl
          << "######################################" << std::endl
          << std::endl;
  }
  std::clock_t const start = std::clock();

  Work W;
  int32_t const room = std::min(n_, p_) + 1;
  W.candidates.reserve(p_);
  W.entered.reserve(room);
  W.takenOut.reserve(room);
  W.justDropped.reserve(room);
  W.coLeavers.reserve(room);
  W.setAside.reserve(p_);
  W.responseNorm = problem_.response().norm();
  W.s.reserve(room);
  W.w.reserve(room);
  W.z.reserve(room);
  W.forward.reserve(room);
  W.dropRoots.reserve(room);
  W.u.resize(X_.nbRow());
  W.column.resize(X_.nbRow());
  W.a.resize(p_);
  W.passColumns.reserve(p_);
  if (rule_ == LarsRule::Stagewise)
  {
    beta_.resize(p_);
    beta_.fill(0.);
    entryOrder_.reserve(p_);
    W.frozen.reserve(room);
    W.outOfCone.reserve(room);
  }

  for (bool first = true;; first = false)
  {
    if (!first) control_.checkInterrupt();
    stop_ = whyStop(first, W);
    if (stop_ != StopReason::None) break;
    if (!advance(W))
    {
      stop_ = StopReason::Precision;
      break;
    }
  }
  writeStopMessage();
  settleSetAside();
  if (!problem_.toDataUnits(path_))
    throw range_error("Lars::run", "",
                      "the coefficients cannot be represented in double precision at the scales of x and y");
  leastSquares_.scale(scaleY_ / scaleX_);

  double const seconds = (static_cast<double>(std::clock()) - static_cast<double>(start)) / CLOCKS_PER_SEC;
  if (tracing())
  {
    *out_ << std::endl
          << "Algorithm finished in " << seconds << "s" << std::endl
          << "Number of steps: " << step_ << std::endl
          << "Number of active variables: " << active_.size() << std::endl;
  }
}

StopReason Lars::whyStop(bool first, Work& W)
{
  if (W.penaltyReached) return StopReason::PenaltyStop;
  // Step 1 is taken whatever the step bound says.
  if (!first)
  {
    if (step_ >= maxSteps_) return StopReason::StepBound;
    if (active_.size() >= maxActive()) return fullSpan() ? StopReason::LeastSquares : StopReason::Precision;
  }
  // the common level at the start of the previous step
  double const previousLevel = W.Cmax;
  FreeMaxima const free = freeMaxima();
  W.Cmax = maxAbsCorrelation(free.largest);
  if (correlationsAtRoundingLevel()) return StopReason::ZeroCorrelation;
  if (penaltyStop_ > 0. && !(W.Cmax > penaltyStop_)) return StopReason::PenaltyStop;
  W.candidates.clear();
  if (W.isAddStep)
  {
    selectCandidates(tieFloor * previousLevel, free, W.candidates);
    if (W.candidates.empty()) return StopReason::NoCandidate;
    if (nonZeroRoom() <= 0) return StopReason::NonZeroBound;
  }
  return StopReason::None;
}

void Lars::writeStopMessage() const
{
  if (out_ == nullptr) return;
  if (stop_ == StopReason::ZeroCorrelation) *out_ << "Correlation max is equal to 0." << std::flush;
  else if (stop_ == StopReason::NoCandidate) *out_ << "No variable selected for add in the add step." << std::endl;
}

double Lars::commonCorrelation(double Cmax, double& refNorm) const
{
  // Every active |c_j| equals the penalty level; read it from the active
  // column of smallest norm, whose correlation carries the smallest absolute
  // rounding (ulp·|x_j|·|r|): with columns of very different scales the
  // large ones' correlations are noise at the level the path has reached.
  refNorm = std::numeric_limits<double>::infinity();
  if (active_.empty()) return Cmax;
  int32_t const best = referenceVariable();
  refNorm = centredColNorm_[best];
  return std::fabs(correlations_[best]);
}

int32_t Lars::scanReferenceVariable() const
{
  if (active_.empty()) return 0;
  int32_t best = active_.variable(1);
  for (int32_t k = 2; k <= active_.size(); ++k)
    if (centredColNorm_[active_.variable(k)] < centredColNorm_[best]) best = active_.variable(k);
  return best;
}

double Lars::residualNorm() const
{
  if (residualNorm_ < 0.) residualNorm_ = residual_.norm();
  return residualNorm_;
}

double Lars::residualSquares() const
{
  if (residualSquares_ < 0.) residualSquares_ = residual_.dot(residual_);
  return residualSquares_;
}

void Lars::readProducts(Work& W, bool withResidual)
{
  // Along the equiangular direction every active column has x_jᵀu = σ_j·A,
  // and every active correlation is σ_j times the common level, which is
  // read from one column (commonCorrelation's). Once the active columns are
  // a large share of the design, the pass goes over the others and that
  // one only, and the active entries take those values; each entry read
  // has the bits of the whole pass.
  bool const restricted = ridge_ == 0. && rule_ != LarsRule::Stagewise && !active_.empty() && 4 * active_.size() >= p_;
  W.passListed = restricted;
  if (!restricted)
  {
    if (withResidual) X_.transposedProducts(residual_, W.u, correlations_, W.a);
    else X_.transposedProduct(W.u, W.a);
    return;
  }
  int32_t const reference = referenceVariable();
  W.passColumns.clear();
  for (int32_t j = 1; j <= p_; ++j)
    if (!active_.isActive(j) || j == reference) W.passColumns.pushBack(j);
  if (W.a.size() != p_) W.a.resize(p_);
  if (withResidual) X_.transposedProductsOf(W.passColumns, residual_, &W.u, correlations_, &W.a);
  else X_.transposedProductsOf(W.passColumns, W.u, nullptr, W.a, nullptr);
  double const level = std::fabs(correlations_[reference]);
  for (int32_t k = 1; k <= active_.size(); ++k)
  {
    int32_t const j = active_.variable(k);
    if (j == reference) continue;
    W.a[j] = active_.sign(k) * W.A;
    if (withResidual) correlations_[j] = active_.sign(k) * level;
  }
}

bool Lars::lowersRss(Work const& W) const
{
  // Along a lasso path the residual sum of squares never rises:
  // |r − γu|² = |r|² − 2γ rᵀu + γ²|u|². A step that would raise it beyond
  // rounding comes from a direction that double precision could not resolve
  // (columns whose scales differ by the whole range of the format, where the
  // correlations of the large ones are rounding noise at the level the small
  // ones still have to reach).
  if (!std::isfinite(W.gamma)) return false;
  if (!(W.gamma > 0.)) return true;
  double rr = residualSquares();
  double change = W.gamma * (W.gamma * W.u.dot(W.u) - 2. * residual_.dot(W.u));
  if (ridge_ > 0.)
  {
    // the augmented rows: residual −√λ₂·b, direction √λ₂·w
    // (λ_j of its own for each variable with penalty factors)
    CoefficientList const& b = path_.lastStep().coefficients();
    double bb = 0., bw = 0., ww = 0.;
    bool const uniform = problem_.uniformRidge();
    for (int32_t k = 1; k <= W.w.size(); ++k)
    {
      double const bk = k <= b.size() ? b[k].coefficient : 0.;
      double const l = uniform ? 1. : problem_.ridgeOf(active_.variable(k)) / ridge_;
      bb += l * bk * bk;
      bw += l * bk * W.w[k];
      ww += l * W.w[k] * W.w[k];
    }
    rr += ridge_ * bb;
    change += W.gamma * ridge_ * (W.gamma * ww + 2. * bw);
  }
  return !(change > rssGuard * rss_.front() / (scaleY_ * scaleY_)) && std::isfinite(rr + change);
}

bool Lars::advance(Work& W)
{
  bool const stagewise = rule_ == LarsRule::Stagewise;
  // Stagewise: the previous direction, feasible for the active set as it
  // stands (0 for the entrants, appended below).
  if (stagewise) W.cone = W.s;
  int32_t const stepRoom = std::max(maxSteps_, 1) - step_;
  int32_t const nonZeroRoom = this->nonZeroRoom();
  W.cutByBound = false;
  enterCandidates(W);
  computeEquiangular(W);
  if (stagewise)
  {
    W.frozen.clear();
    W.outOfCone.clear();
    keepInCone(W);
  }
  else
  {
    checkEntrantSigns(W);
    // Each entrant is recorded as a step of its own: a tied group larger
    // than the room the step bound leaves is cut only once the signs of its
    // joint direction have said which of them enter. Those left out are
    // tied with the level, and the path cannot move on without them: the
    // last step then lets the first ones in at the level, of length 0.
    if (W.entered.size() > stepRoom)
    {
      while (W.entered.size() > stepRoom)
      {
        removeActiveAt(active_.size());
        W.entered.erase(W.entered.size());
      }
      W.cutByBound = true;
      computeEquiangular(W);
    }
  }
  for (int32_t round = 0;; ++round)
  {
    computeEquiangularVector(W);
    // One pass over the design gives a = Xᵀu for the step length and the
    // correlations read afresh from the residual, c = Xᵀr: updated only
    // incrementally (c ← c − γa) they would drift from the residual by the
    // rounding of every step, which near-collinear designs amplify. (With
    // a ridge penalty the correlations of the active variables are then
    // adjusted, so they are read afresh in every round.)
    readRound(W, round);
    // Stagewise: a variable stopped too eagerly, whose correlation would
    // outgrow the active ones, moves again (the outer loop of the
    // non-negative least squares that keeps the direction in the cone).
    for (int32_t rounds = 2 * (W.outOfCone.size() + 1); stagewise && round == 0 && rounds > 0; --rounds)
    {
      int32_t const j = frozenToResume(W);
      if (j == 0) break;
      for (int32_t q = 1; q <= W.outOfCone.size(); ++q)
        if (W.outOfCone[q] == j) { W.outOfCone.erase(q); break; }
      bool wasMoving = false;
      for (int32_t q = 1; q <= W.frozen.size(); ++q)
        if (W.frozen[q] == j) { W.frozen.erase(q); wasMoving = true; break; }
      for (int32_t q = 1; q <= W.takenOut.size(); ++q)
        if (W.takenOut[q] == j) { W.takenOut.erase(q); break; }
      int32_t const before = W.entered.size();
      addVariable(j, W);
      // An entrant of this step taken out and back is an entrant still.
      if (wasMoving && W.entered.size() > before) W.entered.erase(W.entered.size());
      computeEquiangular(W);
      keepInCone(W);
      computeEquiangularVector(W);
      X_.transposedProduct(W.u, W.a);
    }
    if (ridge_ > 0.) addRidgeTerms(W);
    readLevel(W, round);
    // The fresh correlation of the smallest active column is the most
    // accurate reading of the level at the breakpoint the last step ended on.
    if (round == 0 && step_ > 0 && !active_.empty()) penalty_.back() = W.Cmax * scaleX_ * scaleY_;
    if (active_.size() == maxActive())
    {
      W.gamma = W.Cmax / W.A;  // straight to the least-squares fit
      // (every column then reaches the level: the screen holds them all)
      if (screened_) widenScreen(W, std::numeric_limits<double>::infinity(), round);
      break;
    }
    // A variable tied with the active ones whose |c_j| would outgrow them
    // along this direction enters now, in this step: a step of length zero
    // to let it in would record nothing.
    int32_t forced = 0, forcedSign = 0;
    W.gamma = computeGamma(W, forced, forcedSign);
    W.scanned = false;
    if (screened_ && widenScreen(W, W.gamma, round)) W.gamma = computeGamma(W, forced, forcedSign);
    // A forced entrant beyond the step bound or the bound on nonzero
    // coefficients cannot come in, and the path cannot move on without it.
    bool const pastBound = forced != 0 && (W.entered.size() >= stepRoom || !mayAddNonZero(forced, W, nonZeroRoom));
    if (pastBound) W.cutByBound = true;
    if (forced == 0 || round >= p_ || active_.size() >= maxActive() || pastBound) break;
    addVariable(forced, W, forcedSign);
    computeEquiangular(W);
    if (stagewise) keepInCone(W);
    else checkEntrantSigns(W);
  }
  if (W.cutByBound) W.gamma = 0.;
  W.justDropped.clear();

  // Least angle regression keeps every variable that has entered: its
  // coefficient may cross zero. A stagewise coefficient moves the way of its
  // correlation (from zero, or from where it stopped) and leaves only by
  // stopping.
  W.dropPos = 0;
  double const gammaDrop = rule_ == LarsRule::Lasso ? computeGammaDrop(W)
                                                    : std::numeric_limits<double>::max();
  // A drop needs a leaving position: with none (no active coefficient can
  // reach zero) a step that is not finite is left to the RSS guard below.
  W.isAddStep = !(W.dropPos > 0 && W.gamma > gammaDrop);
  if (!W.isAddStep) W.gamma = gammaDrop;
  // The penalty level falls as Cmax − γA along the step: a step that would
  // take it below the stop ends exactly there, before any drop.
  if (penaltyStop_ > 0. && W.Cmax - W.gamma * W.A < penaltyStop_)
  {
    W.gamma = std::max(0., (W.Cmax - penaltyStop_) / W.A);
    W.isAddStep = true;
    W.dropPos = 0;
    W.penaltyReached = true;
  }
  W.coLeavers.clear();
  // (A coefficient that reaches 0 at the least-squares fit, where the path
  // ends, stays.)
  if (rule_ == LarsRule::Lasso && !W.penaltyReached && !(W.isAddStep && active_.size() == maxActive()))
    findCoLeavers(W);

  if (!lowersRss(W))
  {
    // Take the step's entrants out again: the path ends before it.
    for (int32_t e = W.entered.size(); e >= 1; --e) removeActiveAt(active_.size());
    return false;
  }
  if (stagewise) recordStagewise(W);
  else record(W);
  if (screened_ && scansScreenRuns())
  {
    int32_t const nbRun = screenRuns();
    double const gamma = W.gamma;
    ThreadPool::forParts(X_.threadPool(), scanWork * screen_.size(), nbRun, 1, [&](int32_t firstRun, int32_t lastRun) {
      for (int32_t q = screenRuns_[static_cast<size_t>(firstRun)] + 1; q <= screenRuns_[static_cast<size_t>(lastRun)]; ++q)
        correlations_[screen_[q]] -= gamma * W.a[screen_[q]];
    });
  }
  else if (screened_)
    for (int32_t q = 1; q <= screen_.size(); ++q) correlations_[screen_[q]] -= W.gamma * W.a[screen_[q]];
  else correlations_.axpy(-W.gamma, W.a);
  // the residual has moved by γ·u (rounded up, with the rounding of the update)
  if (screening_) travel_ += W.gamma * W.uNorm * (1. + 1e-8) + 1e-15 * W.responseNorm;
  if (!W.isAddStep)
  {
    if (keepLeastSquares_ && ridge_ == 0.) leastSquares_.recordBeforeDrop(qr_, problem_.response());
    dropVariable(W.dropPos, W);
  }
  recordActiveFit(active_.size());
  // Coefficients that reach 0 at the same breakpoint (exact ties: copies of
  // a column in the elastic net, balanced ±1 designs), or just as a free
  // variable catches up, leave there too, each recorded as a step of length
  // 0 of its own, as tied entrants are: one left active would move on
  // through zero, against the sign of its correlation. (Within the step
  // bound: past it the run ends here.)
  for (int32_t k = 1; k <= W.coLeavers.size() && step_ < maxSteps_; ++k)
  {
    int32_t pos = 1;
    while (active_.variable(pos) != W.coLeavers[k]) ++pos;
    // What is left of its coefficient (within the tie of 0) goes back into
    // the residual, so that the correlations read from it next are those
    // of the coefficients recorded.
    double const left = path_.lastStep().coefficients()[pos].coefficient;
    if (left != 0.)
    {
      X_.copyColumn(W.coLeavers[k], W.column);
      residual_.axpy(left, W.column);
      residualMoved();
      if (screening_) travel_ += std::fabs(left) * lipschitz_[W.coLeavers[k]] * (1. + 1e-8);
    }
    path_.updateDrop(0., W.w, W.coLeavers[k], pos);
    rss_.push_back(reportedRss());
    penalty_.push_back(penalty_.back());
    ++step_;
    if (keepLeastSquares_ && ridge_ == 0.) leastSquares_.recordBeforeDrop(qr_, problem_.response());
    dropVariable(pos, W);
    recordActiveFit(active_.size());
  }
  return true;
}

void Lars::readLevel(Work& W, int32_t round)
{
  W.Cmax = commonCorrelation(W.Cmax, W.refNorm);
  if (round == 0) W.residualNorm = residualNorm();
  W.tieBase = W.Cmax - std::max(eps_, tieFloor) * W.Cmax;
  W.tieSlope = tieFloor * W.residualNorm;
}

void Lars::readRound(Work& W, int32_t round)
{
  // (|u| bounds the travel of the residual, for the screen only)
  W.uNorm = screening_ ? W.u.norm() : 0.;
  W.scanned = false;
  W.passListed = false;
  // (Once the active columns are a large share of the design readProducts
  // reads the inactive ones only: no screen then.)
  bool const screens = round == 0 && screening_ && 4 * active_.size() < p_;
  if (screens && !X_.isSparse())
  {
    if (readScreen(W)) return;
  }
  else if (screens) selectScreen(W);
  else if (round == 0) screened_ = false;
  if (!screened_)
  {
    readProducts(W, round == 0 || ridge_ > 0.);
    if (round == 0 && screening_)
      for (int32_t j = 1; j <= p_; ++j) noteReading(j);
    return;
  }
  if (round == 0)
  {
    X_.transposedProductsOf(screen_, residual_, &W.u, correlations_, &W.a);
    ThreadPool::forParts(X_.threadPool(), scanWork * screen_.size(), screen_.size(), scanPart,
                         [&](int32_t first, int32_t last) {
                           for (int32_t q = first + 1; q <= last; ++q) noteReading(screen_[q]);
                         });
  }
  else X_.transposedProductsOf(screen_, W.u, nullptr, W.a, nullptr);
}

inline void Lars::noteReading(int32_t j)
{
  // An active column's correlation may be set to the common level rather
  // than read (readProducts): it counts as unread, so that it is read once
  // it has left. (While active it is read in every step.)
  if (active_.isActive(j))
  {
    readAt_[j] = std::numeric_limits<double>::infinity();
    return;
  }
  readAt_[j] = std::fabs(correlations_[j]) + readingSlack_[j];
  travelAt_[j] = travel_;
}

double Lars::screenMargin(double level) const
{
  // Beyond the ties of the scans (the caller's tolerance and tieFloor of the
  // level, the rounding of each correlation) and the rounding level of the
  // stop, and far from the cancellation of Cmax − γA.
  return 1e-6 * level + 2. * std::max(eps_, tieFloor) * level + screenFixed_;
}

template <class Keep>
void Lars::listColumns(Keep const& keep, List1D<int32_t>& list)
{
  // Columns first..last − 1 kept, listed from `out` on (no branch); their count.
  auto listRange = [&](int32_t first, int32_t last, int32_t* out) {
    int32_t nb = 0;
    for (int32_t i = first; i < last; ++i)
    {
      out[nb] = i + 1;
      nb += keep(i);
    }
    return nb;
  };
  list.resize(p_);
  ThreadPool* const pool = X_.threadPool();
  int32_t const nbPart = (p_ + readPart - 1) / readPart;
  if (pool == nullptr || nbPart < 2)
  {
    list.resize(listRange(0, p_, &list[1]));
    return;
  }
  // With threads, in fixed runs of columns listed apart, then in order.
  merged_.resize(p_);
  screenCounts_.resize(static_cast<size_t>(nbPart));
  ThreadPool::forParts(pool, scanWork * p_, nbPart, 1, [&](int32_t firstPart, int32_t lastPart) {
    for (int32_t k = firstPart; k < lastPart; ++k)
      screenCounts_[static_cast<size_t>(k)] =
          listRange(k * readPart, std::min(p_, (k + 1) * readPart), &merged_[1] + k * readPart);
  });
  int32_t nb = 0;
  for (int32_t k = 0; k < nbPart; ++k)
  {
    int32_t const count = screenCounts_[static_cast<size_t>(k)];
    std::copy(&merged_[1] + k * readPart, &merged_[1] + k * readPart + count, &list[1] + nb);
    nb += count;
  }
  list.resize(nb);
}

void Lars::selectScreen(Work& W)
{
  // The level is known from the last step's end (its fresh reading comes
  // after the products); the step is taken to be at most twice as long as
  // the last one. Both are guesses: widenScreen checks the step found.
  screened_ = false;
  if (step_ == 0 || active_.empty() || !(W.A > 0.) || !std::isfinite(W.A) || !(W.Cmax > 0.)) return;
  double const guess = 2. * W.gamma;
  double const top = W.Cmax - screenMargin(W.Cmax), rate = W.uNorm * (1. + 1e-8), reach = guess * (1. + 1e-9);
  double* corr = correlations_.data();
  double* a = W.a.data();
  listColumns([&](int32_t i) { return judgeScreen(i, top, rate, W.A, reach, corr, a); }, screen_);
  settleScreen(W, W.Cmax, guess);
}

void Lars::settleScreen(Work& W, double level, double guess)
{
  W.screenLevel = level;
  W.screenReach = guess;
  screened_ = screen_.size() < p_;
  leftOut_ += p_ - screen_.size();
  if (!screened_) std::fill(inScreen_.begin(), inScreen_.end(), 1);
}

bool Lars::readScreen(Work& W)
{
  // As selectScreen, with the products of every column kept and its reading
  // made at once, by the thread that judged it: the same entries, each the
  // bits of the whole product's, the same list in order.
  screened_ = false;
  if (step_ == 0 || active_.empty() || !(W.A > 0.) || !std::isfinite(W.A) || !(W.Cmax > 0.)) return false;
  double const guess = 2. * W.gamma;
  // (judged at the last step's level, as selectScreen)
  double const level = W.Cmax;
  double const top = level - screenMargin(level), rate = W.uNorm * (1. + 1e-8), reach = guess * (1. + 1e-9);
  double* corr = correlations_.data();
  double* a = W.a.data();
  int32_t const nbPart = (p_ + readPart - 1) / readPart;
  int32_t const before = screen_.size();
  screen_.resize(p_);
  screenCounts_.resize(static_cast<size_t>(nbPart));
  double const work = scanWork * p_ + 2. * static_cast<double>(X_.nbRow()) * std::min(p_, 2 * before);
  // The step-length scan needs the fresh level, read from one active column
  // (kept in the screen): its products first, the bits the pass makes of
  // them again. Each run is then scanned by the thread that read it, while
  // its entries are at hand, as computeGamma's parts.
  bool const scans = active_.size() < maxActive();
  if (scans)
  {
    int32_t const reference = referenceVariable();
    X_.denseProductsOf(&reference, 1, residual_, W.u, correlations_, W.a);
    readLevel(W, 0);
    scanParts_.assign(static_cast<size_t>(nbPart), scanStart(W));
  }
  ThreadPool::forParts(X_.threadPool(), work, nbPart, 1, [&](int32_t firstPart, int32_t lastPart) {
    for (int32_t k = firstPart; k < lastPart; ++k)
    {
      int32_t const first = k * readPart, last = std::min(p_, first + readPart);
      int32_t* kept = &screen_[1] + first;
      int32_t nb = 0;
      for (int32_t i = first; i < last; ++i)
      {
        kept[nb] = i + 1;
        nb += judgeScreen(i, top, rate, W.A, reach, corr, a);
      }
      screenCounts_[static_cast<size_t>(k)] = nb;
      X_.denseProductsOf(kept, nb, residual_, W.u, correlations_, W.a);
      for (int32_t q = 0; q < nb; ++q) noteReading(kept[q]);
      if (scans) scanRoots(W, [kept](int32_t q) { return kept[q] - 1; }, 0, nb, scanParts_[static_cast<size_t>(k)]);
    }
  });
  // the runs' lists moved down in order
  int32_t nb = 0;
  for (int32_t k = 0; k < nbPart; ++k)
  {
    int32_t const* from = &screen_[1] + k * readPart;
    int32_t const count = screenCounts_[static_cast<size_t>(k)];
    std::copy(from, from + count, &screen_[1] + nb);
    nb += count;
  }
  screen_.resize(nb);
  settleScreen(W, level, guess);
  W.scanned = scans;
  return true;
}

bool Lars::scansScreenRuns() const
{
  return screened_ && !X_.isSparse() && X_.threadPool() != nullptr
         && scanWork * screen_.size() >= ThreadPool::minParallelWork;
}

int32_t Lars::screenRuns() const
{
  int32_t const nbRun = (p_ + readPart - 1) / readPart;
  screenRuns_.resize(static_cast<size_t>(nbRun) + 1);
  int32_t const* list = screen_.size() > 0 ? &screen_[1] : nullptr;
  int32_t const* const end = list + screen_.size();
  screenRuns_[0] = 0;
  for (int32_t k = 1; k <= nbRun; ++k)
    screenRuns_[static_cast<size_t>(k)] =
        static_cast<int32_t>(std::lower_bound(list, end, k * readPart + 1) - list);
  return nbRun;
}

bool Lars::widenScreen(Work& W, double g, int32_t round)
{
  // In round 0 the columns were left out for steps up to the guess, at the
  // level guessed: the fresh one differs by rounding, which moves every
  // horizon (and its margin) by at most about its change over A. (A later
  // round has another direction: the horizons anew.)
  if (round == 0 && std::isfinite(g))
  {
    double const shift = (1. + 1e-6 + 2. * std::max(eps_, tieFloor)) * std::fabs(W.Cmax - W.screenLevel) / W.A;
    if (g * (1. + 1e-9) < (W.screenReach - shift) * (1. - 1e-9)) return false;
  }
  double const top = W.Cmax - screenMargin(W.Cmax), rate = W.uNorm * (1. + 1e-8), reach = g * (1. + 1e-9);
  unsigned char const* isFree = active_.freeFlags();
  if (!X_.isSparse()) return widenDense(W, g, top, rate, reach);
  unsigned char const* inScreen = inScreen_.data();
  listColumns([&](int32_t i) {
    return (inScreen[i] == 0) & ((isFree[i] == 0) | !horizonBeyond(i, top, rate, W.A, reach));
  }, widened_);
  W.screenLevel = W.Cmax;
  W.screenReach = g;
  if (widened_.empty()) return false;
  leftOut_ -= widened_.size();
  // c at the step's start (the residual has not moved) and a along u.
  X_.transposedProductsOf(widened_, residual_, &W.u, correlations_, &W.a);
  merged_.clear();
  int32_t q = 1;
  for (int32_t k = 1; k <= widened_.size(); ++k)
  {
    int32_t const j = widened_[k];
    while (q <= screen_.size() && screen_[q] < j) merged_.pushBack(screen_[q++]);
    merged_.pushBack(j);
    inScreen_[static_cast<size_t>(j - 1)] = 1;
    noteReading(j);
  }
  while (q <= screen_.size()) merged_.pushBack(screen_[q++]);
  std::swap(screen_, merged_);
  screened_ = screen_.size() < p_;
  if (!screened_) std::fill(inScreen_.begin(), inScreen_.end(), 1);
  return true;
}

bool Lars::widenDense(Work& W, double g, double top, double rate, double reach)
{
  // In the runs of readScreen, each by one thread: the columns it adds, their
  // products and readings, and the run's list merged with them, as the
  // columns of a sparse design are added below, the runs joined in order.
  unsigned char const* isFree = active_.freeFlags();
  unsigned char* inScreen = inScreen_.data();
  int32_t const nbRun = screenRuns();
  widened_.resize(p_);
  merged_.resize(p_);
  runCounts_.resize(2 * static_cast<size_t>(nbRun));
  ThreadPool::forParts(X_.threadPool(), scanWork * p_, nbRun, 1, [&](int32_t firstRun, int32_t lastRun) {
    for (int32_t k = firstRun; k < lastRun; ++k)
    {
      size_t const u = static_cast<size_t>(k);
      int32_t const first = k * readPart, last = std::min(p_, first + readPart);
      int32_t* added = &widened_[1] + first;
      int32_t nb = 0;
      for (int32_t i = first; i < last; ++i)
      {
        added[nb] = i + 1;
        nb += (inScreen[i] == 0) & ((isFree[i] == 0) | !horizonBeyond(i, top, rate, W.A, reach));
      }
      // c at the step's start (the residual has not moved) and a along u
      X_.denseProductsOf(added, nb, residual_, W.u, correlations_, W.a);
      int32_t const* from = &screen_[1] + screenRuns_[u];
      int32_t const* const end = &screen_[1] + screenRuns_[u + 1];
      int32_t* out = &merged_[1] + first;
      int32_t m = 0;
      for (int32_t t = 0; t < nb; ++t)
      {
        int32_t const j = added[t];
        while (from < end && *from < j) out[m++] = *from++;
        out[m++] = j;
        inScreen[j - 1] = 1;
        noteReading(j);
      }
      while (from < end) out[m++] = *from++;
      runCounts_[2 * u] = nb;
      runCounts_[2 * u + 1] = m;
    }
  });
  W.screenLevel = W.Cmax;
  W.screenReach = g;
  int32_t nbAdded = 0, nb = 0;
  for (int32_t k = 0; k < nbRun; ++k)
  {
    nbAdded += runCounts_[2 * static_cast<size_t>(k)];
    nb += runCounts_[2 * static_cast<size_t>(k) + 1];
  }
  widened_.clear();
  if (nbAdded == 0) return false;
  leftOut_ -= nbAdded;
  screen_.resize(nb);
  nb = 0;
  for (int32_t k = 0; k < nbRun; ++k)
  {
    int32_t const count = runCounts_[2 * static_cast<size_t>(k) + 1];
    std::copy(&merged_[1] + k * readPart, &merged_[1] + k * readPart + count, &screen_[1] + nb);
    nb += count;
  }
  screened_ = screen_.size() < p_;
  if (!screened_) std::fill(inScreen_.begin(), inScreen_.end(), 1);
  return true;
}

void Lars::findCoLeavers(Work& W) const
{
  // Coefficient b_k reaches 0 at t_k = −b_k/w_k: within a relative 1e-10 of
  // the step length it is the same breakpoint (the coefficients and the
  // direction carry the rounding of the path so far), and moving it there
  // changes the fit by far less than the rounding allowance of the
  // correlations.
  // (t_k as computeGammaDrop found it: 0 for b_k = 0 or w_k = 0)
  for (int32_t k = 1; k <= W.dropRoots.size(); ++k)
  {
    if (!W.isAddStep && k == W.dropPos) continue;
    double const t = W.dropRoots[k];
    if (t > 0. && t <= W.gamma + dropTie * W.gamma) W.coLeavers.pushBack(active_.variable(k));
  }
}

void Lars::addRidgeTerms(Work& W)
{
  // The augmented design's residual has −√λ₂·b in the rows of the active
  // variables and its direction √λ₂·w: c_j = x_jᵀr − λ₂b_j and
  // a_j = x_jᵀu + λ₂w_j for active j, inactive ones unchanged.
  CoefficientList const& b = path_.lastStep().coefficients();
  for (int32_t k = 1; k <= active_.size(); ++k)
  {
    int32_t const j = active_.variable(k);
    double const l = problem_.ridgeOf(j);
    if (k <= b.size()) correlations_[j] -= l * b[k].coefficient;
    W.a[j] += l * W.w[k];
  }
}

void Lars::recordActiveFit(int32_t m)
{
  if (!keepLeastSquares_) return;
  if (ridge_ > 0. && problem_.uniformRidge())
    leastSquares_.recordHatTrace(qr_.thinQr(), m, X_.nbRow(), problem_.ridgeFactor());
  else if (ridge_ > 0.)
  {
    hatRows_.clear();
    hatFactors_.clear();
    for (int32_t k = 1; k <= m; ++k)
    {
      int32_t const j = active_.variable(k);
      hatRows_.push_back(ridgeRow_[static_cast<size_t>(j)]);
      hatFactors_.push_back(problem_.ridgeFactorOf(j));
    }
    leastSquares_.recordHatTrace(qr_.thinQr(), m, hatRows_, hatFactors_);
  }
  else leastSquares_.record(qr_, m, problem_.response());
}

double Lars::reportedRss() const
{
  double rss = 0.;
  if (ridge_ == 0.) rss = residualSquares();
  else if (!problem_.uniformRidge() && path_.lastStep().coefficients().size() == 0)
    rss = residualSquares();
  else if (!problem_.uniformRidge())
  {
    // the estimate's coefficients are f_j·b_j, f_j = 1 + λ₂·pf_j: its
    // residual is r − Xₐ((f − 1)∘b)
    CoefficientList const& b = path_.lastStep().coefficients();
    rssColumns_.clear();
    rssCoef_.resize(b.size());
    for (int32_t k = 1; k <= b.size(); ++k)
    {
      rssColumns_.pushBack(b[k].index);
      rssCoef_[k] = (problem_.ridgeFactorOf(b[k].index) - 1.) * b[k].coefficient;
    }
    if (rssFit_.size() != residual_.size()) rssFit_.resize(residual_.size());
    X_.combineColumns(rssColumns_, rssCoef_, rssFit_);
    for (int32_t i = 1; i <= residual_.size(); ++i)
    {
      double const d = residual_[i] - rssFit_[i];
      rss += d * d;
    }
  }
  else
  {
    // the estimate is f·b with f = 1 + λ₂ (data units): its residual is
    // y − f·Xb = f·r − (f − 1)·y
    double const f = problem_.ridgeFactor();
    double const* r = residual_.data();
    double const* y = problem_.response().data();
    for (int32_t i = 0; i < residual_.size(); ++i)
    {
      double const d = f * r[i] - (f - 1.) * y[i];
      rss += d * d;
    }
  }
  return (rss + outsideRss_) * scaleY_ * scaleY_;
}

bool Lars::correlationsAtRoundingLevel() const
{
  // Column by column: the rounding of x_jᵀr is of order ulp·|x_j|·|y|
  // (|x_j| of the raw column, which the centring rounds), whatever the
  // scales of the other columns; a response constant up to rounding has
  // correlations of that order after centring.
  for (int32_t j = 1; j <= p_; ++j)
    if (!active_.isSetAside(j) && reach(correlations_[j]) > smallCorrelationFactor * rawColNorm_[j] * rawNormY_)
      return false;
  return true;
}

double Lars::maxAbsCorrelation(double largestFree) const
{
  // Over the variables the path may use: a column set aside as a near copy
  // or a combination of active ones may have a larger correlation (x1 + x3
  // has twice theirs), which is not the common value of the active set.
  // Those are the free ones and the few active ones.
  double m = largestFree;
  for (int32_t k = 1; k <= active_.size(); ++k)
  {
    double const c = reach(correlations_[active_.variable(k)]);
    if (c > m) m = c;
  }
  return m;
}

double Lars::maxAbsCorrelation() const
{
  unsigned char const* isFree = active_.freeFlags();
  double const* corr = correlations_.data();
  double m = 0.;
  for (int32_t i = 0; i < p_; ++i)
    if (isFree[i])
    {
      double const c = reach(corr[i]);
      if (c > m) m = c;
    }
  return maxAbsCorrelation(m);
}

Lars::FreeMaxima Lars::freeMaxima() const
{
  // Each free |c_k| sets the level less its own rounding, of order
  // ulp·|x_k|·|r| (see selectCandidates).
  FreeMaxima out;
  out.slope = tieFloor * residualNorm();
  unsigned char const* isFree = active_.freeFlags();
  double const* corr = correlations_.data();
  double const* norm = centredColNorm_.data();
  double const slope = out.slope;
  double M = 0., level = 0.;
  auto visitInto = [&](int32_t i, double& largest, double& lowered) {
    if (!isFree[i]) return;
    double const c = reach(corr[i]);
    largest = std::max(largest, c);
    lowered = std::max(lowered, c - slope * norm[i]);
  };
  auto visit = [&](int32_t i) { visitInto(i, M, level); };
  // (the columns left out of the last step's screen are held at 0)
  if (scansScreenRuns())
  {
    // maxima of runs, each exact: their maximum is the same whatever the runs
    int32_t const nbRun = screenRuns();
    runMaxima_.assign(static_cast<size_t>(nbRun), FreeMaxima());
    ThreadPool::forParts(X_.threadPool(), scanWork * screen_.size(), nbRun, 1, [&](int32_t firstRun, int32_t lastRun) {
      for (int32_t k = firstRun; k < lastRun; ++k)
      {
        double runM = 0., runLevel = 0.;
        for (int32_t q = screenRuns_[static_cast<size_t>(k)] + 1; q <= screenRuns_[static_cast<size_t>(k) + 1]; ++q)
          visitInto(screen_[q] - 1, runM, runLevel);
        runMaxima_[static_cast<size_t>(k)].largest = runM;
        runMaxima_[static_cast<size_t>(k)].level = runLevel;
      }
    });
    for (FreeMaxima const& run : runMaxima_)
    {
      M = std::max(M, run.largest);
      level = std::max(level, run.level);
    }
  }
  else if (screened_)
    for (int32_t q = 1; q <= screen_.size(); ++q) visit(screen_[q] - 1);
  else
    for (int32_t i = 0; i < p_; ++i) visit(i);
  out.largest = M;
  out.level = level;
  return out;
}

void Lars::selectCandidates(double levelRounding, FreeMaxima const& free, List1D<int32_t>& candidates) const
{
  // Relative to the largest free correlation, not to Cmax: the variable that
  // caught up with the active ones may sit a few units of rounding below
  // them, at any scale of the data. The rounding of x_jᵀr is of order
  // ulp·|x_j|·|r|, far above ulp·λ late in a path: exact ties (copies of a
  // column, up to sign and scale) must be seen as such whatever rounding the
  // products of a sparse or a dense design made. Each free |c_k| sets the
  // level less its own rounding: a column whose rounding exceeds the level
  // (scales 1e20 times the active ones') is tied whatever its correlation,
  // but its noise sets no level.
  candidates.clear();
  double const slope = free.slope;
  double const M = free.largest;
  double level = free.level;
  if (!(M > 0.)) return;
  // Every correlation within its rounding of 0: the largest one leads.
  if (!(level > 0.)) level = M;
  double const floor = level - std::max(eps_, tieFloor) * level;
  // Nor may a variable enter far below the active set's common value (read
  // from its smallest column, `levelRounding` the rounding of the updates
  // c − γa from the size of the step's start level): when the only free
  // correlations above it are such noise, a column far below would be let
  // in, and the level read from it. "Far" is beyond the rounding allowance
  // of the correlations' terms, |x_j|·(|r| + Σ|b_i|·|x_i|).
  double common = 0., refNorm = 0., allowance = 0.;
  if (!active_.empty())
  {
    common = commonCorrelation(0., refNorm) - levelRounding - std::max(eps_, tieFloor) * level;
    allowance = slope + separationAllowance * roundingSize();
  }
  unsigned char const* isFree = active_.freeFlags();
  double const* corr = correlations_.data();
  double const* norm = centredColNorm_.data();
  auto isCandidate = [&](int32_t i) {
    if (!isFree[i]) return false;
    double const c = reach(corr[i]);
    return c >= floor - slope * norm[i] && c >= common - allowance * (norm[i] + refNorm);
  };
  auto visit = [&](int32_t i) {
    if (isCandidate(i)) candidates.pushBack(i + 1);
  };
  // (a column held at 0 is below the floor, which is positive)
  if (scansScreenRuns())
  {
    // each run's candidates apart, then in the order of the runs
    int32_t const nbRun = screenRuns();
    runLists_.resize(static_cast<size_t>(screen_.size()));
    runCounts_.resize(static_cast<size_t>(nbRun));
    ThreadPool::forParts(X_.threadPool(), scanWork * screen_.size(), nbRun, 1, [&](int32_t firstRun, int32_t lastRun) {
      for (int32_t k = firstRun; k < lastRun; ++k)
      {
        int32_t const start = screenRuns_[static_cast<size_t>(k)];
        int32_t nb = 0;
        for (int32_t q = start + 1; q <= screenRuns_[static_cast<size_t>(k) + 1]; ++q)
        {
          int32_t const i = screen_[q] - 1;
          if (isCandidate(i)) runLists_[static_cast<size_t>(start + nb++)] = i + 1;
        }
        runCounts_[static_cast<size_t>(k)] = nb;
      }
    });
    for (int32_t k = 0; k < nbRun; ++k)
      for (int32_t t = 0; t < runCounts_[static_cast<size_t>(k)]; ++t)
        candidates.pushBack(runLists_[static_cast<size_t>(screenRuns_[static_cast<size_t>(k)] + t)]);
  }
  else if (screened_)
    for (int32_t q = 1; q <= screen_.size(); ++q) visit(screen_[q] - 1);
  else
    for (int32_t i = 0; i < p_; ++i) visit(i);
}

double Lars::roundingSize() const
{
  // |r| + Σ|b_i|·|x_i| over the active columns (augmented with √λ₂·e for
  // the elastic net): the size of the numbers whose differences the
  // correlations are.
  double size = residualNorm();
  CoefficientList const& b = path_.lastStep().coefficients();
  for (int32_t k = 1; k <= b.size(); ++k) size += std::fabs(b[k].coefficient) * roundingNorm_[b[k].index];
  return size;
}

void Lars::enterCandidates(Work& W)
{
  W.entered.clear();
  W.takenOut.clear();
  W.setAside.clear();
  // Each entrant is recorded as a step of its own, so a group may not take
  // the run past its step bound (least angle regression and the lasso cut
  // the group after its sign check, see advance).
  int32_t const stepRoom = rule_ == LarsRule::Stagewise ? std::max(maxSteps_, 1) - step_
                                                         : std::numeric_limits<int32_t>::max();
  // Nor past the bound on the nonzero coefficients.
  int32_t const nonZeroRoom = this->nonZeroRoom();
  for (int32_t c = 1; c <= W.candidates.size(); ++c)
  {
    if (active_.size() >= maxActive() || W.entered.size() >= stepRoom || W.entered.size() >= nonZeroRoom) break;
    addVariable(W.candidates[c], W);
  }
}

void Lars::addVariable(int32_t j, Work& W, int32_t sign)
{
  X_.copyColumn(j, W.column);
  if (ridge_ > 0.)
  {
    // the augmented column [x_j; √λ₂·e] on a row of its own
    qr_.appendRow();
    int32_t const rows = X_.nbRow();
    augmented_.resize(qr_.nbRow());
    std::copy(W.column.data(), W.column.data() + rows, augmented_.data());
    std::fill(augmented_.data() + rows, augmented_.data() + qr_.nbRow(), 0.);
    augmented_[qr_.nbRow()] = std::sqrt(problem_.ridgeOf(j));
    if (!ridgeRow_.empty()) ridgeRow_[static_cast<size_t>(j)] = qr_.nbRow();
    qr_.pushBackCol(augmented_);
  }
  else qr_.pushBackCol(W.column, j);
  int32_t const k = qr_.nbCol();

  // Messages of a step carry the number of the step being made.
  if (tracing()) *out_ << "Step " << (step_ + 1) << " : Variable " << j << " added" << std::endl;

  double const diag = std::fabs(qr_.entryOfR(std::min(k, qr_.nbRow()), k));
  if (isDependent(j, diag))
  {
    qr_.popBackCols(1);
    if (tracing()) *out_ << "Step " << (step_ + 1) << " : Variable " << j << " dropped (colinearity)" << std::endl;
    // A column in the span of the active ones up to rounding may be needed
    // again once one of them has left.
    setAside(j);
    W.setAside.pushBack(j);
    return;
  }
  qr_.keepLastCol();
  active_.enter(j, sign != 0 ? sign : correlations_[j] > 0. ? 1 : -1);
  // (the scan's choice: an entrant comes last in the order of entry)
  if (reference_ == 0 || centredColNorm_[j] < centredColNorm_[reference_]) reference_ = j;
  W.entered.pushBack(j);
}

void Lars::setAside(int32_t j)
{
  // Once the path has fitted all it can (the active columns span every
  // column, the correlations left are rounding), every free column ties with
  // the noise and is tried in turn: which ones, and which are then found in
  // the span, depends on how the products rounded (a sparse design's Gram
  // factor or a dense design's thin QR), not on the data. A column whose
  // correlation lies within separationAllowance of its rounding scale
  // |x_j|·(|r| + Σ|b_i|·|x_i|) cannot be told from one with none: it is set
  // aside for the rest of the run, but not reported as set aside (see
  // settleSetAside).
  if (std::fabs(correlations_[j]) > separationAllowance * roundingSize() * centredColNorm_[j]) active_.setAside(j);
  else active_.setAsideAtRounding(j);
}

bool Lars::isDependent(int32_t j, double diag) const
{
  // diag is the column's distance to the active span, computed to within
  // rounding of its raw norm (centring rounds at that scale). Beyond that, a
  // column closer than √ulp of its own norm to the span cannot be told from
  // a combination of the active ones in double precision: the direction
  // would depend on differences of order ulp/distance of the correlations,
  // as large as the rounding of the correlations themselves.
  return diag < std::max(eps_, colinearityFloor) * rawColNorm_[j] || diag < separationFloor * centredColNorm_[j];
}

double Lars::distanceToActiveSpan(int32_t j)
{
  if (active_.size() >= qr_.nbRow()) return 0.;
  // Once, at the end of a run or at its least-squares stop: a column of its own.
  Vector column(X_.nbRow());
  X_.copyColumn(j, column);
  qr_.pushBackCol(column, j);
  double const diag = std::fabs(qr_.entryOfR(qr_.nbCol(), qr_.nbCol()));
  qr_.popBackCols(1);
  return diag;
}

bool Lars::inActiveSpan(int32_t j) { return isDependent(j, distanceToActiveSpan(j)); }

bool Lars::fullSpan()
{
  // (With a ridge penalty the factor is of the augmented columns: a column
  // set aside there is judged as it was at its entry.)
  if (ridge_ > 0.) return true;
  // The active set is as large as it can be: its fit is the least-squares
  // fit of every column unless a column set aside as too close to the span
  // for double precision still lies measurably outside it (the path could
  // not resolve that direction).
  for (int32_t j = 1; j <= p_; ++j)
    if (active_.isSetAside(j) && !(distanceToActiveSpan(j) < std::max(eps_, colinearityFloor) * rawColNorm_[j]))
      return false;
  return true;
}

void Lars::settleSetAside()
{
  if (ridge_ > 0.) return;
  // Which columns are set aside at the end should not depend on when the
  // rounding of the path let them go: a column ever found in the active
  // span, on a correlation above rounding, is reported when it lies in the
  // final span, and only then.
  for (int32_t j = 1; j <= p_; ++j)
  {
    if (active_.isActive(j) || (!active_.isSetAside(j) && !active_.wasSetAside(j))) continue;
    if (active_.wasSetAside(j) && inActiveSpan(j)) active_.setAside(j);
    else active_.reconsider(j);
  }
}

void Lars::removeActiveAt(int32_t pos)
{
  qr_.eraseCol(pos);
  // The others keep their order: the first of the smallest norm stays so
  // unless it is the one leaving.
  if (active_.leave(pos) == reference_) reference_ = scanReferenceVariable();
}

void Lars::computeDirection(Vector& s, Vector& z, Vector& forward) const
{
  // s = (D RᵀR D)⁻¹ 1 = D R⁻¹ R⁻ᵀ σ: one forward substitution with Rᵀ (only
  // its new entries are computed; forward = R⁻ᵀσ is kept) and one back
  // substitution with R.
  int32_t const m = active_.size();
  List1D<int32_t> const& signs = active_.signs();
  s.resize(m);
  z.resize(m);
  forward.resize(m);
  for (int32_t t = 1; t <= m; ++t) s[t] = signs[t];
  qr_.solveTransposed(s.data(), z.data());
  for (int32_t t = 1; t <= m; ++t) forward[t] = z[t];
  qr_.solve(z.data());
  for (int32_t t = 1; t <= m; ++t) s[t] = signs[t] * z[t];
}

void Lars::computeEquiangular(Work& W) const
{
  // 1ᵀ(DGD)⁻¹1 = σᵀ(RᵀR)⁻¹σ = |R⁻ᵀσ|²: a sum of squares. The sum of the
  // entries of s is the same number, but for near copies active with
  // opposite signs those entries are of order 1/distance² and cancel.
  computeDirection(W.s, W.z, W.forward);
  int32_t const m = active_.size();
  W.A = 1. / std::sqrt(W.forward.dot(W.forward));
  W.w.resize(m);
  for (int32_t k = 1; k <= m; ++k) W.w[k] = active_.sign(k) * W.s[k] * W.A;
}

void Lars::computeEquiangularVector(Work& W)
{
  // u = Xₐw = Q·R·A·R⁻¹R⁻ᵀσ = A·Q·(R⁻ᵀσ): a combination of orthonormal
  // columns with coefficients of norm 1/A, where Xₐw would add columns
  // times coefficients of order 1/distance that cancel (near copies).
  if (active_.empty())
  {
    W.u.fill(0.);
    return;
  }
  if (ridge_ > 0. || qr_.onGram())
  {
    // the factor is of the augmented design (its first rows are Xₐ's), or
    // of the Gram matrix (no Q; well conditioned, see ActiveFactor)
    X_.combineColumns(active_.variables(), W.w, W.u);
    return;
  }
  if (W.u.size() != X_.nbRow()) W.u.resize(X_.nbRow());
  qr_.combine(W.forward.data(), W.u.data());
  W.u.scale(W.A);
}

void Lars::checkEntrantSigns(Work& W)
{
  // Exact ties can let a group of entrants in whose joint direction moves one
  // of them against the sign of its correlation, which the lasso forbids.
  // Such an entrant is taken out again (it stays inactive, not set aside) and
  // the direction is recomputed, keeping at least one entrant. A variable of
  // the group set aside as colinear was judged against a set that included
  // the one taken out, so it is tried again against the smaller set.
  int32_t rounds = 2 * (W.candidates.size() + 1);
  while (!W.entered.empty() && (W.entered.size() > 1 || !W.setAside.empty()) && rounds-- > 0)
  {
    int32_t const m = active_.size();
    int32_t const first = m - W.entered.size() + 1;
    int32_t worst = 0;
    for (int32_t k = m; k >= first; --k)
    {
      double const move = active_.sign(k) * W.w[k];
      if (move <= 0. && (worst == 0 || move < active_.sign(worst) * W.w[worst])) worst = k;
    }
    if (worst == 0) return;
    int32_t const j = active_.variable(worst);
    removeActiveAt(worst);
    W.entered.erase(worst - first + 1);
    W.takenOut.pushBack(j);
    List1D<int32_t> retry = W.setAside;
    W.setAside.clear();
    for (int32_t r = 1; r <= retry.size(); ++r)
    {
      // A column set aside for good as nearly colinear stays aside.
      if (active_.isSetAsideForGood(retry[r])) continue;
      active_.reconsider(retry[r]);
      if (active_.size() < maxActive()) addVariable(retry[r], W);
      else setAside(retry[r]);
    }
    computeEquiangular(W);
  }
}

void Lars::keepInCone(Work& W)
{
  // Lawson and Hanson's active-set method for the non-negative least
  // squares min ½qᵀMq − 1ᵀq, q ≥ 0, M = D·GₐD: its solution is the
  // equiangular direction of the largest subset of the active variables
  // whose weights all move their coefficients the way of their correlations.
  // From the previous direction q (feasible; 0 for the entrants), move
  // towards the unconstrained s until a weight reaches 0, stop that variable,
  // and solve again, until every weight of s is positive.
  int32_t m = active_.size();
  Vector& q = W.cone;
  if (q.size() < m)
  {
    int32_t const old = q.size();
    q.pushBack(m - old);
    for (int32_t k = old + 1; k <= m; ++k) q[k] = 0.;
  }
  for (int32_t rounds = m + 1; rounds > 0 && m > 0; --rounds)
  {
    double alpha = 1.;
    int32_t worst = 0;
    for (int32_t k = 1; k <= m; ++k)
    {
      if (W.s[k] > 0.) continue;
      double const t = q[k] > 0. ? q[k] / (q[k] - W.s[k]) : 0.;
      if (worst == 0 || t < alpha) { alpha = t; worst = k; }
    }
    if (worst == 0) break;
    for (int32_t k = 1; k <= m; ++k) q[k] += alpha * (W.s[k] - q[k]);
    q[worst] = 0.;
    // Every weight that has reached 0 stops, the last position first: an
    // entrant of this step leaves again, a variable that was moving stops.
    for (int32_t k = m; k >= 1; --k)
    {
      if (q[k] > 0.) continue;
      int32_t const j = active_.variable(k);
      removeActiveAt(k);
      for (int32_t t = k; t < m; ++t) q[t] = q[t + 1];
      q.resize(--m);
      bool entrant = false;
      for (int32_t e = 1; e <= W.entered.size() && !entrant; ++e)
        if (W.entered[e] == j) { W.entered.erase(e); entrant = true; }
      if (!entrant) W.frozen.pushBack(j);
      W.outOfCone.pushBack(j);
      // Judged already: its root at γ = 0 is not a catch-up.
      W.takenOut.pushBack(j);
    }
    computeEquiangular(W);
  }
  // The weights found are the feasible point of a later round.
  q = W.s;
}

int32_t Lars::frozenToResume(Work const& W) const
{
  // Along u the correlation of a stopped variable changes by −σ_j·a_j per
  // unit step, the active ones' by −A: it must not shrink more slowly.
  for (int32_t k = 1; k <= W.outOfCone.size(); ++k)
  {
    int32_t const j = W.outOfCone[k];
    if (active_.isActive(j) || active_.isSetAside(j)) continue;
    double const sigma = correlations_[j] > 0. ? 1. : -1.;
    if (sigma * W.a[j] < W.A - growthMargin * W.A) return j;
  }
  return 0;
}

void Lars::recordStagewise(Work& W)
{
  // The coefficients themselves are the record: a stopped variable keeps
  // its coefficient, so steps are not updates by position. Each list holds
  // the variables in order of first entry, so that two consecutive steps
  // share positions and an entrant comes last. A stopped variable is
  // recorded as a step of length 0 that drops it, each entrant but the last
  // as a step of length 0 that adds it.
  auto list = [this]() {
    CoefficientList out;
    for (int32_t q = 1; q <= entryOrder_.size(); ++q)
      out.pushBack(Coefficient{entryOrder_[q], beta_[entryOrder_[q]]});
    return out;
  };
  auto firstEntry = [this](int32_t j) {
    for (int32_t q = 1; q <= entryOrder_.size(); ++q)
      if (entryOrder_[q] == j) return;
    entryOrder_.pushBack(j);
  };
  double const rssBefore = rss_.back();
  double const penaltyBefore = W.Cmax * scaleX_ * scaleY_;
  for (int32_t f = 1; f <= W.frozen.size(); ++f)
  {
    path_.append(list(), Transition{0, W.frozen[f]});
    rss_.push_back(rssBefore);
    penalty_.push_back(penaltyBefore);
    ++step_;
  }
  for (int32_t e = 1; e < W.entered.size(); ++e)
  {
    firstEntry(W.entered[e]);
    path_.append(list(), Transition{W.entered[e], 0});
    rss_.push_back(rssBefore);
    penalty_.push_back(penaltyBefore);
    ++step_;
  }
  int32_t const addIdx = W.entered.empty() ? 0 : W.entered.back();
  if (addIdx != 0) firstEntry(addIdx);
  for (int32_t k = 1; k <= active_.size(); ++k) beta_[active_.variable(k)] += W.gamma * W.w[k];
  path_.append(list(), Transition{addIdx, 0});
  ++step_;
  residual_.axpy(-W.gamma, W.u);
  residualMoved();
  rss_.push_back((residual_.dot(residual_) + outsideRss_) * scaleY_ * scaleY_);
  penalty_.push_back(std::max(0., W.Cmax - W.gamma * W.A) * scaleX_ * scaleY_);
  if (W.penaltyReached) penalty_.back() = penaltyStop_ * scaleX_ * scaleY_;
}

bool Lars::isJudged(int32_t j, Work const& W) const
{
  for (int32_t k = 1; k <= W.justDropped.size(); ++k)
    if (W.justDropped[k] == j) return true;
  for (int32_t k = 1; k <= W.takenOut.size(); ++k)
    if (W.takenOut[k] == j) return true;
  return false;
}

Lars::ScanState Lars::scanStart(Work const& W) const { return ScanState{W.Cmax / W.A, 0, 0, 0, 0.}; }

template <class Index>
void Lars::scanRoots(Work const& W, Index const& index, int32_t first, int32_t last, ScanState& s) const
{
  double const A = W.A, Cmax = W.Cmax, tieBase = W.tieBase, tieSlope = W.tieSlope;
  double const margin = growthMargin * A;
  double const none = std::numeric_limits<double>::infinity();
  // (0-based pointers: entry j − 1 is variable j)
  unsigned char const* isFree = active_.freeFlags();
  double const* corr = correlations_.data();
  double const* a = W.a.data();
  double const* norm = centredColNorm_.data();
  bool const positive = positive_;
  // s: the shortest root so far (g), the variable whose root it is and the
  // sign it meets the level with, and the tied variable that would outgrow
  // the active ones fastest. Each variable's two roots are computed whole,
  // without a branch on its data (both quotients, the invalid ones set to
  // ∞): its candidate is the shorter, its own-sign root on equal values, and
  // it replaces g only when shorter. So the first root of the shortest
  // length wins, in the order of the variables, own sign first, and a scan
  // cut into parts gives the same root as a scan whole.
  for (int32_t q = first; q < last; ++q)
  {
    int32_t const i = index(q);
    // With non-negative coefficients the sign is + and only a positive
    // correlation can catch up.
    double const cj = corr[i];
    double const c = positive ? cj : std::fabs(cj);
    bool const plus = positive || cj > 0.;
    double const rate = plus ? a[i] : -a[i];
    bool const free = isFree[i] != 0;
    bool const tied = c >= tieBase - tieSlope * norm[i];
    if (free & tied)
    {
      // Tied: |c_j| within its rounding of the common value. Along the
      // direction, d|c_j|/dγ = −σ_j·a_j against −A for the active ones: a
      // tied variable with σ_j·a_j < A would exceed them at once. That is
      // the sign of its coefficient's direction were it active (with d_j
      // its distance to the active span, w_j ∝ (A − σ_j·a_j)/d_j²): it
      // enters moving the right way. The variable that has just left is
      // known to move inwards (its coefficient's direction pointed through
      // zero), and an entrant taken out of its group was judged already:
      // neither is taken up again on a difference of rates that may be
      // rounding. (With |u| = 1 the rounding of a_j is of order ulp·|x_j|;
      // a difference far beyond it says that the drop was rounding, as
      // between columns of scales 1e30 apart.) One that does not outgrow
      // them: its root of its own sign is the tie itself, a ratio of two
      // rounding errors when the rates are close (near copies). Only the
      // other side can stop the step.
      int32_t const j = i + 1;
      double const excess = A - rate;
      if (excess > margin && excess > s.forcedExcess
          && (!isJudged(j, W) || excess > std::max(margin, rateFloor * norm[i])))
      {
        s.forced = j;
        s.forcedExcess = excess;
      }
    }
    // |c_j| − γ·rate meets the common value Cmax − γA on the side of its
    // own sign, or meets −(Cmax − γA) on the other side (a root that is
    // not a positive number, or with a zero difference of rates, is none).
    double const own = (Cmax - c) / (A - rate), other = (c + Cmax) / (rate + A);
    bool const ownRoot = free & !tied & (A != rate) & (own > 0.);
    bool const otherRoot = free & !positive & (A != -rate) & (other > 0.);
    double const t1 = ownRoot ? own : none;
    bool const otherFirst = otherRoot & (other < t1);
    double const t = otherFirst ? other : t1;
    if (t < s.g)
    {
      s.g = t;
      s.first = i + 1;
      s.firstSign = otherFirst != plus ? 1 : -1;
    }
  }
}

void Lars::mergeScanParts(ScanState& s) const
{
  for (ScanState const& part : scanParts_)
  {
    if (part.g < s.g)
    {
      s.g = part.g;
      s.first = part.first;
      s.firstSign = part.firstSign;
    }
    if (part.forced != 0 && part.forcedExcess > s.forcedExcess)
    {
      s.forced = part.forced;
      s.forcedExcess = part.forcedExcess;
    }
  }
}

double Lars::computeGamma(Work const& W, int32_t& forced, int32_t& forcedSign) const
{
  double const A = W.A, Cmax = W.Cmax;
  forced = 0;
  forcedSign = 0;
  // The step is the shortest root and the forced entrant the largest excess,
  // each the first in the order of the variables on equal values: so parts
  // of the scan done apart, each from g = Cmax/A, and taken in order (a
  // value replacing only a smaller or larger one) give the one-by-one
  // scan's result, however the variables are cut into parts. With threads
  // the parts are fixed runs of variables, the same for any number of
  // threads.
  auto scan = [&](auto index, int32_t count) {
    ScanState s = scanStart(W);
    // (the screen of a dense design in the runs of its reading, each on
    // the thread that read it; otherwise fixed runs of scanPart entries)
    bool const runs = screened_ && scansScreenRuns();
    int32_t const nbPart = runs ? screenRuns() : (count + scanPart - 1) / scanPart;
    ThreadPool* const pool = X_.threadPool();
    if (pool == nullptr || nbPart < 2 || scanWork * count < ThreadPool::minParallelWork)
    {
      scanRoots(W, index, 0, count, s);
      return s;
    }
    scanParts_.assign(static_cast<size_t>(nbPart), s);
    ThreadPool::forParts(pool, scanWork * count, nbPart, 1, [&](int32_t firstPart, int32_t lastPart) {
      for (int32_t k = firstPart; k < lastPart; ++k)
      {
        size_t const u = static_cast<size_t>(k);
        if (runs) scanRoots(W, index, screenRuns_[u], screenRuns_[u + 1], scanParts_[u]);
        else scanRoots(W, index, k * scanPart, std::min(count, (k + 1) * scanPart), scanParts_[u]);
      }
    });
    mergeScanParts(s);
    return s;
  };
  // (the columns left out of the screen are held at 0: none is tied, no
  // root of theirs is below Cmax/A; with W.scanned the parts were scanned
  // by the threads that read them, see readScreen; a pass over the
  // inactive columns lists them all, in order)
  ScanState found = scanStart(W);
  if (W.scanned) mergeScanParts(found);
  else if (screened_) found = scan([&](int32_t q) { return screen_[q + 1] - 1; }, screen_.size());
  else if (W.passListed) found = scan([&](int32_t q) { return W.passColumns[q + 1] - 1; }, W.passColumns.size());
  else found = scan([](int32_t i) { return i; }, p_);
  double const g = found.g;
  int32_t const first = found.first, firstSign = found.firstSign;
  forced = found.forced;
  // A root so close that the level cannot be told from its start (a column
  // whose correlation grows 1e20 times faster than the active ones', as a
  // large column just dropped on a rounding of its coefficient), or that of
  // a variable whose own-sign distance to the level is within the rounding
  // of its correlation, ulp·|x_j|·|y| (r = y − Σγ_k·u_k carries the rounding
  // of y however small it becomes; an exact tie late in a path, read a few
  // such units off the level): a step of that length would record nothing
  // or fit rounding. The variable enters now, with the sign it meets the
  // level with, unless it was taken out of this step's group already.
  bool const close = first != 0 && firstSign == (positive_ || correlations_[first] > 0. ? 1 : -1)
                     && Cmax - reach(correlations_[first]) <= tieFloor * W.responseNorm * centredColNorm_[first];
  if (forced == 0 && first != 0 && (g * A <= tieFloor * Cmax || close))
  {
    bool takenOut = false;
    for (int32_t k = 1; k <= W.takenOut.size(); ++k) takenOut = takenOut || W.takenOut[k] == first;
    if (!takenOut)
    {
      forced = first;
      forcedSign = firstSign;
    }
  }
  return g;
}

double Lars::computeGammaDrop(Work& W) const
{
  CoefficientList const& coefs = path_.lastStep().coefficients();
  double result = std::numeric_limits<double>::max();
  W.dropPos = 0;
  W.dropRoots.resize(coefs.size());
  for (int32_t i = 1; i <= coefs.size(); ++i)
  {
    double const t = W.w[i] == 0. ? 0. : -coefs[i].coefficient / W.w[i];
    W.dropRoots[i] = t;
    if (t > 0. && t < result)
    {
      result = t;
      W.dropPos = i;
    }
  }
  return result;
}

void Lars::record(Work& W)
{
  // Every entrant but the last is recorded as a step of length 0 (its
  // coefficient starts at 0), so that each step's list keeps the positions of
  // the active set and each transition has at most one entering variable.
  double const rssBefore = rss_.back();
  // the entrants are the last columns of the factor, in their order of entry
  int32_t const nbBefore = active_.size() - W.entered.size();
  for (int32_t e = 1; e < W.entered.size(); ++e)
  {
    path_.updateAdd(0., W.w, W.entered[e]);
    recordActiveFit(nbBefore + e);
    rss_.push_back(rssBefore);
    penalty_.push_back(W.Cmax * scaleX_ * scaleY_);
    ++step_;
  }
  bool const added = !W.entered.empty();
  int32_t const addIdx = added ? W.entered.back() : 0;
  if (W.isAddStep)
  {
    if (added) path_.updateAdd(W.gamma, W.w, addIdx);
    else path_.update(W.gamma, W.w);
  }
  else
  {
    int32_t const dropIdx = active_.variable(W.dropPos);
    if (added) path_.updateAddDrop(W.gamma, W.w, addIdx, dropIdx, W.dropPos);
    else path_.updateDrop(W.gamma, W.w, dropIdx, W.dropPos);
  }
  ++step_;
  residual_.axpy(-W.gamma, W.u);
  residualMoved();
  rss_.push_back(reportedRss());
  // The level at the end, Cmax − γA, cancels when it falls far below Cmax
  // (a first column 1e30 times larger than the next). Every free |c_j| is
  // at most that level and the one that caught up equals it: the largest
  // of the free columns smaller than the one Cmax is read from gives it
  // without the cancellation.
  double lambda = std::max(0., W.Cmax - W.gamma * W.A);
  if (W.isAddStep && lambda < cancelled * W.Cmax)
  {
    double caught = 0.;
    for (int32_t j = 1; j <= p_; ++j)
      if (active_.isFree(j) && centredColNorm_[j] < W.refNorm)
        caught = std::max(caught, reach(correlations_[j] - W.gamma * W.a[j]));
    lambda = std::max(lambda, caught);
  }
  penalty_.push_back(lambda * scaleX_ * scaleY_);
  // A step cut at the penalty stop ends there, not at its rounding.
  if (W.penaltyReached) penalty_.back() = penaltyStop_ * scaleX_ * scaleY_;
}

void Lars::dropVariable(int32_t pos, Work& W)
{
  int32_t const v = active_.variable(pos);
  // The variable number is written as a double (six significant digits).
  if (tracing()) *out_ << "Step " << (step_ + 1) << " : Variable " << static_cast<double>(v) << " dropped" << std::endl;
  W.justDropped.pushBack(v);
  removeActiveAt(pos);
  // A variable set aside lies in the span of the active columns of its time.
  // Once one of them has left, that no longer holds: let it be considered
  // again (the colinearity test is repeated if it is selected), provided its
  // correlation lies within the envelope of the active ones. One beyond it
  // (a combination such as x1 + x3 of two active columns has the sum of
  // their correlations) stays aside: the path stays a lasso path of the
  // columns it uses.
  double const lambda = std::max(0., W.Cmax - W.gamma * W.A);
  double const envelope = lambda + std::max(eps_, tieFloor) * W.Cmax;
  for (int32_t j = 1; j <= p_; ++j)
    if (active_.isSetAside(j) && std::fabs(correlations_[j]) <= envelope) active_.reconsider(j);
}

namespace
{
/** Between two steps whose lists share their positions, the second possibly
 *  longer (the stagewise record): every coefficient the share r of the way
 *  from the first step's value (0 beyond its list) to the second's. */
void interpolateAligned(PathStep const& a, PathStep const& b, double r, CoefficientList& out)
{
  CoefficientList const& A = a.coefficients();
  CoefficientList const& B = b.coefficients();
  out.resize(B.size());
  for (int32_t q = 1; q <= B.size(); ++q)
  {
    double const u = q <= A.size() ? A[q].coefficient : 0.;
    out[q] = Coefficient{B[q].index, (B[q].coefficient - u) * r + u};
  }
}
} // namespace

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
  double const r = (target - steps[k - 1].l1norm()) / (steps[k].l1norm() - steps[k - 1].l1norm());
  if (rule_ == LarsRule::Stagewise) interpolateAligned(steps[k - 1], steps[k], r, out);
  else steps[k - 1].interpolate(steps[k], path_.evolution()[k - 1], target, out);
}

void Lars::coefficientsAtPenalty(double lambda, CoefficientList& out) const
{
  out.clear();
  std::vector<PathStep> const& steps = path_.steps();
  size_t const S = steps.size();
  if (!(lambda < penalty_[0])) return;
  // The first breakpoint at or below lambda; zero-length steps (equal
  // penalties) are passed over, so the bracket has a positive length.
  size_t k = 1;
  while (k < S && penalty_[k] > lambda) ++k;
  if (k == S) { out = steps[S - 1].coefficients(); return; }
  double const r = (penalty_[k - 1] - lambda) / (penalty_[k - 1] - penalty_[k]);
  if (rule_ == LarsRule::Stagewise) interpolateAligned(steps[k - 1], steps[k], r, out);
  else steps[k - 1].interpolateShare(steps[k], path_.evolution()[k - 1], r, out);
}

void Lars::predict(DataColumns const& rows, double fraction, Vector& yPred) const
{
  CoefficientList coefs;
  coefficientsAt(fraction, coefs);
  problem_.predict(rows, coefs, yPred);
}

} // namespace Tolvar
