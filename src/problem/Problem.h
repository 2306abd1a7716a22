#ifndef TOLVAR_PROBLEM_H
#define TOLVAR_PROBLEM_H

#include <cstdint>
#include <vector>

#include "../linalg/Design.h"
#include "../linalg/TriangularFactor.h"
#include "../linalg/UpperTriangularMatrix.h"
#include "../linalg/Vector.h"
#include "../path/CoefficientList.h"
#include "../path/Path.h"
#include "DataColumns.h"
#include "ProblemBuilder.h"

namespace Tolvar
{

/** What a lasso path is fitted to, in the solver's units, and how its
 *  result reads in the data's.
 *
 *  The solver sees the design as a column operator (dense centred columns,
 *  compressed columns centred implicitly, or the p-row factor of a tall
 *  design: Design), the response in the same units, the bound on the size
 *  of the active set, the part of the residual sum of squares that lies
 *  outside the columns (that of a tall design's compression), and the scale
 *  references of its tests: the norms of the fitted columns before and after
 *  centring and the norm of the response, all in the solver's units.
 *
 *  The solver's units are the fitted columns divided by scaleX() and the
 *  response divided by scaleY(), powers of two that bring the largest column
 *  and the response to norms near 1: the path is the same path in other
 *  units, and no product over- or underflows for data from 1e-300 to 1e300.
 *
 *  Built by a ProblemBuilder, which it remembers: restrictRows() builds the
 *  problem of some of its rows with the same settings (a fold's), and
 *  fittedRows() gives any rows of the data in the units of its fitted
 *  columns (a fold's test rows). Or built from the triangular factor of
 *  rows that are not at hand (fromFactor). */
class Problem
{
  public:
    /** Observations of the data (not rows of a compressed design). */
    int32_t nbRow() const { return nbRow_; }
    /** Fitted columns: the variables of the path, numbered 1..nbVar(). */
    int32_t nbVar() const { return X_.nbCol(); }

    Design const& design() const { return X_; }
    Vector const& response() const { return y_; }
    /** The most variables the path can hold at once: the rows of positive
     *  weight less one for the intercept and one per unpenalized variable
     *  (outside the span of the others); with a ridge penalty, whose
     *  augmented design has a row per variable, every variable. */
    int32_t rankBound() const { return rankBound_; }
    /** Squared norm of the response outside the span of a compressed
     *  design's columns, in the solver's units (0 when not compressed). */
    double outsideRss() const { return outsideRss_; }
    /** The ridge penalty λ₂ in the solver's units (λ₂ / scaleX²), 0 for the lasso. */
    double ridge() const { return ridge_; }
    /** The ridge penalty of fitted variable j in the solver's units: λ₂ / f_j
     *  for penalty factor f_j (the fitted column is the data's divided by
     *  f_j, so that λ₂·f_j·β_j² of the data's coefficient reads λ₂/f_j·θ_j²). */
    double ridgeOf(int32_t j) const
    { return ridgeWeights_.empty() ? ridge_ : ridge_ * ridgeWeights_[static_cast<size_t>(j - 1)]; }
    /** 1 + λ₂·f_j: the factor from the naive elastic-net coefficient of
     *  fitted variable j to the elastic-net estimate (applied by
     *  toDataUnits); 1 + λ₂ for every variable without penalty factors. */
    double ridgeFactorOf(int32_t j) const
    { return ridgeFactors_.empty() ? ridgeFactor_ : ridgeFactors_[static_cast<size_t>(j - 1)]; }
    /** 1 + λ₂: the factor from the naive coefficients to the estimate when
     *  every variable has the same ridge penalty. */
    double ridgeFactor() const { return ridgeFactor_; }
    /** Whether every variable has the same ridge penalty (no penalty factors). */
    bool uniformRidge() const { return ridgeWeights_.empty(); }
    double scaleX() const { return scaleX_; }
    double scaleY() const { return scaleY_; }
    /** Norms of the fitted columns before centring, in the solver's units. */
    Vector const& rawColNorms() const { return rawColNorms_; }
    /** Norms of the centred fitted columns, in the solver's units. */
    Vector const& centredColNorms() const { return centredColNorms_; }
    /** Norm of the response before centring, in the solver's units. */
    double rawNormY() const { return rawNormY_; }

    /** The intercept of the empty model: the mean of the response. */
    double mu() const { return mu_; }
    /** Means of the fitted columns, in their own units. */
    Vector const& meanX() const { return meanX_; }
    /** Unpenalized variables in the model throughout (outside the span of the others). */
    int32_t nbUnpenalized() const { return static_cast<int32_t>(zPos_.size()); }
    /** Which columns of the data are fitted, their divisors and means. */
    ColumnChoice const& columnChoice() const { return choice_; }

    /** The coefficients of `path` from the solver's units to those of the
     *  fitted columns (and, with a ridge penalty, from the naive elastic net
     *  to its estimate); false, leaving the path untouched, when some would
     *  not be representable in double precision there (x·1e-300 with
     *  y·1e300). */
    bool toDataUnits(Path& path) const;
    /** The coefficients of the unpenalized variables (in the order of
     *  columnChoice().unpenalized, 0 for one in the span of the others) for
     *  the coefficients `coefs` of the fitted columns: least squares given
     *  them. Empty without unpenalized variables. */
    std::vector<double> unpenalizedCoefficients(CoefficientList const& coefs) const;
    /** The intercept of the model with coefficients `coefs` (on the fitted
     *  columns): mu − Σ b_j·mean_j, less the unpenalized variables' share;
     *  0 without intercept. */
    double intercept(CoefficientList const& coefs) const;
    /** Fitted values of `rows` (given in the units of the fitted columns, as
     *  fittedRows() makes them) for the coefficients `coefs`. */
    void predict(DataColumns const& rows, CoefficientList const& coefs, Vector& out) const;
    /** The model of `coefs` in the data's units: the coefficient of every
     *  column of the data that has one (increasing column numbers, exact
     *  zeros left out; the cumulative sums of the increments of a fused
     *  fit) and the intercept. */
    void dataCoefficients(CoefficientList const& coefs, std::vector<int32_t>& columns, std::vector<double>& values,
                          double& intercept) const;

    /** Rows `rows` of the data (increasing, from 0) in the units of the
     *  fitted columns of this problem. */
    DataColumns fittedRows(std::vector<int32_t> const& rows) const;
    /** The problem of rows `rows` of the data, built with the same settings. */
    Problem restrictRows(std::vector<int32_t> rows, RunControl const& control = RunControl()) const;

    /** The problem of rows known by their triangular factor alone:
     *  `factor` of the fitted columns (chosen and divided as `choice` says:
     *  its means are those of the data's columns; with weights, those in
     *  the factor are the problem's). Without intercept the factor is that
     *  of the rows as they are (means 0), and the active set can hold as
     *  many variables as there are rows. Nothing of the rows can be asked
     *  again: fittedRows() and restrictRows() are then errors. */
    static Problem fromFactor(TriangularFactor const& factor, ColumnChoice const& choice,
                              RunControl const& control = RunControl(), double ridge = 0., bool intercept = true);

  private:
    friend class ProblemBuilder;
    explicit Problem(ProblemBuilder const& recipe) : recipe_(recipe) {}
    /** Fills everything but the recipe and the choice from the factor (and
     *  the ridge penalty λ₂ on the fitted columns). */
    void takeFactor(TriangularFactor const& factor, RunControl const& control, double ridge, bool intercept);

    ProblemBuilder recipe_;
    ColumnChoice choice_;
    Design X_;
    Vector y_;
    int32_t nbRow_ = 0;
    int32_t rankBound_ = 0;
    double outsideRss_ = 0.;
    double scaleX_ = 1.;
    double scaleY_ = 1.;
    double ridge_ = 0.;
    double ridgeFactor_ = 1.;
    // 1 / f_j and 1 + λ₂·f_j per fitted variable with penalty factors and a
    // ridge penalty (empty: all 1, and all 1 + λ₂)
    std::vector<double> ridgeWeights_;
    std::vector<double> ridgeFactors_;
    double rawNormY_ = 0.;
    double mu_ = 0.;
    Vector meanX_;
    Vector rawColNorms_;
    Vector centredColNorms_;
    bool knowsRows_ = true;
    // The unpenalized variables: basis column l stands for unpenalized
    // variable zPos_[l − 1] (position in columnChoice().unpenalized); their
    // coefficients are γ = zR_⁻¹ (zy_ − zX_ᵀθ), in the fitted columns' units
    // before scaling; zMeans_[u − 1] is the weighted mean of variable u.
    std::vector<int32_t> zPos_;
    std::vector<double> zMeans_;
    UpperTriangularMatrix zR_;
    Vector zy_;
    Matrix zX_;
};

} // namespace Tolvar

#endif
