#ifndef TOLVAR_PROBLEMBUILDER_H
#define TOLVAR_PROBLEMBUILDER_H

#include <cstdint>
#include <memory>
#include <vector>

#include "../linalg/Vector.h"
#include "../solver/RunControl.h"
#include "DataColumns.h"

namespace Tolvar
{

class Problem;

/** How the columns of the data become the columns that are fitted: the
 *  divisor of each column of the data (1 when not normalized, 0 when left
 *  out as constant), the fitted columns in order (fitted column k is column
 *  columnOf[k − 1] of the data) and the column means of the data. */
struct ColumnChoice
{
  std::vector<double> means;
  std::vector<double> scales;
  std::vector<int32_t> columnOf;
  std::vector<int32_t> constant;
};

/** The recipe of a Problem: the data (shared, never copied by the builder
 *  itself), the rows they are taken from, and the settings that turn them
 *  into what the solver fits.
 *
 *  - normalize: each column of the data is divided by the norm of its
 *    centred values; a column whose centred values are rounding noise of
 *    its raw ones is constant and left out.
 *  - fused: the fitted columns are the reverse cumulative sums of the
 *    data's, column i holding x_i + ... + x_p, so that the lasso of their
 *    coefficients θ is the fused lasso of β (θ_1 = β_1, θ_i = β_i − β_(i−1));
 *    no normalization then, and compressed columns are made dense (their
 *    sums are).
 *
 *  - ridge: the elastic net's λ₂. The problem is then the lasso of the
 *    design augmented with √λ₂·I (rows of zeros as response), which the
 *    solver handles without forming it: the path has the naive elastic-net
 *    coefficients b of ½‖y − Xb‖² + ½λ₂‖b‖² + λ‖b‖₁, reported as the
 *    elastic-net estimate (1 + λ₂)·b.
 *
 *  Then build() centres the fitted columns and the response (the intercept),
 *  brings them to norms near 1 by exact powers of two, and replaces a tall
 *  dense design by its p-row compression. Building is the only work: a
 *  builder is cheap to copy and to restrict. */
class ProblemBuilder
{
  public:
    /** All rows of `x` with the response `y` (one entry per row). */
    ProblemBuilder(std::shared_ptr<DataColumns const> x, std::shared_ptr<Vector const> y);

    ProblemBuilder& normalize(bool on) { normalize_ = on; return *this; }
    ProblemBuilder& fused(bool on) { fused_ = on; return *this; }
    /** The elastic net's ridge penalty λ₂ ≥ 0 on the fitted columns (0: the lasso). */
    ProblemBuilder& ridge(double lambda2) { ridge_ = lambda2; return *this; }
    double ridge() const { return ridge_; }

    int32_t nbRow() const { return allRows_ ? x_->nbRow() : static_cast<int32_t>(rows_.size()); }
    int32_t nbCol() const { return x_->nbCol(); }
    DataColumns const& data() const { return *x_; }
    /** The response of every row of the data. */
    Vector const& response() const { return *y_; }
    /** The rows of the data this builder takes (increasing, from 0). */
    std::vector<int32_t> rows() const;

    /** The same recipe on rows `rows` of the data (increasing, from 0). */
    ProblemBuilder restrictRows(std::vector<int32_t> rows) const;
    /** The same recipe with the column choice of the current rows kept for
     *  every restriction of it: the folds of a cross-validation then fit the
     *  columns divided as for the whole data. */
    ProblemBuilder withFixedNormalization() const;

    /** The problem of the current rows. `control` gives the threads of the
     *  design's products and of the compression, and the interrupt check
     *  called between the compression's row blocks. */
    Problem build(RunControl const& control = RunControl()) const;

    /** The column choice of the current rows (computed unless fixed). */
    ColumnChoice columnChoice() const;
    /** Rows `rows` of the data in the units of the fitted columns of `choice`
     *  (divided, transformed; not centred). */
    DataColumns fittedRows(std::vector<int32_t> const& rows, ColumnChoice const& choice) const;

    /** Column i ← sum of columns i..p, in place. */
    static void reverseCumulativeSums(Matrix& X);

  private:
    /** The fitted columns of `rows`: with the column choice `given` (or the
     *  fixed one) when there is one, otherwise with the one computed on
     *  these rows; the choice made is stored in `chosen` when given. */
    DataColumns fittedRows(std::vector<int32_t> const& rows, ColumnChoice const* given, ColumnChoice* chosen) const;

    std::shared_ptr<DataColumns const> x_;
    std::shared_ptr<Vector const> y_;
    std::vector<int32_t> rows_;
    bool allRows_ = true;
    bool normalize_ = false;
    bool fused_ = false;
    double ridge_ = 0.;
    std::shared_ptr<ColumnChoice const> fixedChoice_;
};

} // namespace Tolvar

#endif
