#ifndef TOLVAR_FUSION_H
#define TOLVAR_FUSION_H

#include <vector>

#include "../path/Path.h"
#include "../problem/ProblemBuilder.h"
#include "../solver/LarsOptions.h"
#include "../solver/StopReason.h"

namespace Tolvar
{

/** Lasso path with the penalty |β_1| + Σ |β_i − β_(i−1)| on ordered variables.
 *
 *  The problem is that of the builder's data with the fused transform:
 *  column i of the design is replaced by the sum of columns i..p, so that
 *  X·β = X'·θ with θ_1 = β_1 and θ_i = β_i − β_(i−1), and an ordinary lasso
 *  on θ is the fused penalty on β. The path is kept in the θ coordinates
 *  (variable i is the increment at position i); β_j = θ_1 + ... + θ_j. */
class Fusion
{
  public:
    Fusion(ProblemBuilder const& builder, LarsOptions const& options);

    void run();

    int32_t nbStep() const { return step_; }
    double mu() const { return mu_; }
    Path const& path() const { return path_; }
    std::vector<bool> const& setAside() const { return setAside_; }
    StopReason stopReason() const { return stop_; }
    std::vector<double> const& rss() const { return rss_; }
    std::vector<double> const& penalty() const { return penalty_; }

  private:
    ProblemBuilder builder_;
    LarsOptions options_;
    int32_t step_;
    double mu_;
    std::vector<bool> setAside_;
    Path path_;
    StopReason stop_;
    std::vector<double> rss_;
    std::vector<double> penalty_;
};

} // namespace Tolvar

#endif
