#ifndef TOLVAR_CVLARS_H
#define TOLVAR_CVLARS_H

#include <vector>

#include "../linalg/Matrix.h"
#include "../linalg/SparseColumns.h"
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
 *  object. The interrupt check of `control` is only ever called on the
 *  thread that calls run(): between folds and, through the fold solver,
 *  between its steps when the folds run one after the other; every few
 *  milliseconds while it waits for the workers when they run concurrently.
 *  The fold solvers write nothing. */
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

    /** Given folds on a sparse design (compressed columns, referenced). */
    Cvlars(SparseColumns const& X, Vector const& y, std::vector<int32_t> const& partition, int32_t nbFold,
           std::vector<double> const& fraction, int32_t maxSteps, double eps,
           RunControl const& control = RunControl());

    /** Fits the K folds, concurrently on up to control.nbThread threads
     *  (each fold whole on one thread, the errors combined in fold order, so
     *  the results do not depend on the thread count). The interrupt check
     *  runs on the calling thread only; an exception of a fold solver ends
     *  the run and is raised here (the one of the first such fold). */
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
    /** Fits fold k (0-based) on the other folds and fills its column of foldErrors_. */
    void fitFold(int32_t k, RunControl const& control);
    void fitSparseFold(int32_t k, RunControl const& control);
    /** The folds on `nbWorker` threads; see run(). */
    void runConcurrently(int32_t nbWorker);
    static std::vector<double> defaultGrid();

    Matrix const* X_;
    SparseColumns const* sparse_ = nullptr;   // instead of X_ for a sparse design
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
