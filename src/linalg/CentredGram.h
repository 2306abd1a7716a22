#ifndef TOLVAR_CENTREDGRAM_H
#define TOLVAR_CENTREDGRAM_H

#include <cstdint>
#include <vector>

#include "Matrix.h"
#include "TriangularFactor.h"
#include "Vector.h"

namespace Tolvar
{

/** What the Gram route learned about whether its matrix may stand for the
 *  data (see CentredGram::factor). */
struct GramCheck
{
  /** The Cholesky factor was taken. */
  bool accepted = false;
  /** Estimated condition number (1-norm) of the factor of the centred
   *  columns scaled to unit norm; infinite when they are singular. */
  double condition = 0.;
  /** Largest ratio over the columns of the squares the products were formed
   *  from to the centred squares: how much the rank-one centring of a sum of
   *  products amplifies its rounding (1 for data centred beforehand). */
  double roundingGrowth = 0.;
  /** Estimated relative error of the Gram matrix's least-squares solutions,
   *  growth·c·u·condition²; the route is taken when it is at most 1e-8. */
  double relativeError = 0.;
};

/** The Gram matrix form of a block of rows: count, weight sum, weighted means
 *  of [X, y] and their centred cross products C = Σ w_i (d_i − μ)(d_i − μ)ᵀ
 *  ((p + 1) × (p + 1), both triangles), together with the sums of squares the
 *  products were formed from (their rounding is relative to those).
 *
 *  Gram matrices of disjoint rows merge by the same rule as factors, C =
 *  C_a + C_b + (W_aW_b/W)·ddᵀ with d = μ_b − μ_a, a sum of positive
 *  semi-definite terms. A Gram matrix is the cheapest summary of rows (one
 *  symmetric rank-k update per block of rows), but it holds the square of
 *  the data's conditioning: factor() takes its Cholesky factor only where
 *  that costs no accuracy the path needs, and otherwise the rows are reduced
 *  by orthogonal transformations (RowReduction's QR route). */
class CentredGram
{
  public:
    explicit CentredGram(int32_t nbCol = 0);
    /** From its parts (as given back by the accessors). */
    CentredGram(int64_t nbRow, double weightSum, Vector means, Matrix C, Vector formedSquares, bool inRange);
    /** From the sums of a pass over rows shifted by `shift` (p + 1 entries,
     *  the response's last): A is the (p + 2) × (p + 2) Gram matrix of the rows
     *  √w·[1, x − shift_x, y − shift_y] (upper triangle read, 0-based
     *  column-major with leading dimension p + 2). `inRange` false says that
     *  the values were too small or large for their squares (isInRange);
     *  `centre` false takes the rows as they are (shift 0): C is then their
     *  plain cross products and the means count as 0. */
    static CentredGram fromShiftedSums(int64_t nbRow, double const* A, Vector const& shift, bool inRange = true,
                                       bool centre = true);

    int32_t nbCol() const { return C_.nbCol() - 1; }
    int64_t nbRow() const { return nbRow_; }
    double weightSum() const { return weightSum_; }
    Vector const& means() const { return means_; }
    /** C, numbered from 1, both triangles. */
    Matrix const& C() const { return C_; }
    /** Per column, the sum of the squares the products were formed from. */
    Vector const& formedSquares() const { return formedSquares_; }
    /** False when the values were too small or large for their squares. */
    bool valuesInRange() const { return inRange_; }

    void merge(CentredGram const& other);
    /** The Gram matrix form of the same rows with every weight multiplied by c > 0. */
    void scaleWeights(double c);
    /** Whether every column's squares lie far from under- and overflow, so
     *  that its entries keep full precision (otherwise only the QR route
     *  can reduce these rows). */
    bool isInRange() const;
    /** The Gram matrix form of columns columns[0], ... (numbered from 1),
     *  each divided by its divisor, and of the response: exact. */
    CentredGram selectColumns(std::vector<int32_t> const& columns, std::vector<double> const& divisors) const;
    /** Σ w_i (y_i − a − x_iᵀβ)² over the rows (β numbered from 1). */
    double residualSquares(double intercept, Vector const& beta) const;

    /** The triangular factor of these rows from the Cholesky factorization of
     *  C, if the conditioning allows it: the Gram matrix's rounding ε (a few
     *  ulp of the squares it was formed from, times roundingGrowth) moves the
     *  solutions of its systems by about ε·κ² relative, where an orthogonal
     *  reduction of the rows moves them by u·κ (κ the condition number of the
     *  centred columns scaled to unit norm, estimated from the factor). The
     *  factor is taken when ε·κ² ≤ 1e-8 and the least-squares residual's
     *  square ρ² is resolved to 1e-8 too, and the squares of the data stay
     *  far from under- and overflow; otherwise false is returned and the
     *  caller reduces the rows by the QR route. With `checkConditioning`
     *  false it is taken whenever the columns' Gram matrix is positive
     *  definite (ρ² below its rounding then counts as 0). */
    bool factor(TriangularFactor& out, GramCheck& check, bool checkConditioning = true) const;

  private:
    int64_t nbRow_ = 0;
    double weightSum_ = 0.;
    Vector means_;
    Matrix C_;
    Vector formedSquares_;
    bool inRange_ = true;
};

} // namespace Tolvar

#endif
