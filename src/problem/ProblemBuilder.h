#ifndef TOLVAR_PROBLEMBUILDER_H
#define TOLVAR_PROBLEMBUILDER_H

#include <cstdint>
#include <memory>
#include <vector>

#include "../linalg/CentredGram.h"
#include "../linalg/Design.h"
#include "../linalg/RowReduction.h"
#include "../linalg/Vector.h"
#include "../solver/RunControl.h"
#include "ColumnChooser.h"
#include "DataColumns.h"

namespace Tolvar
{

class Problem;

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
 *  - weights: non-negative observation weights, rescaled to sum to the
 *    number of rows (as glmnet does); the fit minimizes the weighted sum of
 *    squares ½ Σ w_i (y_i − μ − x_iβ)² + λ·penalty, the means are weighted
 *    and rows of weight 0 take no part (their values are never read).
 *  - penalty factors: the penalty is λ Σ f_j |β_j| (times the column's
 *    normalization divisor), the factors rescaled to sum to the number of
 *    columns (an excluded one counting as 1), as glmnet does. A factor 0
 *    leaves a variable unpenalized: it is in the model throughout, its
 *    coefficient the least-squares one given the others, and the path is
 *    fitted to the rest with it projected out; a factor ∞ excludes it.
 *  - intercept: with it (the default) columns and response are centred
 *    (along √w with weights); without, nothing is centred and the active
 *    set can hold as many variables as there are rows.
 *  - ridge: the elastic net's λ₂. The problem is then the lasso of the
 *    design augmented with √λ₂·I (rows of zeros as response), which the
 *    solver handles without forming it: the path has the naive elastic-net
 *    coefficients b of ½‖y − Xb‖² + ½λ₂‖b‖² + λ‖b‖₁, reported as the
 *    elastic-net estimate (1 + λ₂)·b. With weights the ridge term stays
 *    unweighted (½ Σ w_i r_i² + ½λ₂‖b‖², as glmnet's objective); with
 *    penalty factors it is ½λ₂ Σ f_j b_j² (glmnet multiplies both parts of
 *    the penalty by the factor, an unpenalized variable has neither) and
 *    the estimate is (1 + λ₂f_j)·b_j, which gives back the lasso on
 *    orthogonal columns as (1 + λ₂)·b does.
 *
 *  Then build() centres the fitted columns and the response, projects out
 *  the unpenalized columns, brings everything to norms near 1 by exact
 *  powers of two, and replaces a tall dense design by its p-row
 *  compression: the triangular factor of its rows (weighted or not,
 *  centred or not), read in place in one pass (RowReduction), nothing of
 *  the data copied; penalty factors are then a choice of the factor's
 *  columns, each divided by its factor, the unpenalized ones first so that
 *  the rest of the factor is the penalized columns outside their span.
 *  Building is the only work: a builder is cheap to copy and to restrict. */
class ProblemBuilder
{
  public:
    /** All rows of `x` with the response `y` (one entry per row). */
    ProblemBuilder(std::shared_ptr<DataColumns const> x, std::shared_ptr<Vector const> y);

    ProblemBuilder& normalize(bool on) { normalize_ = on; return *this; }
    ProblemBuilder& fused(bool on) { fused_ = on; return *this; }
    ProblemBuilder& intercept(bool on) { intercept_ = on; return *this; }
    /** One weight per row of the data, every one finite and non-negative,
     *  some positive (the caller checks). */
    ProblemBuilder& weights(std::shared_ptr<Vector const> w) { weights_ = std::move(w); return *this; }
    /** One factor per column of the data, each in [0, ∞] (the caller checks);
     *  rescaled here. */
    ProblemBuilder& penaltyFactors(std::vector<double> const& factors);

    bool hasIntercept() const { return intercept_; }
    bool hasWeights() const { return weights_ != nullptr; }
    bool isFused() const { return fused_; }
    /** Whether the columns are divided by their (centred, weighted) norms. */
    bool isNormalized() const { return normalize_ && !fused_; }
    /** The weight of every row of the data (null: all 1). */
    Vector const* weightsOfRows() const { return weights_.get(); }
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

    /** The problem of the current rows. `control` gives the threads of the
     *  design's products and of the compression, and the interrupt check
     *  called between the compression's row blocks. */
    Problem build(RunControl const& control = RunControl()) const;

    /** The column choice of the current rows. */
    ColumnChoice columnChoice() const;
    /** Rows `rows` of the data in the units of the fitted columns of `choice`
     *  (divided, transformed; not weighted, not centred): the penalized
     *  columns first, then the unpenalized ones. */
    DataColumns fittedRows(std::vector<int32_t> const& rows, ColumnChoice const& choice) const;

    /** Column i ← sum of columns i..p, in place. */
    static void reverseCumulativeSums(Matrix& X);

    /** No weights, an intercept, every factor 1: the problem as the
     *  original solver fits it. */
    bool isPlain() const { return weights_ == nullptr && intercept_ && factors_.empty(); }
    /** Whether build() reduces `nbRow` of these rows to their triangular
     *  factor read in place: the plain problem of dense data (or fused,
     *  whose sums are dense), more rows than the path can use. */
    bool reducesRows(int64_t nbRow) const
    { return isPlain() && (!x_->isSparse() || fused_) && x_->nbCol() > 0 && nbRow > x_->nbCol() + 1; }
    /** Whether build() copies every row of dense data for the plain problem
     *  (not fused, not reduced), a copy that throws invalid_argument on a
     *  value that is not finite. */
    bool checksDenseValues() const { return isPlain() && !x_->isSparse() && !fused_ && !reducesRows(nbRow()); }
    /** Whether build() reduces the builder's rows to their triangular
     *  factor read in place (any model of dense data with more rows of
     *  positive weight than the path can use). */
    bool reducesOwnRows() const;
    /** All rows of the dense data, read in place. */
    RowData rowData() const;
    /** The rows of this builder (all, or its list into the data), read in place. */
    RowData rowsInPlace() const;
    /** How this recipe chooses the columns of rows known by a summary (the
     *  plain problem's rule). */
    ColumnChooser chooser() const;

  private:
    /** build() of rows it reduces to their triangular factor: one pass over
     *  the data in place, the column choice read from their Gram matrix. */
    Problem buildReduced(RunControl const& control) const;
    /** Whether build() of `rows` with weights, penalty factors or without
     *  intercept (dense, not fused) reduces them to their triangular factor
     *  as well: more rows of positive weight than the path can use. */
    bool reducesWeightedRows(std::vector<int32_t> const& rows) const;
    /** The builder's rows in place with their weights rescaled as build()
     *  fits them (held in `scaled`, one per row of the data). */
    RowData reducedRows(std::vector<double>& scaled) const;
    /** The fitted columns of `rows`: with the column choice `given` when there
     *  is one, otherwise with the one computed on
     *  these rows; the choice made is stored in `chosen` when given. */
    DataColumns fittedRows(std::vector<int32_t> const& rows, ColumnChoice const* given, ColumnChoice* chosen,
                           Vector const* w = nullptr, ThreadPool* pool = nullptr) const;
    void buildGeneral(Problem& pb, std::vector<int32_t> const& rows, RunControl const& control) const;
    /** Threads, references and the compression of a tall dense design; the
     *  design multiplied by `scaleBy` first (Design::scale). */
    void finish(Problem& pb, Design&& X, Vector&& y, RunControl const& control, double scaleBy = 1.) const;
    /** The rows of positive weight among `rows`, with their rescaled
     *  weights (all of `rows`, w untouched, without weights). */
    void usedRows(std::vector<int32_t> const& rows, std::vector<int32_t>& used, Vector& w) const;

    std::shared_ptr<DataColumns const> x_;
    std::shared_ptr<Vector const> y_;
    std::vector<int32_t> rows_;
    bool allRows_ = true;
    bool normalize_ = false;
    bool fused_ = false;
    bool intercept_ = true;
    std::shared_ptr<Vector const> weights_;
    std::vector<double> factors_;   // rescaled; empty: all 1
    double ridge_ = 0.;
};

} // namespace Tolvar

#endif
