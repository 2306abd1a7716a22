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
  std::vector<Summary> prefix(K + 1, Summary(nbCol)), suffix(K + 1, Summary(nbCol));
  for (size_t k = 0; k < K; ++k)
  {
    prefix[k + 1] = prefix[k];
    prefix[k + 1].merge(folds[k]);
  }
  for (size_t k = K; k-- > 0;)
  {
    suffix[k] = folds[k];
    suffix[k].merge(suffix[k + 1]);
  }
  std::vector<Summary> out;
  for (size_t k = 0; k < K; ++k)
  {
    out.push_back(prefix[k]);
    out.back().merge(suffix[k + 1]);
  }
  return out;
}

std::vector<double> divisorsOf(ColumnChoice const& c)
{
  std::vector<double> d;
  for (int32_t j : c.columnOf) d.push_back(c.scales[static_cast<size_t>(j - 1)]);
  return d;
}
} // namespace

bool FoldFactors::applies(ProblemBuilder const& builder, std::vector<int32_t> const& foldSize)
{
  if (builder.isFused() || builder.data().isSparse() || foldSize.empty()) return false;
  int32_t const largest = *std::max_element(foldSize.begin(), foldSize.end());
  return builder.reducesRows(static_cast<int64_t>(builder.nbRow()) - largest);
}

FoldFactors::FoldFactors(ProblemBuilder const& builder, std::vector<int32_t> const& partition, int32_t nbFold,
                         RunControl const& control)
{
  RowData rows = builder.rowsInPlace();
  rows.groups = partition.data();
  rows.nbGroup = nbFold;
  RowReductionOptions options;
  options.nbThread = control.nbThread;
  options.interruptCheck = control.interruptCheck;
  int32_t const p = builder.nbCol();

  std::vector<CentredGram> const grams = RowReduction::groupGrams(rows, options);
  bool inRange = true;
  for (CentredGram const& g : grams) inRange = inRange && g.isInRange();
  if (inRange)
  {
    std::vector<CentredGram> const training = leaveOneOut(grams, p);
    usedGram_ = true;
    for (int32_t k = 0; k < nbFold && usedGram_; ++k)
    {
      ColumnChoice const c = builder.choiceOf(training[static_cast<size_t>(k)]);
      std::vector<double> const d = divisorsOf(c);
      TriangularFactor f;
      GramCheck check;
      usedGram_ = training[static_cast<size_t>(k)].selectColumns(c.columnOf, d).factor(f, check);
      train_.push_back(std::move(f));
      choice_.push_back(c);
      testGram_.push_back(grams[static_cast<size_t>(k)].selectColumns(c.columnOf, d));
    }
    if (usedGram_) return;
    train_.clear();
    choice_.clear();
    testGram_.clear();
  }

  std::vector<TriangularFactor> const factors = RowReduction::groupFactors(rows, options);
  std::vector<TriangularFactor> const training = leaveOneOut(factors, p);
  for (int32_t k = 0; k < nbFold; ++k)
  {
    ColumnChoice const c = builder.choiceOf(training[static_cast<size_t>(k)]);
    std::vector<double> const d = divisorsOf(c);
    train_.push_back(training[static_cast<size_t>(k)].selectColumns(c.columnOf, d));
    choice_.push_back(c);
    testFactor_.push_back(factors[static_cast<size_t>(k)].selectColumns(c.columnOf, d));
  }
}

double FoldFactors::testResidualSquares(int32_t k, double intercept, Vector const& beta) const
{
  return usedGram_ ? testGram_[static_cast<size_t>(k)].residualSquares(intercept, beta)
                   : testFactor_[static_cast<size_t>(k)].residualSquares(intercept, beta);
}

} // namespace Tolvar
