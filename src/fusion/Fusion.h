#ifndef TOLVAR_FUSION_H
#define TOLVAR_FUSION_H

#include <vector>

#include "../linalg/Matrix.h"
#include "../linalg/Vector.h"
#include "../path/Path.h"
#include "../solver/RunControl.h"
#include "../solver/StopReason.h"

namespace Tolvar
{

/** Lasso path with the penalty |β_1| + Σ |β_i − β_(i−1)| on ordered variables.
 *
 *  Column i of the design is replaced by the sum of columns i..p, so that
 *  X·β = X'·θ with θ_1 = β_1 and θ_i = β_i − β_(i−1): an ordinary lasso on θ
 *  is the fused penalty on β. The path is kept in the θ coordinates
 *  (variable i is the increment at position i); β_j = θ_1 + ... + θ_j. */
class Fusion
{
  public:
    Fusion(Matrix const& X, Vector const& y, int32_t maxSteps, double eps, bool verbose,
           RunControl const& control = RunControl());
    /** maxSteps = 3·min(n, p), eps = 2^-52, no trace. */
    Fusion(Matrix const& X, Vector const& y);

    void run();

    int32_t nbStep() const { return step_; }
    double mu() const { return mu_; }
    Path const& path() const { return path_; }
    std::vector<bool> const& toIgnore() const { return toIgnore_; }
    StopReason stopReason() const { return stop_; }
    std::vector<double> const& rss() const { return rss_; }
    std::vector<double> const& penalty() const { return penalty_; }
    /** Column i ← sum of columns i..p, in place: the design of the increments. */
    static void reverseCumulativeSums(Matrix& X);
    /** The transformed design the solver sees. */
    Matrix const& design() const { return X_; }

  private:
    Matrix X_;
    Vector y_;
    int32_t maxSteps_;
    double eps_;
    bool verbose_;
    int32_t step_;
    double mu_;
    std::vector<bool> toIgnore_;
    Path path_;
    RunControl control_;
    StopReason stop_;
    std::vector<double> rss_;
    std::vector<double> penalty_;
};

} // namespace Tolvar

#endif
