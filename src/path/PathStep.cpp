/*
 * Carries one point of the path to the next by moving its coefficients along a direction, and
 * recovers points in between. The update operations share move, which restarts the norm, and
 * append, which adds the entering coefficient to list and norm, so move has to run first.
 * Interpolation lines up two neighbouring steps through their transition, since a departure makes
 * their positions differ.
 */
#include "PathStep.h"

#include <cmath>

namespace Tolvar
{

PathStep::PathStep(CoefficientList const& coefficients) : coefficients_(coefficients), l1norm_(0.)
{
  for (int32_t q = 1; q <= coefficients_.size(); ++q) l1norm_ += std::fabs(coefficients_[q].coefficient);
}

void PathStep::move(Vector const& direction, double gamma, int32_t skipPos)
{
  l1norm_ = 0.;
  int32_t const n = coefficients_.size();
  for (int32_t i = 1; i <= n; ++i)
  {
    if (i == skipPos) continue;
    double& c = coefficients_[i].coefficient;
    c += direction[i] * gamma;
    l1norm_ += std::fabs(c);
  }
}

void PathStep::append(Vector const& direction, double gamma, int32_t addIdx)
{
  double const value = gamma * direction[direction.last()];
  coefficients_.pushBack(Coefficient{addIdx, value});
  l1norm_ += std::fabs(value);
}

void PathStep::update(Vector const& direction, double gamma)
{ move(direction, gamma, 0); }

void PathStep::updateAdd(Vector const& direction, double gamma, int32_t addIdx)
{
  move(direction, gamma, 0);
  append(direction, gamma, addIdx);
}

void PathStep::updateDrop(Vector const& direction, double gamma, int32_t dropPos)
{
  // Moving comes first because direction is numbered by the positions before the drop, and erase
  // shifts those behind dropPos. The norm needs no correction afterwards, as move already left the
  // dropped coefficient out.
  move(direction, gamma, dropPos);
  coefficients_.erase(dropPos);
}

void PathStep::updateAddDrop(Vector const& direction, double gamma, int32_t addIdx, int32_t dropPos)
{
  move(direction, gamma, dropPos);
  append(direction, gamma, addIdx);
  coefficients_.erase(dropPos);
}

void PathStep::scale(double factor)
{
  for (int32_t q = 1; q <= coefficients_.size(); ++q) coefficients_[q].coefficient *= factor;
  l1norm_ *= factor;
}

void PathStep::scale(double factor, std::vector<double> const& byVariable)
{
  l1norm_ = 0.;
  for (int32_t q = 1; q <= coefficients_.size(); ++q)
  {
    double& b = coefficients_[q].coefficient;
    b *= factor * byVariable[static_cast<size_t>(coefficients_[q].index - 1)];
    l1norm_ += std::fabs(b);
  }
}

void PathStep::interpolate(PathStep const& next, Transition const& evolution, double target,
                           CoefficientList& out) const
{
  // Norms 2 and 6 with target 3 give the share (3 − 2) / (6 − 2) = 0.25.
  interpolateShare(next, evolution, (target - l1norm_) / (next.l1norm_ - l1norm_), out);
}

void PathStep::interpolateShare(PathStep const& next, Transition const& evolution, double r,
                                CoefficientList& out) const
{
  CoefficientList const& A = coefficients_;
  CoefficientList const& B = next.coefficients_;
  auto between = [r](double u, double v) { return (v - u) * r + u; };

  int32_t const nA = A.size();
  int32_t size = nA > B.size() ? nA : B.size();
  // After an entry or a departure alone the longer list already has the size of the union; when
  // both happen the lists are equally long, say 3 and 3, and the union needs 4.
  if (evolution.added != 0 && evolution.dropped != 0) ++size;
  out.resize(size);

  if (evolution.dropped == 0)
  {
    for (int32_t p = 1; p <= nA; ++p) out[p] = Coefficient{A[p].index, between(A[p].coefficient, B[p].coefficient)};
  }
  else
  {
    int32_t p = 1;
    for (; p <= nA && A[p].index != evolution.dropped; ++p)
      out[p] = Coefficient{A[p].index, between(A[p].coefficient, B[p].coefficient)};
    if (p <= nA) out[p] = Coefficient{evolution.dropped, between(A[p].coefficient, 0.)};
    // Behind the dropped variable the next step's list is shifted by one: with the drop at
    // position 2, A[3] pairs with B[2].
    for (int32_t q = p + 1; q <= nA; ++q)
      out[q] = Coefficient{A[q].index, between(A[q].coefficient, B[q - 1].coefficient)};
  }
  if (evolution.added != 0)
  {
    int32_t const m = evolution.dropped == 0 ? nA + 1 : nA;
    // Adding 0. turns a product of −0 into +0, as when r is 0 and the coefficient negative.
    out[nA + 1] = Coefficient{evolution.added, r * B[m].coefficient + 0.};
  }
}

} // namespace Tolvar
