#ifndef TOLVAR_LARS_H
#define TOLVAR_LARS_H

#include <vector>

#include "../linalg/Design.h"
#include "../linalg/List1D.h"
#include "../linalg/Matrix.h"
#include "../linalg/ThinQr.h"
#include "../linalg/Vector.h"
#include "../path/Path.h"
#include "ActiveSet.h"
#include "RunControl.h"
#include "StopReason.h"

namespace Tolvar
{

/** Least angle regression with the lasso modification.
 *
 *  Fits y ≈ mu + (X − column means)·beta and records, step by step, the
 *  sparse coefficient vector beta in a Path. Both the response and the
 *  columns are centred (not scaled); the "correlations" are the inner
 *  products c = Xᵀ(y − X beta) of the centred data.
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
    /** `control` says where messages go (null: nowhere, not even the two
     *  early-end messages) and how to check for an interrupt between steps. */
    Lars(Matrix const& X, Vector const& y, int32_t maxSteps, double eps, bool verbose,
         RunControl const& control = RunControl());
    /** The same, taking over the design's storage instead of copying it. */
    Lars(Matrix&& X, Vector const& y, int32_t maxSteps, double eps, bool verbose,
         RunControl const& control = RunControl());
    /** The same on a design built by the caller (dense or sparse, raw means and norms). */
    Lars(Design&& X, Vector const& y, int32_t maxSteps, double eps, bool verbose,
         RunControl const& control = RunControl());
    /** maxSteps = 3·min(n, p), eps = 2^-52, no trace. */
    Lars(Matrix const& X, Vector const& y);

    void run();
    /** Fitted values of the rows of X at `fraction` of the final L1 norm
     *  (0: the intercept; 1 or more: the last step; in between, linear
     *  interpolation in the L1 norm between the bracketing steps). */
    void predict(Matrix const& X, double fraction, Vector& yPred) const;
    /** The coefficient list at `fraction` of the final L1 norm, as used by predict. */
    void coefficientsAt(double fraction, CoefficientList& out) const;

    int32_t nbStep() const { return step_; }
    double mu() const { return mu_; }
    Path const& path() const { return path_; }
    std::vector<bool> const& toIgnore() const { return active_.toIgnore(); }
    Vector const& meanX() const { return meanX_; }
    /** The current correlations Xᵀ(y − X beta) of the centred data. */
    Vector correlations() const;
    int32_t nbActive() const { return active_.size(); }
    int32_t maxSteps() const { return maxSteps_; }
    double eps() const { return eps_; }
    StopReason stopReason() const { return stop_; }
    /** Residual sum of squares and penalty level (the common |correlation|
     *  of the active variables) after each step, step 0 included. */
    std::vector<double> const& rss() const { return rss_; }
    std::vector<double> const& penalty() const { return penalty_; }

  private:
    /** Working data of a run, allocated once. The first group is carried
     *  from one step to the next; the rest belongs to the current step. */
    struct Work
    {
      bool isAddStep = true;         // the previous step did not end with a drop
      int32_t justDropped = 0;       // the variable that left at the end of the previous step

      double Cmax = 0., A = 0., gamma = 0.;
      int32_t dropPos = 0;           // position of the leaving variable, 0 when none
      List1D<int32_t> candidates;    // variables selected to enter in this step
      List1D<int32_t> entered;       // those that did enter, in order
      List1D<int32_t> takenOut;      // entrants taken out again for a wrong-signed direction
      List1D<int32_t> setAside;      // candidates of this step found colinear
      Vector s, w, u, a, z;
      Vector column;                 // the entering column, centred
    };

    /** Replaces a tall design and the response by their p-row compression. */
    void compressRows();
    void initialize(Design&& X);
    /** Why the run must end before the next step (None: take it). Sets Cmax
     *  and the candidates of the step. */
    StopReason whyStop(bool first, Work& W);
    /** One step after its stop tests: entering, direction, length, record.
     *  False when the step would raise the RSS: nothing is recorded. */
    bool advance(Work& W);
    bool lowersRss(Work const& W) const;
    double commonCorrelation(double Cmax) const;
    double maxAbsCorrelation() const;
    bool correlationsAtRoundingLevel() const;
    /** The path from the solver's units back to the data's. */
    void toDataUnits();
    void selectCandidates(List1D<int32_t>& candidates) const;
    void enterCandidates(Work& W);
    void addVariable(int32_t j, Work& W);
    void removeActiveAt(int32_t pos);
    void computeDirection(Vector& s, Vector& z) const;
    /** s, then A and w, from the current factor. */
    void computeEquiangular(Work& W) const;
    void checkEntrantSigns(Work& W);
    double computeGamma(Work const& W) const;
    double computeGammaDrop(Vector const& w, int32_t& dropPos) const;
    /** Appends the step(s) of W to the path, with their RSS and penalty. */
    void record(Work& W);
    void dropVariable(Work& W);
    int32_t maxActive() const;
    void writeStopMessage() const;
    bool tracing() const { return verbose_ && out_ != nullptr; }

    int32_t n_;
    int32_t p_;
    int32_t maxSteps_;
    Design X_;
    Vector y_;
    Vector meanX_;
    Path path_;
    ActiveSet active_;
    int32_t step_;
    double mu_;
    double eps_;
    bool verbose_;
    std::ostream* out_;
    RunControl control_;
    // Thin QR of the active columns: O(rows · active) memory, not rows².
    ThinQr qr_;
    Vector correlations_;
    Vector residual_;
    // The solver works on x / scaleX_ and y / scaleY_, powers of two that
    // bring the largest column and the response to norms near 1, so that
    // no product of the run over- or underflows whatever the data's units.
    double scaleX_;
    double scaleY_;
    // Squared norm of the part of y outside the span of a compressed tall design.
    double outsideRss_;
    StopReason stop_;
    std::vector<double> rss_;
    std::vector<double> penalty_;
    // Scale references of the stop and colinearity tests, from the raw data.
    Vector rawColNorm_;
    Vector centredColNorm_;
    double rawNormY_;
    double C0_;
};

} // namespace Tolvar

#endif
