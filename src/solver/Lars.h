#ifndef TOLVAR_LARS_H
#define TOLVAR_LARS_H

#include <vector>

#include "../linalg/List1D.h"
#include "../linalg/Matrix.h"
#include "../linalg/Qr.h"
#include "../linalg/Vector.h"
#include "../path/Path.h"
#include "RunControl.h"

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
    /** `quiet` also silences the two early-end messages, which are written
     *  otherwise whatever `verbose` says (the cross-validation's fold solvers
     *  write nothing). `control`'s interrupt check is called before every step. */
    Lars(Matrix const& X, Vector const& y, int32_t maxSteps, double eps, bool verbose, bool quiet = false,
         RunControl const& control = RunControl());
    /** Writes the early-end messages, with `control`. */
    Lars(Matrix const& X, Vector const& y, int32_t maxSteps, double eps, bool verbose, RunControl const& control)
      : Lars(X, y, maxSteps, eps, verbose, false, control) {}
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
    std::vector<bool> const& toIgnore() const { return toIgnore_; }
    Vector const& meanX() const { return meanX_; }
    Vector const& correlations() const { return correlations_; }
    int32_t nbActive() const { return nbActive_; }
    int32_t maxSteps() const { return maxSteps_; }
    double eps() const { return eps_; }

  private:
    /** Working data of one run, allocated once for the whole run. */
    struct RunLocals
    {
      List1D<int32_t> signs;         // σ of the active variables, by position
      List1D<int32_t> candidates;    // variables selected to enter in this step
      List1D<int32_t> entered;       // those that did enter, in order
      List1D<int32_t> takenOut;      // entrants taken out again for a wrong-signed direction
      List1D<int32_t> setAside;      // candidates of this step found colinear
      bool isAddStep = true;
      double Cmax = 0., A = 0., gamma = 0.;
      int32_t dropPos = 0;
      int32_t justDropped = 0;       // the variable that left at the end of the previous step
      Vector s, w, u, a, z;
    };

    void initialize();
    bool firstStep(RunLocals& L);
    bool mainStep(RunLocals& L);
    /** The part of a step after its stop tests: entering, direction, length, record. */
    void advance(RunLocals& L);
    double maxAbsCorrelation() const;
    void selectCandidates(List1D<int32_t>& candidates) const;
    void enterCandidates(RunLocals& L);
    void addVariable(int32_t j, RunLocals& L);
    void removeActiveAt(int32_t pos, RunLocals& L);
    void computeDirection(Vector& s, List1D<int32_t> const& signs, Vector& z) const;
    /** s, then A and w, from the current factor. */
    void computeEquiangular(RunLocals& L) const;
    void checkEntrantSigns(RunLocals& L);
    double computeGamma(double A, Vector const& a, double Cmax, RunLocals const& L) const;
    double computeGammaDrop(Vector const& w, int32_t& dropPos) const;
    void updatePath(RunLocals& L);
    void dropVariable(int32_t dropPos, RunLocals& L);
    void releaseIgnored();
    int32_t maxActive() const;
    void stopMessage(char const* text, bool lineEnd);

    int32_t n_;
    int32_t p_;
    int32_t maxSteps_;
    Matrix X_;
    Vector y_;
    Vector meanX_;
    Path path_;
    std::vector<bool> isActive_;
    std::vector<bool> toIgnore_;
    int32_t nbActive_;
    int32_t nbIgnored_;
    List1D<double> activeVariables_;
    int32_t step_;
    double mu_;
    double eps_;
    bool verbose_;
    bool quiet_;
    Qr qr_;
    Matrix activeX_;
    Vector correlations_;
    // Scale references of the stop and colinearity tests, from the raw data.
    Vector rawColNorm_;
    double rawNormX_;
    double rawNormY_;
    double C0_;
    bool qrBuilt_;
    RunControl control_;
};

} // namespace Tolvar

#endif
