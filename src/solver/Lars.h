#ifndef TOLVAR_LARS_H
#define TOLVAR_LARS_H

#include <cmath>
#include <vector>

#include "../linalg/Design.h"
#include "../linalg/List1D.h"
#include "../linalg/Matrix.h"
#include "../linalg/Vector.h"
#include "../path/Path.h"
#include "../problem/Problem.h"
#include "ActiveFactor.h"
#include "ActiveLeastSquares.h"
#include "ActiveSet.h"
#include "LarsOptions.h"
#include "RunControl.h"
#include "StopReason.h"

namespace Tolvar
{

/** Least angle regression with the lasso modification.
 *
 *  Fits a Problem (centred columns and response, in the solver's units)
 *  and records, step by step, the sparse coefficient vector beta in a Path,
 *  in the units of the problem's fitted columns. The "correlations" are the
 *  inner products c = Xᵀ(y − X beta) of the centred data, not normalised
 *  correlation coefficients.
 *
 *  At every step the active set holds the variables whose |c_j| equals the
 *  current maximum C. With G = XₐᵀXₐ = RᵀR for the active columns and signs σ,
 *  the equiangular direction is w = A·(DGD)⁻¹1 scaled by σ, with
 *  A = (1ᵀ(DGD)⁻¹1)^(-1/2), so that u = Xₐw has Xₐᵀu = A·σ: every active
 *  correlation shrinks at the same rate A. The step length is the smallest
 *  positive γ at which an inactive |c_j − γ a_j| (a = Xᵀu) catches up with
 *  C − γA, or at which an active coefficient crosses zero (it then leaves).
 *
 *  One object serves one fit: construct, run() once, read the accessors. */
class Lars
{
  public:
    /** The problem is read, never changed, and must outlive the solver.
     *  `options.control` says where messages go (null: nowhere, not even the
     *  two early-end messages) and how to check for an interrupt between
     *  steps. */
    Lars(Problem const& problem, LarsOptions const& options);

    void run();
    /** Fitted values of `rows` (in the units of the problem's fitted
     *  columns, as Problem::fittedRows makes them) at `fraction` of the final
     *  L1 norm (0: the intercept; 1 or more: the last step; in between,
     *  linear interpolation in the L1 norm between the bracketing steps). */
    void predict(DataColumns const& rows, double fraction, Vector& yPred) const;
    /** The coefficient list at `fraction` of the final L1 norm, as used by predict. */
    void coefficientsAt(double fraction, CoefficientList& out) const;
    /** The coefficient list where the penalty level is `lambda` (data units):
     *  between two breakpoints the coefficients are linear in the penalty;
     *  above the first level the empty model, below the last the last step. */
    void coefficientsAtPenalty(double lambda, CoefficientList& out) const;

    int32_t nbStep() const { return step_; }
    double mu() const { return problem_.mu(); }
    Path const& path() const { return path_; }
    /** Per variable (variable j at position j − 1): whether it was set aside. */
    std::vector<bool> const& setAside() const { return active_.setAsideFlags(); }
    int32_t nbActive() const { return active_.size(); }
    StopReason stopReason() const { return stop_; }
    /** Residual sum of squares and penalty level (the common |correlation|
     *  of the active variables) after each step, step 0 included. */
    std::vector<double> const& rss() const { return rss_; }
    std::vector<double> const& penalty() const { return penalty_; }
    /** With options.leastSquares: the least-squares coefficients on the
     *  active set of every step, in the units of the path (with a ridge
     *  penalty, the trace of the hat matrix of every step instead). */
    ActiveLeastSquares const& leastSquares() const { return leastSquares_; }
    /** Whether the active columns are still factored through their Gram
     *  matrix (a sparse design's route, see ActiveFactor). */
    bool onGramRoute() const { return qr_.onGram(); }
    /** How many times a column was left unread by a step (see screening_). */
    int64_t nbLeftOut() const { return leftOut_; }

  private:
    /** Working data of a run, allocated once. The first group is carried
     *  from one step to the next; the rest belongs to the current step. */
    struct Work
    {
      bool isAddStep = true;         // the previous step did not end with a drop
      bool penaltyReached = false;   // the previous step was cut at the penalty stop
      List1D<int32_t> justDropped;   // the variables that left at the end of the previous step

      double Cmax = 0., A = 0., gamma = 0.;
      double residualNorm = 0.;      // |r| at the start of the step
      double responseNorm = 0.;      // |y|, of whose size the residual's rounding is
      double refNorm = 0.;           // norm of the column Cmax is read from
      double tieBase = 0., tieSlope = 0.;  // |c_j| ≥ tieBase − tieSlope·|x_j|: tied with Cmax
      int32_t dropPos = 0;           // position of the leaving variable, 0 when none
      List1D<int32_t> coLeavers;     // other variables whose coefficients reach 0 with it
      List1D<int32_t> candidates;    // variables selected to enter in this step
      List1D<int32_t> entered;       // those that did enter, in order
      List1D<int32_t> takenOut;      // entrants taken out again for a wrong-signed direction
      List1D<int32_t> setAside;      // candidates of this step found colinear
      bool cutByBound = false;   // tied variables left out for the step bound or the bound on nonzero coefficients: the step has length 0
      List1D<int32_t> frozen;        // stagewise: active variables the cone cannot use, stopped
      List1D<int32_t> outOfCone;     // stagewise: those and the entrants the cone cannot use
      double uNorm = 0.;             // |u| as computed (1 up to rounding)
      bool scanned = false;          // the step-length scan of round 0 was made with its products (scanParts_)
      bool passListed = false;       // the round's pass read passColumns only (every free column among them)
      double screenLevel = 0.;       // the level the screen of the step was judged at
      double screenReach = 0.;       // the step length the columns it leaves out are safe for
      Vector s, w, u, a, z, forward;  // forward = R⁻ᵀσ
      Vector cone;                   // stagewise: the feasible weights q of the cone's least squares
      Vector dropRoots;              // the lasso: where each active coefficient reaches 0 (computeGammaDrop)
      Vector column;                 // the entering column, centred
      List1D<int32_t> passColumns;   // the columns whose products a step reads
    };

    /** Why the run must end before the next step (None: take it). Sets Cmax
     *  and the candidates of the step. */
    StopReason whyStop(bool first, Work& W);
    /** One step after its stop tests: entering, direction, length, record.
     *  False when the step would raise the RSS: nothing is recorded. */
    bool advance(Work& W);
    bool lowersRss(Work const& W) const;
    /** The residual sum of squares of the coefficients the path reports,
     *  in the data's units (with a ridge penalty, of the elastic-net
     *  estimate). */
    double reportedRss() const;
    /** With a ridge penalty: the correlations and a = X̃ᵀũ of the augmented
     *  design from those of the design, for the active variables. */
    void addRidgeTerms(Work& W);
    /** The active fit of the first m columns of the factor (least squares
     *  of the lasso, hat trace of the elastic net), when asked for. */
    void recordActiveFit(int32_t m);
    /** a = Xᵀu, and with `withResidual` the correlations c = Xᵀr (see the .cpp). */
    void readProducts(Work& W, bool withResidual);
    /** The active variable the common |c| is read from (0: none active):
     *  the first, in the order of entry, of the smallest centred norm. */
    int32_t referenceVariable() const { return reference_; }
    /** referenceVariable found again by a scan of the active set. */
    int32_t scanReferenceVariable() const;
    /** |r|, computed once for each value of the residual. */
    double residualNorm() const;
    /** |r|², the same way (the dot product of r with itself). */
    double residualSquares() const;
    /** The residual has changed: its norm and squares are to be computed. */
    void residualMoved()
    {
      residualNorm_ = -1.;
      residualSquares_ = -1.;
    }
    /** The common |c| of the active set, and the norm of the column it is read from. */
    double commonCorrelation(double Cmax, double& refNorm) const;
    /** The largest free |c_j| (their ordering reach) and the level they set
     *  less each one's rounding, slope·|x_j| (slope = tieFloor·|r|). */
    struct FreeMaxima
    {
      double largest = 0., level = 0., slope = 0.;
    };
    FreeMaxima freeMaxima() const;
    /** The largest |c_j| over the variables the path may use (free or
     *  active), from the largest free one. */
    double maxAbsCorrelation(double largestFree) const;
    double maxAbsCorrelation() const;
    bool correlationsAtRoundingLevel() const;
    /** The free variables tied with the largest free correlation and not
     *  far below the active set's level, whose reading is uncertain by
     *  `levelRounding`. */
    void selectCandidates(double levelRounding, FreeMaxima const& free, List1D<int32_t>& candidates) const;
    /** |r| + Σ|b_i|·|x_i| over the active columns: the scale of the rounding
     *  of a correlation, in units of its column's norm. */
    double roundingSize() const;
    void enterCandidates(Work& W);
    /** Enters j with `sign` (0: the sign of its correlation), or sets it aside. */
    void addVariable(int32_t j, Work& W, int32_t sign = 0);
    /** Sets j aside, found in the active span; reported at the end only
     *  when its correlation was above rounding (see settleSetAside). */
    void setAside(int32_t j);
    void removeActiveAt(int32_t pos);
    /** Whether a column at distance `diag` from the active span counts as in it. */
    bool isDependent(int32_t j, double diag) const;
    /** The distance of column j to the span of the active columns (the colinearity test, undone). */
    double distanceToActiveSpan(int32_t j);
    bool inActiveSpan(int32_t j);
    /** Whether the active columns span every column up to rounding. */
    bool fullSpan();
    /** The set-aside flags at the end: the columns ever set aside on a
     *  correlation above rounding that lie in the final span. */
    void settleSetAside();
    void computeDirection(Vector& s, Vector& z, Vector& forward) const;
    /** s, then A and w, from the current factor. */
    void computeEquiangular(Work& W) const;
    /** u = Xₐw from the orthonormal factor. */
    void computeEquiangularVector(Work& W);
    void checkEntrantSigns(Work& W);
    /** Stagewise: the direction kept in the cone of the signed active
     *  columns (every moving coefficient the way of its correlation); active
     *  variables it cannot use stop, entrants it cannot use leave again. */
    void keepInCone(Work& W);
    /** Stagewise: a variable the cone left out in this step (stopped, or an
     *  entrant taken out) whose correlation would outgrow the active ones
     *  along the direction (0: none). */
    int32_t frozenToResume(Work const& W) const;
    /** Stagewise: the step's records, from the coefficients themselves. */
    void recordStagewise(Work& W);
    /** A variable that has just left, or an entrant taken out of this step's group. */
    bool isJudged(int32_t j, Work const& W) const;
    /** The step length until a free variable catches up; `forced`: a free
     *  variable that would outgrow the active ones at once (0: none), to
     *  enter with `forcedSign` (0: the sign of its correlation). */
    double computeGamma(Work const& W, int32_t& forced, int32_t& forcedSign) const;
    /** The state of computeGamma's scan: the shortest root g so far, the
     *  variable whose root it is and the sign it meets the level with, the
     *  tied variable that would outgrow the active ones fastest. */
    struct ScanState
    {
      double g;
      int32_t first, firstSign, forced;
      double forcedExcess;
    };
    /** The run of variables one thread scans at a time (with threads), and
     *  the cost of scanning one in multiplications (for ThreadPool::forParts:
     *  a scan reads several arrays per variable, mostly from memory). */
    static constexpr int32_t scanPart = 2048;
    static constexpr double scanWork = 64.;
    /** The common level read afresh (Cmax, the column it is read from, |r|
     *  in round 0, and the tie allowances of the scans): the same values
     *  however often it is called before the step moves. */
    void readLevel(Work& W, int32_t round);
    /** The scan's start: g = Cmax/A, nothing found. */
    ScanState scanStart(Work const& W) const;
    /** computeGamma's scan of entries first..last − 1 of a list (`index`:
     *  the 0-based variable of an entry) into s. */
    template <class Index>
    void scanRoots(Work const& W, Index const& index, int32_t first, int32_t last, ScanState& s) const;
    /** The parts of a scan (scanParts_) taken in order into s. */
    void mergeScanParts(ScanState& s) const;
    /** The step length at which the first active coefficient reaches 0
     *  along w (W.dropPos: its position, 0 when none), and every active
     *  coefficient's root t_k = −b_k/w_k in W.dropRoots (0 where none). */
    double computeGammaDrop(Work& W) const;
    /** The products of a round of the step: c = Xᵀr (round 0) and a = Xᵀu,
     *  for every column (readProducts) or for the screen's. */
    void readRound(Work& W, int32_t round);
    /** Round 0: the columns whose correlation may reach the level within a
     *  step of about the previous one's length (see screening_). */
    void selectScreen(Work& W);
    /** selectScreen and the products and readings of the columns it keeps,
     *  for a dense design, in one pass of the threads over fixed runs of
     *  columns (each run judged, read and noted by one thread, and scanned
     *  for the step's length when there is one to find: W.scanned); false
     *  when no screen can be judged (the step reads every column). */
    bool readScreen(Work& W);
    /** The end of selectScreen and readScreen: the level and reach the
     *  screen was judged at (noted), whether it leaves any column out. */
    void settleScreen(Work& W, double level, double guess);
    /** The runs of columns of readScreen. */
    static constexpr int32_t readPart = 512;
    /** Whether the scans of a step over the screen (of a dense design) are
     *  shared by the threads in the runs of columns of readScreen, each
     *  run on the thread that read it (see screenRuns). */
    bool scansScreenRuns() const;
    /** The entries of the screen in runs of readPart columns: run k (from
     *  0) holds the entries screenRuns_[k] .. screenRuns_[k + 1] − 1 of
     *  the list (from 0); the number of runs. */
    int32_t screenRuns() const;
    /** Whether no step up to `reach` can bring |c_j| (j = i + 1) within the
     *  margin of the level: |c_j| ≤ readAt_j + |x_j|·(travel − travelAt_j)
     *  now, at most |x_j|·|u|·γ more after a step γ (|u| ≤ rate), while the
     *  level falls to Cmax − γA (top = Cmax − margin). */
    bool horizonBeyond(int32_t i, double top, double rate, double A, double reach) const
    {
      double const L = lipschitz_.data()[i];
      double const bound = readAt_.data()[i] + L * (travel_ - travelAt_.data()[i]);
      return top - bound > reach * (L * rate + A);
    }
    double screenMargin(double level) const;
    /** Whether column i stays in the screen (active, or not beyond the
     *  horizon); one left out is held at 0 in corr and a (its last reading
     *  bounds it). Few columns come or go from one step to the next: the
     *  others' entries, read by the threads of the step's products, are not
     *  written. No branch on the verdict itself: which columns are kept
     *  follows no order a branch predictor could learn. */
    bool judgeScreen(int32_t i, double top, double rate, double A, double reach, double* corr, double* a)
    {
      bool const beyond = horizonBeyond(i, top, rate, A, reach);
      bool const keep = active_.freeFlags()[i] == 0 || !beyond;
      unsigned char* inScreen = inScreen_.data();
      if (keep != (inScreen[i] != 0))
      {
        if (!keep)
        {
          corr[i] = 0.;
          a[i] = 0.;
        }
        inScreen[i] = keep;
      }
      return keep;
    }
    /** list ← the columns j = i + 1 (i < p) for which keep(i), in order:
     *  every i is passed to keep once (on the design's threads, in fixed
     *  runs of readPart columns, when it has some). */
    template <class Keep>
    void listColumns(Keep const& keep, List1D<int32_t>& list);
    /** Whether a step of length g leaves every column out of the screen
     *  below the level; if not, those that might not be are read and added
     *  (true: the screen changed, the step length must be found again). */
    bool widenScreen(Work& W, double g, int32_t round);
    /** widenScreen's columns of a dense design, judged at `top`, `rate` and
     *  `reach`, read and merged in the runs of readScreen. */
    bool widenDense(Work& W, double g, double top, double rate, double reach);
    /** The reading of c_j just made (at the residual of the step's start). */
    void noteReading(int32_t j);
    /** Appends the step(s) of W to the path, with their RSS and penalty. */
    void record(Work& W);
    /** The active variables other than the leaving one whose coefficients
     *  reach 0 at the same step length, to within its rounding. */
    void findCoLeavers(Work& W) const;
    /** The variable at `pos` leaves (the one of W.dropPos, or a co-leaver). */
    void dropVariable(int32_t pos, Work& W);
    int32_t maxActive() const;
    /** How many more variables may enter before the bound on nonzero coefficients. */
    int32_t nonZeroRoom() const;
    /** Whether j may enter in this step without more nonzero coefficients
     *  than the bound allows (`room`: nonZeroRoom() at the step's start). */
    bool mayAddNonZero(int32_t j, Work const& W, int32_t room) const;
    /** How far a correlation is from being the largest: |c|, or c itself
     *  when coefficients must be non-negative (a negative c never enters). */
    double reach(double c) const { return positive_ ? c : std::fabs(c); }
    void writeStopMessage() const;
    bool tracing() const { return verbose_ && out_ != nullptr; }

    Problem const& problem_;
    // What the steps read of the problem and the options, under short names.
    Design const& X_;
    int32_t n_;
    int32_t p_;
    int32_t maxSteps_;
    LarsRule rule_;
    bool positive_;
    int32_t maxNonZero_;
    double penaltyStop_;   // in the solver's units
    double eps_;
    bool verbose_;
    std::ostream* out_;
    RunControl control_;
    // Scale references of the stop and colinearity tests, from the raw data,
    // and the powers of two of the solver's units (see Problem).
    Vector const& rawColNorm_;
    Vector const& centredColNorm_;
    double rawNormY_;
    double scaleX_;
    double scaleY_;
    // Squared norm of the part of y outside the span of a compressed tall design.
    double outsideRss_;
    Path path_;
    ActiveSet active_;
    int32_t step_;
    // Factor of the active columns: a thin QR, O(rows · active) memory, not
    // rows²; for a sparse design the Cholesky factor of their Gram matrix.
    ActiveFactor qr_;
    Vector correlations_;
    Vector residual_;
    mutable double residualNorm_ = -1.;  // |r| (negative: to be computed)
    mutable double residualSquares_ = -1.;  // |r|², likewise
    int32_t reference_ = 0;               // see referenceVariable
    // Screening of the columns (sparse designs and dense ones with more
    // columns than rows, the lasso and least angle regression without a
    // ridge penalty). Along the path the residual moves
    // by γ·u with |u| = 1 each step, so |c_j| moves by at most |x_j|·γ
    // (Cauchy–Schwarz): a column read once at |c_j| well below the level
    // cannot reach it until the residual has travelled (level − |c_j|)/|x_j|
    // farther, less what the level itself falls. The columns that cannot
    // reach the level within the step are neither read nor scanned: their c_j
    // and a_j are held at 0, which no scan of the path takes for a value near
    // the level, and they are read again once their bound allows it. The
    // columns that are read are read as the full product reads them, so the
    // path is the same, to the bit, as without the screen.
    bool screening_ = false;
    bool screened_ = false;              // the step reads the screen's columns only
    double travel_ = 0.;                 // Σ γ·|u| so far, rounded up (and co-leavers' returns)
    double screenFixed_ = 0.;            // the part of the margin that does not scale with the level
    Vector readAt_;                      // |c_j| at its last reading, plus its rounding (∞: never read)
    Vector travelAt_;                    // travel_ at that reading
    Vector lipschitz_;                   // |x_j|, rounded up: the bound on |∂c_j/∂r|
    Vector readingSlack_;                // the rounding of a reading of c_j
    List1D<int32_t> screen_;             // the columns read, in increasing order
    List1D<int32_t> widened_;            // columns added to the screen in a round
    List1D<int32_t> merged_;             // work space of the merge (and of selectScreen with threads)
    std::vector<int32_t> screenCounts_;  // the columns each run of selectScreen kept
    std::vector<unsigned char> inScreen_;
    int64_t leftOut_ = 0;
    StopReason stop_;
    std::vector<double> rss_;
    std::vector<double> penalty_;
    // Stagewise: every coefficient in the solver's units (a variable that
    // stops keeps its coefficient), and the variables in order of first entry.
    Vector beta_;
    List1D<int32_t> entryOrder_;
    // The elastic net's ridge penalty in the solver's units (0: the lasso).
    // The factor is then that of the augmented active columns [x_j; √λ₂·e],
    // one row of the factor per entering variable; augmented_ holds one.
    double ridge_;
    Vector augmented_;
    // √(|x_j|² + λ₂): the norm of the (augmented) column j, in roundingSize.
    Vector roundingNorm_;
    // With ridge penalties of their own (penalty factors), the row of the
    // augmented factor of every variable that has entered, and the work
    // lists of the hat matrix's trace.
    std::vector<int32_t> ridgeRow_;
    std::vector<int32_t> hatRows_;
    std::vector<double> hatFactors_;
    // Work space of the estimate's residual with ridge penalties of their own.
    mutable std::vector<ScanState> scanParts_;  // computeGamma's parts, with threads
    mutable std::vector<int32_t> screenRuns_;   // see screenRuns
    mutable std::vector<FreeMaxima> runMaxima_;  // freeMaxima's runs, with threads
    mutable std::vector<int32_t> runLists_;      // selectCandidates' runs, with threads
    mutable std::vector<int32_t> runCounts_;
    mutable List1D<int32_t> rssColumns_;
    mutable Vector rssCoef_;
    mutable Vector rssFit_;
    bool keepLeastSquares_;
    ActiveLeastSquares leastSquares_;
};

} // namespace Tolvar

#endif
