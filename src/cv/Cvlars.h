#ifndef TOLVAR_CVLARS_H
#define TOLVAR_CVLARS_H

#include <vector>

#include "../linalg/Matrix.h"
#include "../linalg/Vector.h"
#include "../solver/RunControl.h"

namespace Tolvar
{

/** K-fold cross-validation of the lasso path over fractions of the final L1
 *  norm. For every fraction of the grid, cv() is the mean over the folds of
 *  the test mean squared error of the path fitted on the other folds, and
 *  cvError() its standard error (sample variance over the folds with divisor
 *  K − 1, divided by K).
 *
 *  The design and response are referenced, not copied: they must outlive the
 *  object. */
class Cvlars
{
  public:
    /** Balanced random folds drawn with the C library generator seeded from
     *  the calendar time (two objects made within the same second share them). */
    Cvlars(Matrix const& X, Vector const& y, int32_t nbFold, std::vector<double> const& fraction,
           int32_t maxSteps, double eps, RunControl const& control = RunControl());
    /** As above with the grid 0, 0.01, ..., 1. */
    Cvlars(Matrix const& X, Vector const& y, int32_t nbFold, int32_t maxSteps, double eps,
           RunControl const& control = RunControl());
    /** Given folds: `partition`[i − 1] in 0..K − 1 is the fold of individual i,
     *  every fold non-empty (the caller checks). Nothing is drawn. */
    Cvlars(Matrix const& X, Vector const& y, std::vector<int32_t> const& partition, int32_t nbFold,
           std::vector<double> const& fraction, int32_t maxSteps, double eps,
           RunControl const& control = RunControl());

    void run();
    /** Fits fold k (0..K − 1) alone: column k + 1 of foldErrors(). */
    void runFold(int32_t k);

    Vector const& cv() const { return cv_; }
    Vector const& cvError() const { return cvError_; }
    /** Mean squared test error of every fraction (rows) and fold (columns). */
    Matrix const& foldErrors() const { return foldErrors_; }
    std::vector<int32_t> const& partition() const { return partition_; }
    std::vector<int32_t> const& foldSize() const { return foldSize_; }

  private:
    void makePartition();
    static std::vector<double> defaultGrid();

    Matrix const* X_;
    Vector const* y_;
    std::vector<int32_t> partition_;
    std::vector<int32_t> foldSize_;
    std::vector<double> fraction_;
    Matrix foldErrors_;
    Vector cv_;
    Vector cvError_;
    int32_t nbFold_;
    int32_t n_;
    int32_t p_;
    int32_t maxSteps_;
    double eps_;
    RunControl control_;
};

} // namespace Tolvar

#endif
