#ifndef TOLVAR_CVLARS_H
#define TOLVAR_CVLARS_H

#include <memory>
#include <vector>

#include "../linalg/Matrix.h"
#include "../linalg/Vector.h"
#include "../problem/ProblemBuilder.h"
#include "../solver/LarsOptions.h"
#include "FoldFactors.h"

namespace Tolvar
{

/** How a cross-validation's grid reads a fold's path: at fractions of its
 *  final L1 norm, or at penalty levels on the scale of the whole data's
 *  path (a fold of n_k of the n rows reads its own path at λ·n_k/n, or at
 *  λ·√(n_k/n) on normalized columns, the level at which its penalty weighs
 *  as much per observation; every fold's path is stopped at the smallest
 *  level of the grid). */
enum class CvGrid { Fraction, Penalty };

/** K-fold cross-validation of a path over a grid. Every fold is the problem
 *  of the other folds' rows, built by the builder with its settings (weights,
 *  normalization of the training rows, ...) and fitted with the options:
 *  whatever the builder and the options say reaches every fold. For every
 *  point of the grid, cv() is the mean over the folds of the test mean
 *  squared error (weighted by the observation weights when there are some),
 *  and cvError() its standard error (sample variance over the folds with
 *  divisor K − 1, divided by K).
 *
 *  Tall dense data are reduced once, fold by fold (FoldFactors): each
 *  training problem is then built from the merged factors of the other
 *  folds and each test error is a quadratic form in the fold's own factor.
 *
 *  The interrupt check of the options' control is only ever called on the
 *  thread that calls run(): between folds and, through the fold solver,
 *  between its steps when the folds run one after the other; every few
 *  milliseconds while it waits for the workers when they run concurrently.
 *  The fold solvers write nothing. */
class Cvlars
{
  public:
    /** Balanced random folds drawn with the C library generator seeded from
     *  the calendar time (two objects made within the same second share them). */
    Cvlars(ProblemBuilder const& builder, int32_t nbFold, std::vector<double> const& fraction,
           LarsOptions const& options, CvGrid kind = CvGrid::Fraction);
    /** Given folds: `partition`[i − 1] in 0..K − 1 is the fold of row i of the
     *  builder, every fold non-empty (the caller checks). Nothing is drawn. */
    Cvlars(ProblemBuilder const& builder, std::vector<int32_t> const& partition, int32_t nbFold,
           std::vector<double> const& fraction, LarsOptions const& options, CvGrid kind = CvGrid::Fraction);

    /** Folds known by their factors alone (rows reduced elsewhere, such as
     *  row blocks read one by one): fold k has foldSize[k] rows. */
    Cvlars(std::shared_ptr<FoldFactors const> factors, std::vector<int32_t> const& foldSize,
           std::vector<double> const& fraction, LarsOptions const& options, CvGrid kind = CvGrid::Fraction,
           bool normalized = false);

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
    /** From the next run() or runFold() on, keeps every row's prediction by
     *  the path fitted without its fold, so that callers can measure the
     *  error their own way. */
    void keepPredictions();
    /** Row i of the builder, fraction v: the held-out prediction (n × grid;
     *  rows of folds not fitted are 0; empty unless kept). */
    Matrix const& predictions() const { return predictions_; }
    std::vector<int32_t> const& partition() const { return partition_; }
    /** The folds' summaries, when the folds were reduced so (tall data). */
    std::shared_ptr<FoldFactors const> const& foldFactors() const { return factors_; }
    std::vector<int32_t> const& foldSize() const { return foldSize_; }

  private:
    void makePartition();
    /** Fits fold k (0-based) on the other folds and fills its column of foldErrors_. */
    void fitFold(int32_t k, LarsOptions const& options);
    /** The folds on `nbWorker` threads; see run(). */
    void runConcurrently(int32_t nbWorker);
    /** The folds' factors, once, when FoldFactors applies. */
    void prepareFactors();
    /** fitFold from the folds' factors. */
    void fitFoldFromFactors(int32_t k, LarsOptions const& options);

    ProblemBuilder builder_;
    std::vector<int32_t> partition_;
    std::vector<int32_t> foldSize_;
    std::vector<double> fraction_;
    Matrix foldErrors_;
    Matrix predictions_;
    bool keepPredictions_ = false;
    Vector cv_;
    Vector cvError_;
    int32_t nbFold_;
    int32_t n_;
    LarsOptions options_;
    std::shared_ptr<FoldFactors const> factors_;
    CvGrid kind_;
    bool normalized_ = false;  // the columns divided by their norms (penalty levels' scale)
};

} // namespace Tolvar

#endif
