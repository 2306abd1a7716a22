#ifndef TOLVAR_ORTHOGONALCOMPLEMENT_H
#define TOLVAR_ORTHOGONALCOMPLEMENT_H

#include <cstdint>
#include <vector>

#include "Matrix.h"
#include "ThreadPool.h"

namespace Tolvar
{

/** An orthonormal basis P (m × c) of the orthogonal complement of the span
 *  of k orthonormal columns Q (c = m − k): [Q P] is square and orthogonal.
 *
 *  When Q has most of the m dimensions, the part of a vector t outside its
 *  span is cheaper to get from P than from Q: v = P·(Pᵀt), |v| = |Pᵀt|,
 *  O(m·c) work and no cancellation (Gram–Schmidt against Q subtracts from
 *  t its large part in the span, and then needs a second pass). After t
 *  joins Q, the complement loses the direction v/|v|: a Householder
 *  reflection H of P's columns, HPᵀt = ∓|Pᵀt|·e_c, puts that direction into
 *  P's last column, which goes. A column that leaves Q (orthogonal to the
 *  others) joins P as it is.
 *
 *  The loops over P share its columns (the products Pᵀt) or its rows (P·h)
 *  among the threads, every entry computed in the same order whatever their
 *  number. */
class OrthogonalComplement
{
  public:
    int32_t nbRow() const { return P_.nbRow(); }
    int32_t nbCol() const { return P_.nbCol(); }
    Matrix const& basis() const { return P_; }
    /** Threads for the O(m·c) loops (null: the calling thread); not owned. */
    void setThreadPool(ThreadPool* pool) { pool_ = pool; }
    void clear();

    /** The complement of the k orthonormal columns cols[0..k) of m rows, with
     *  room for `room` columns; false (and empty) when the candidates, the
     *  unit vectors of the rows, did not give it whole (see the .cpp). */
    bool build(double const* const* cols, int32_t k, int32_t m, int32_t room);
    /** Takes from the complement the direction of t's part outside Q's span:
     *  writes v/|v| into q (v = PPᵀt; when v = 0, some unit vector of the
     *  complement) and returns |v|. The complement then has one column less
     *  and spans the rest. */
    double extract(double const* t, double* q);
    /** A unit vector orthogonal to Q (without it) and to P joins P. */
    void add(double const* q);

  private:
    void gatherCols();

    Matrix P_;
    ThreadPool* pool_ = nullptr;
    std::vector<double const*> colPtr_;
    std::vector<double> g_, y_;
};

} // namespace Tolvar

#endif
