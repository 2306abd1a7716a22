/*
 * Reduces the folds of a cross-validation to compact summaries and derives from them every
 * training factor, every test error and the factor of all the rows. Building from rows first tries
 * Gram matrices and makes a second pass for triangular factors if any training set is refused.
 * Both kinds then follow the same path: leave-one-out merges, rescaled weights, a choice of
 * columns per training set, and the held-out summary put in those same columns. usedGram_ records
 * which kind is stored, and complete_ whether every fold got through; results are meaningful only
 * when it is true.
 */
#include "FoldFactors.h"

#include <algorithm>

#include "../linalg/RowReduction.h"

namespace Tolvar
{

namespace
{
/** For every k, the merge of all summaries but the k-th: prefixes P_k
 *  (summaries 0..k − 1) and suffixes S_k (k..K − 1), fold k's training set
 *  being P_k ⊕ S_(k+1). */
template <class Summary>
std::vector<Summary> leaveOneOut(std::vector<Summary> const& folds, int32_t nbCol)
{
  size_t const K = folds.size();
  // prefix[0] and suffix[K] stay empty summaries, so the first and last folds need no special
  // case.
  std::vector<Summary> prefix(K + 1, Summary(nbCol)), suffix(K + 1, Summary(nbCol));
  for (size_t k = 0; k < K; ++k)
  {
    prefix[k + 1] = prefix[k];
    prefix[k + 1].merge(folds[k]);
  }
  // Counts down from K − 1 to 0; testing before the decrement keeps the unsigned index from
  // wrapping.
  for (size_t k = K; k-- > 0;)
  {
    // Starts from the fold and adds the later ones, so the merge keeps the folds in order.
    suffix[k] = folds[k];
    suffix[k].merge(suffix[k + 1]);
  }
  std::vector<Summary> out;
  for (size_t k = 0; k < K; ++k)
  {
    // With 3 folds, the training set of fold 1 is prefix[1] (fold 0) merged with suffix[2] (fold
    // 2).
    out.push_back(prefix[k]);
    out.back().merge(suffix[k + 1]);
  }
  return out;
}

/** All folds merged in their order, the weights rescaled to sum to all the
 *  rows when rows are given. */
template <class Summary>
Summary mergeAll(std::vector<Summary> const& folds, std::vector<double> const& rows)
{
  // Reads the first fold's column count, so the list must not be empty; both callers return early
  // in that case.
  Summary all(folds.front().nbCol());
  for (Summary const& f : folds) all.merge(f);
  double total = 0.;
  for (double r : rows) total += r;
  // Weights that sum to 5 over 10 rows are multiplied by 2. A zero sum is left alone, as it cannot
  // be scaled to anything.
  if (!rows.empty() && all.weightSum() > 0.) all.scaleWeights(total / all.weightSum());
  return all;
}

/** Each training set's weights rescaled to sum to its number of rows
 *  (those of the other folds: rows[j] for fold j), when rows are given. */
template <class Summary>
void rescale(std::vector<Summary>& training, std::vector<double> const& rows)
{
  if (rows.empty()) return;
  double total = 0.;
  for (double r : rows) total += r;
  for (size_t k = 0; k < training.size(); ++k)
  {
    double const W = training[k].weightSum();
    // For three folds of 10 rows and a training weight of 40, the factor is (30 − 10) / 40 = 0.5.
    if (W > 0.) training[k].scaleWeights((total - rows[k]) / W);
  }
}
} // namespace

bool FoldFactors::applies(ProblemBuilder const& builder, std::vector<int32_t> const& partition, int32_t nbFold)
{
  // With fewer than two folds a training set would have no rows at all.
  if (builder.isFused() || builder.data().isSparse() || nbFold < 2 || builder.nbCol() == 0) return false;
  // Rows of positive weight in each fold, and in all.
  std::vector<int64_t> used(static_cast<size_t>(nbFold), 0);
  Vector const* w = builder.weightsOfRows();
  RowData const rows = builder.rowsInPlace();
  for (int64_t i = 0; i < rows.nbRow; ++i)
  {
    // Weights belong to the data's row number, the partition to the position i; the two differ
    // when the builder holds a list of rows.
    int64_t const row = rows.rowList ? rows.rowList[i] : i;
    if (!w || w->data()[row] > 0.) ++used[static_cast<size_t>(partition[static_cast<size_t>(i)])];
  }
  int64_t total = 0;
  for (int64_t u : used) total += u;
  // Each training set needs at least two usable rows more than there are columns. With 10 columns
  // and 30 usable rows, a fold of 18 leaves 12 and passes, while a fold of 19 leaves 11 and is
  // refused.
  for (int64_t u : used)
    if (total - u <= static_cast<int64_t>(builder.nbCol()) + 1) return false;
  return true;
}

FoldFactors::FoldFactors(ProblemBuilder const& builder, std::vector<int32_t> const& partition, int32_t nbFold,
                         RunControl const& control)
  : intercept_(builder.hasIntercept())
{
  RowData rows = builder.rowsInPlace();
  // Only the pointer is stored, so the partition has to outlive both reductions below, which it
  // does as the caller's argument.
  rows.groups = partition.data();
  rows.nbGroup = nbFold;
  Vector const* w = builder.weightsOfRows();
  rows.weights = w ? w->data() : nullptr;
  RowReductionOptions options;
  options.nbThread = control.nbThread;
  options.interruptCheck = control.interruptCheck;
  options.centre = intercept_;
  // With weights each training set's are rescaled to sum to its rows (those
  // of weight 0 counted), as the builder of those rows rescales them.
  std::vector<double> sizes;
  // Without weights sizes stays empty, which tells rescale() and mergeAll() to leave the sums as
  // they are.
  if (w)
  {
    sizes.assign(static_cast<size_t>(nbFold), 0.);
    for (int32_t f : partition) sizes[static_cast<size_t>(f)] += 1.;
  }
  ColumnChooser const chooser = builder.chooser();
  fromGrams(RowReduction::groupGrams(rows, options), chooser, sizes);
  // Reads the rows a second time, and only when the Gram route refused a training set;
  // fromFactors() clears what the first attempt left behind.
  if (!complete_) fromFactors(RowReduction::groupFactors(rows, options), chooser, sizes);
}

FoldFactors::FoldFactors(std::vector<CentredGram> const& folds, ColumnChooser const& chooser,
                         std::vector<double> const& rows, bool intercept)
  : intercept_(intercept)
{
  fromGrams(folds, chooser, rows);
}

FoldFactors::FoldFactors(std::vector<TriangularFactor> const& folds, ColumnChooser const& chooser,
                         std::vector<double> const& rows, bool intercept)
  : intercept_(intercept)
{
  fromFactors(folds, chooser, rows);
}

void FoldFactors::fromGrams(std::vector<CentredGram> const& folds, ColumnChooser const& chooser,
                            std::vector<double> const& rows)
{
  train_.clear();
  choice_.clear();
  testGram_.clear();
  testWeight_.clear();
  // Stays false until the last fold is through, so the early return below leaves partly filled
  // vectors marked as unusable.
  complete_ = false;
  if (folds.empty()) return;
  std::vector<CentredGram> training = leaveOneOut(folds, folds.front().nbCol());
  rescale(training, rows);
  wholeGram_ = mergeAll(folds, rows);
  for (size_t k = 0; k < folds.size(); ++k)
  {
    TriangularFactor f;
    ColumnChoice c;
    // Taken from the fold itself, unscaled, just like the test summary below, so that their
    // quotient is a proper weighted mean.
    testWeight_.push_back(folds[k].weightSum());
    if (!chooser.reduce(training[k], f, c)) return;
    // The columns and divisors come from the training set's choice, not the fold's own, so
    // coefficients fitted there apply to this summary directly.
    testGram_.push_back(folds[k].selectColumns(ColumnChooser::fittedColumns(c), ColumnChooser::divisors(c)));
    train_.push_back(std::move(f));
    choice_.push_back(std::move(c));
  }
  usedGram_ = complete_ = true;
}

void FoldFactors::fromFactors(std::vector<TriangularFactor> const& folds, ColumnChooser const& chooser,
                              std::vector<double> const& rows)
{
  train_.clear();
  choice_.clear();
  testGram_.clear();
  testWeight_.clear();
  usedGram_ = false;
  if (folds.empty()) return;
  std::vector<TriangularFactor> training = leaveOneOut(folds, folds.front().nbCol());
  rescale(training, rows);
  wholeFactor_ = mergeAll(folds, rows);
  for (size_t k = 0; k < folds.size(); ++k)
  {
    testWeight_.push_back(folds[k].weightSum());
    TriangularFactor f;
    ColumnChoice c;
    // No refusal is tested here: unlike the Gram form, the factor form goes through for every
    // fold.
    chooser.reduce(training[k], f, c);
    testFactor_.push_back(folds[k].selectColumns(ColumnChooser::fittedColumns(c), ColumnChooser::divisors(c)));
    train_.push_back(std::move(f));
    choice_.push_back(std::move(c));
  }
  complete_ = true;
}

bool FoldFactors::wholeFactor(ColumnChooser const& chooser, TriangularFactor& factor, ColumnChoice& choice) const
{
  if (!complete_) return false;
  // The merged Gram matrix can be refused although every training set passed, so this result is
  // handed on to the caller.
  if (usedGram_) return chooser.reduce(wholeGram_, factor, choice);
  chooser.reduce(wholeFactor_, factor, choice);
  return true;
}

double FoldFactors::testResidualSquares(int32_t k, double intercept, Vector const& beta) const
{
  // Only the vector of the kind in use has been filled. The coefficients must be in the column
  // order that selectColumns() was given for this fold.
  return usedGram_ ? testGram_[static_cast<size_t>(k)].residualSquares(intercept, beta)
                   : testFactor_[static_cast<size_t>(k)].residualSquares(intercept, beta);
}

} // namespace Tolvar
