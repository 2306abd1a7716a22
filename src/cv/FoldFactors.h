#ifndef TOLVAR_FOLDFACTORS_H
#define TOLVAR_FOLDFACTORS_H

#include <cstdint>
#include <vector>

#include "../linalg/CentredGram.h"
#include "../linalg/TriangularFactor.h"
#include "../problem/ProblemBuilder.h"
#include "../solver/RunControl.h"

namespace Tolvar
{

/** The folds of a cross-validation of tall data, each reduced once.
 *
 *  One pass over the rows (in place) reduces every fold's rows to its own
 *  summary (RowReduction by groups). The training data of fold k is the
 *  merge of the other folds' summaries (prefix and suffix merges: 3K of
 *  them, whatever K), and its test error at any coefficients is a
 *  quadratic form in fold k's own summary: no row is read twice, and none
 *  is copied. The summaries are the Gram matrices where every training
 *  set's conditioning allows the Gram route, and otherwise the factors of
 *  a second pass by the QR route (CentredGram::factor decides).
 *
 *  The columns of each training set are chosen as the builder would for
 *  those rows (its fixed choice, or normalized on the training rows), and
 *  its test fold is read in the same columns. */
class FoldFactors
{
  public:
    /** `partition`[i] in 0..K − 1 is the fold of row i of the builder. */
    FoldFactors(ProblemBuilder const& builder, std::vector<int32_t> const& partition, int32_t nbFold,
                RunControl const& control);
    /** From the Gram matrix forms of the folds' rows (of every column of the
     *  data): complete() is false when the Gram route refuses a training
     *  set, whose rows must then be reduced by the QR route. With `rows`
     *  (each fold's number of rows, those of weight 0 included), each
     *  training set's weights are rescaled to sum to its rows, as weights
     *  given with rows in memory are; `intercept` false: summaries of the
     *  rows as they are, fitted without intercept. */
    FoldFactors(std::vector<CentredGram> const& folds, ColumnChooser const& chooser,
                std::vector<double> const& rows = {}, bool intercept = true);
    /** From the factors of the folds' rows (of every column of the data). */
    FoldFactors(std::vector<TriangularFactor> const& folds, ColumnChooser const& chooser,
                std::vector<double> const& rows = {}, bool intercept = true);

    bool complete() const { return complete_; }

    /** Whether the folds `partition` (of the builder's rows) are reduced
     *  so: dense data, not fused, every training set with more rows of
     *  positive weight than the path can use. Any model of the builder
     *  (weights, penalty factors, no intercept) is a function of the folds'
     *  summaries: weights enter the reduction, penalty factors the choice
     *  of the summaries' columns, and without intercept the rows are
     *  reduced as they are. */
    static bool applies(ProblemBuilder const& builder, std::vector<int32_t> const& partition, int32_t nbFold);

    int32_t nbFold() const { return static_cast<int32_t>(train_.size()); }
    /** The factor of fold k's training rows in its fitted columns. */
    TriangularFactor const& training(int32_t k) const { return train_[static_cast<size_t>(k)]; }
    ColumnChoice const& choice(int32_t k) const { return choice_[static_cast<size_t>(k)]; }
    /** Σ w_i (y_i − a − x_iᵀβ)² over fold k's rows, β on its fitted columns
     *  in the summaries' order: the unpenalized ones, then the penalized
     *  ones (ColumnChooser::fittedColumns). */
    double testResidualSquares(int32_t k, double intercept, Vector const& beta) const;
    /** Σ w_i over fold k's rows (their number without weights). */
    double testWeight(int32_t k) const { return testWeight_[static_cast<size_t>(k)]; }
    bool hasIntercept() const { return intercept_; }
    /** True when the Gram route gave the summaries. */
    bool usedGram() const { return usedGram_; }
    /** The factor of all the rows (every fold's merged) in the columns
     *  `chooser` picks for them, for the path of the whole data without a
     *  pass of its own; false when its Gram matrix may not stand for them
     *  (the rows must then be reduced again). */
    bool wholeFactor(ColumnChooser const& chooser, TriangularFactor& factor, ColumnChoice& choice) const;

  private:
    void fromGrams(std::vector<CentredGram> const& folds, ColumnChooser const& chooser, std::vector<double> const& rows);
    void fromFactors(std::vector<TriangularFactor> const& folds, ColumnChooser const& chooser,
                     std::vector<double> const& rows);

    std::vector<TriangularFactor> train_;
    std::vector<ColumnChoice> choice_;
    std::vector<CentredGram> testGram_;
    std::vector<TriangularFactor> testFactor_;
    std::vector<double> testWeight_;
    // every fold merged in fold order (the summaries' kind that was used)
    CentredGram wholeGram_;
    TriangularFactor wholeFactor_;
    bool usedGram_ = false;
    bool complete_ = false;
    bool intercept_ = true;
};

} // namespace Tolvar

#endif
