#ifndef TOLVAR_TRIANGULARFACTOR_H
#define TOLVAR_TRIANGULARFACTOR_H

#include <cstdint>
#include <vector>

#include "Matrix.h"
#include "Vector.h"

namespace Tolvar
{

/** Rows of data [X, y] (n rows, p columns and the response, with weights
 *  w_i > 0) reduced to what a least-squares or lasso fit with an intercept
 *  reads from them: their count, the weight sum W = Σ w_i, the weighted
 *  means μ = (x̄, ȳ) and the upper triangular (p + 1) × (p + 1) factor R of
 *  the centred rows,
 *
 *      RᵀR = Σ_i w_i·(d_i − μ)(d_i − μ)ᵀ,   d_i = (x_i, y_i).
 *
 *  It is the (p + 2) × (p + 2) triangular factor of the rows of √w·[1, X, y]
 *  in another form: that factor's first row is √W·(1, μ) and the rest is R.
 *  Written R = [R_X z; 0 ρ], R_X is the factor of the centred columns
 *  (R_XᵀR_X = X_cᵀWX_c), R_Xᵀz = X_cᵀWy_c, and ρ² is the weighted residual sum
 *  of squares of the least-squares fit, so that for every intercept a and β
 *
 *      Σ w_i (y_i − a − x_iᵀβ)² = ‖z − R_Xβ‖² + ρ² + W·(ȳ − a − x̄ᵀβ)².
 *
 *  Two factors of disjoint sets of rows merge into the factor of their
 *  union: with d = μ_b − μ_a, the centred scatter of the union is
 *  R_aᵀR_a + R_bᵀR_b + (W_aW_b/W)·ddᵀ, so R is the triangular factor of the
 *  stack [R_a; √(W_aW_b/W)·dᵀ; R_b] (an orthogonal reduction of the stacked
 *  rows, never a difference). Merging is exact up to rounding in any order,
 *  so a factor can be built from blocks of rows wherever they are.
 *
 *  Rows of R are kept with non-negative diagonal entries, which makes the
 *  factor of a given set of rows unique where R is nonsingular. */
class TriangularFactor
{
  public:
    /** The factor of no rows of p columns (R zero, W = 0). */
    explicit TriangularFactor(int32_t nbCol = 0);
    /** From its parts: R (p + 1) × (p + 1) upper triangular (entries below the
     *  diagonal are ignored and set to 0), means p + 1 entries. */
    TriangularFactor(int64_t nbRow, double weightSum, Vector means, Matrix R);

    /** p, the columns of X (R has one more, the response's). */
    int32_t nbCol() const { return R_.nbCol() - 1; }
    /** Rows with a positive weight. */
    int64_t nbRow() const { return nbRow_; }
    double weightSum() const { return weightSum_; }
    /** x̄_1..x̄_p, then ȳ, numbered from 1. */
    Vector const& means() const { return means_; }
    double meanY() const { return means_[nbCol() + 1]; }
    /** R, numbered from 1 (zeros below the diagonal). */
    Matrix const& R() const { return R_; }

    /** R_X: the p × p factor of the centred columns. */
    Matrix columnFactor() const;
    /** z: the first p entries of R's last column. */
    Vector rotatedResponse() const;
    /** ρ²: the weighted residual sum of squares of the least-squares fit. */
    double outsideRss() const;
    /** Weighted sum of squares of centred column j (j = p + 1: the response). */
    double centredSquares(int32_t j) const;
    /** Its square root, computed without squares (no under- or overflow). */
    double centredNorm(int32_t j) const;
    /** The norm of column j before centring: of the centred one and √W·mean. */
    double rawNorm(int32_t j) const;

    /** Σ w_i (y_i − a − x_iᵀβ)² over the rows (β numbered from 1). */
    double residualSquares(double intercept, Vector const& beta) const;

    /** The factor of columns columns[0], columns[1], ... (numbered from 1)
     *  of these rows, each divided by its divisor (as many), and the
     *  response: the chosen columns of R triangularized again. */
    TriangularFactor selectColumns(std::vector<int32_t> const& columns, std::vector<double> const& divisors) const;

    /** Becomes the factor of its rows and those of `other` (same columns). */
    void merge(TriangularFactor const& other);
    /** The factor of the same rows with every weight multiplied by c > 0. */
    void scaleWeights(double c);
    /** Flips rows so that every diagonal entry is ≥ 0. */
    void normalizeSigns();

  private:
    int64_t nbRow_ = 0;
    double weightSum_ = 0.;
    Vector means_;
    Matrix R_;
};

} // namespace Tolvar

#endif
