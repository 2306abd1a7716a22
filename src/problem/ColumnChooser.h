#ifndef TOLVAR_COLUMNCHOOSER_H
#define TOLVAR_COLUMNCHOOSER_H

#include <cstdint>
#include <vector>

#include "../linalg/CentredGram.h"
#include "../linalg/TriangularFactor.h"
#include "../linalg/Vector.h"

namespace Tolvar
{

/** How the columns of the data become the columns that are fitted: per
 *  column of the data its (weighted) mean (0 without intercept), its
 *  normalization divisor (1 when not normalized, 0 when left out as
 *  constant) and its penalty factor (as rescaled); the penalized columns
 *  fitted, in order (fitted column k is column columnOf[k − 1] of the data,
 *  divided by scale × factor), the unpenalized ones (factor 0, fitted in
 *  data units), and those left out as constant or excluded (factor ∞). */
struct ColumnChoice
{
  std::vector<double> means;
  std::vector<double> scales;
  std::vector<double> factors;
  std::vector<int32_t> columnOf;
  std::vector<int32_t> unpenalized;
  std::vector<int32_t> constant;
  std::vector<int32_t> excluded;

  /** The divisor of data column j (from 1) in its fitted column. */
  double divisor(int32_t j) const
  {
    double const s = scales[static_cast<size_t>(j - 1)];
    return factors.empty() ? s : s * factors[static_cast<size_t>(j - 1)];
  }
};

/** The column choice of rows known only by a summary of all their columns
 *  (a Gram matrix form or a triangular factor), and the factor of the
 *  chosen columns: the normalization rule of ProblemBuilder read from the
 *  summary's means and its columns' centred and raw norms, then the
 *  penalty factors' split into penalized, unpenalized and excluded columns.
 *
 *  The factor of the chosen columns holds the fitted columns in the order
 *  fittedColumns() gives: the unpenalized ones first (as they are), then
 *  the penalized ones (divided), so that the factor's leading block is
 *  that of the unpenalized columns and the rest is the penalized columns'
 *  part outside their span (Problem::fromFactor reads both from it). */
class ColumnChooser
{
  public:
    /** `factors`: the penalty factors as rescaled (rescaledFactors), empty
     *  when every one is 1. */
    ColumnChooser(int32_t nbCol, bool normalize, std::vector<double> factors = {});

    ColumnChoice choose(CentredGram const& gram) const;
    ColumnChoice choose(TriangularFactor const& factor) const;
    /** The factor of the chosen columns (divided) from the Gram matrix form;
     *  false when the Gram route refuses it (CentredGram::factor), `choice`
     *  filled either way. */
    bool reduce(CentredGram const& gram, TriangularFactor& out, ColumnChoice& choice) const;
    /** The same from the factor of all columns (always possible). */
    void reduce(TriangularFactor const& all, TriangularFactor& out, ColumnChoice& choice) const;

    /** A choice of p columns before any is chosen: means 0, divisors 1. */
    static ColumnChoice start(int32_t nbCol);
    /** Column j (from 0) kept with its centred norm as divisor, or left out
     *  as constant when that norm is rounding noise of the raw column's. */
    static void normalizeColumn(ColumnChoice& c, int32_t j, double centredNorm, double rawNorm);
    /** A column whose centred values are below this fraction of its raw
     *  ones is rounding noise of a constant. */
    static double constantColumnFloor();
    /** The divisors and kept columns of `fixed` into c (nothing when null). */
    static void takeFixed(ColumnChoice& c, ColumnChoice const* fixed);
    /** The penalty factors' part of a choice: excluded columns (∞) and
     *  unpenalized ones (0) leave the penalized list (nothing when empty). */
    static void applyFactors(ColumnChoice& c, std::vector<double> const& factors);
    /** Penalty factors rescaled to sum to the number of columns, an excluded
     *  one counting as 1 (the path is the same for any positive multiple of
     *  them, and so is glmnet's scale of the penalty); empty when all are 1. */
    static std::vector<double> rescaledFactors(std::vector<double> const& factors);
    /** The columns of the data in the order of the chosen factor: the
     *  unpenalized ones, then the penalized ones. */
    static std::vector<int32_t> fittedColumns(ColumnChoice const& c);
    /** Their divisors, in the same order (1 for the unpenalized ones). */
    static std::vector<double> divisors(ColumnChoice const& c);

  private:
    ColumnChoice choose(Vector const& means, std::vector<double> const& centred, std::vector<double> const& raw) const;

    int32_t nbCol_;
    bool normalize_;
    std::vector<double> factors_;
};

} // namespace Tolvar

#endif
