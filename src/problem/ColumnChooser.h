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
 *  summary's means and its columns' centred and raw norms. */
class ColumnChooser
{
  public:
    ColumnChooser(int32_t nbCol, bool normalize);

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
    /** The divisors of the kept columns, in their order. */
    static std::vector<double> divisors(ColumnChoice const& c);

  private:
    ColumnChoice choose(Vector const& means, std::vector<double> const& centred, std::vector<double> const& raw) const;

    int32_t nbCol_;
    bool normalize_;
};

} // namespace Tolvar

#endif
