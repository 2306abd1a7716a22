#ifndef TOLVAR_DESIGN_H
#define TOLVAR_DESIGN_H

#include "Matrix.h"
#include "Vector.h"

namespace Tolvar
{

/** The centred design the solver works on: column j is x_j − mean_j.
 *
 *  Built from the raw data, it keeps the column means and the norms of the
 *  raw columns (the scale references of the solver's tests). The products
 *  of every column with one or two vectors are the hot loop of a path (one
 *  per step): each entry is the dot product of one column computed whole,
 *  so that the result does not depend on how the columns are shared among
 *  threads.
 *
 *  A tall design (more rows than the path can use) can be replaced by a
 *  compressed one with the same Gram matrix (replaceRows): the means and
 *  raw norms stay those of the data. */
class Design
{
  public:
    Design() {}
    /** A dense design from its raw values (moved in, centred in place). */
    explicit Design(Matrix&& raw);

    int32_t nbRow() const { return X_.nbRow(); }
    int32_t nbCol() const { return X_.nbCol(); }
    Vector const& means() const { return means_; }
    Vector const& rawColNorms() const { return rawColNorms_; }
    /** The centred values of a dense design. */
    Matrix const& dense() const { return X_; }
    Matrix& dense() { return X_; }
    /** Replaces the centred rows by `rows` (same columns, same Gram matrix). */
    void replaceRows(Matrix&& rows);

    /** out(1..n) ← centred column j. */
    void copyColumn(int32_t j, Vector& out) const;
    /** out(j) = x_jᵀ v for every column j (out takes the column range). */
    void transposedProduct(Vector const& v, Vector& out) const;
    /** out1(j) = x_jᵀ v1 and out2(j) = x_jᵀ v2 in one pass over the design. */
    void transposedProducts(Vector const& v1, Vector const& v2, Vector& out1, Vector& out2) const;

    int32_t nbThread() const { return nbThread_; }
    void setNbThread(int32_t nbThread) { nbThread_ = nbThread < 1 ? 1 : nbThread; }

  private:
    Matrix X_;
    Vector means_;
    Vector rawColNorms_;
    int32_t nbThread_ = 1;
};

} // namespace Tolvar

#endif
