/*
 * Holds weighted regression data as a count, a weight sum, means and a triangular factor R, and
 * answers questions about fits from these alone. The constructor from parts brings its input to a
 * common form, numbered from 1, zero below the diagonal and with no negative diagonal entry, which
 * the queries rely on. Column selection and merging both stack rows, hand them to StackedQr and
 * restore that form at the end.
 */
#include "TriangularFactor.h"

#include <cmath>
#include <string>
#include <vector>

#include "Exception.h"
#include "StackedQr.h"

namespace Tolvar
{

TriangularFactor::TriangularFactor(int32_t nbCol)
  : means_(nbCol + 1), R_(nbCol + 1, nbCol + 1)
{}

TriangularFactor::TriangularFactor(int64_t nbRow, double weightSum, Vector means, Matrix R)
  : nbRow_(nbRow), weightSum_(weightSum),
    // Views are copied: the merge needs storage of the factor's own.
    means_(means.isRef() ? Vector(means) : std::move(means)), R_(R.isRef() ? Matrix(R) : std::move(R))
{
  int32_t const q = R_.nbCol();
  // The arguments may have been moved from by now, so the check reads the members.
  if (R_.nbRow() != q || means_.size() != q || q < 1)
    throw invalid_argument("TriangularFactor", std::to_string(R_.nbRow()) + "," + std::to_string(q),
                           "the factor must be square with one mean per column");
  means_.shift(1);
  R_.shift(1, 1);
  for (int32_t j = 1; j <= q; ++j)
    for (int32_t i = j + 1; i <= q; ++i) R_(i, j) = 0.;
  normalizeSigns();
}

Matrix TriangularFactor::columnFactor() const
{
  int32_t const p = nbCol();
  Matrix out(p, p);
  for (int32_t j = 1; j <= p; ++j)
    for (int32_t i = 1; i <= j; ++i) out(i, j) = R_(i, j);
  return out;
}

Vector TriangularFactor::rotatedResponse() const
{
  int32_t const p = nbCol();
  Vector z(p);
  for (int32_t i = 1; i <= p; ++i) z[i] = R_(i, p + 1);
  return z;
}

double TriangularFactor::outsideRss() const
{
  double const rho = R_(nbCol() + 1, nbCol() + 1);
  return rho * rho;
}

double TriangularFactor::centredSquares(int32_t j) const
{
  // The rows below the diagonal are zero, so the norm of the whole column is that of its stored
  // triangle. For the response it takes in ρ as well.
  double const n = R_.col(j).norm();
  return n * n;
}

double TriangularFactor::centredNorm(int32_t j) const
{
  return R_.col(j).norm();
}

double TriangularFactor::rawNorm(int32_t j) const
{
  // The raw sum of squares is the centred one plus W·mean²; hypot adds the two without squaring
  // them openly.
  return std::hypot(centredNorm(j), std::sqrt(weightSum_) * means_[j]);
}

double TriangularFactor::residualSquares(double intercept, Vector const& beta) const
{
  int32_t const p = nbCol();
  if (beta.size() != p) throw runtime_error("TriangularFactor::residualSquares", "", "sizes mismatch");
  // R·(−β; 1), row by row, and the offset of the means.
  double const* b = beta.data();
  double sum = 0.;
  // In row p + 1 the inner loop is empty and r is ρ itself. With p = 1, R = [2 3; 0 1] and β = 1,
  // the rows give 3 − 2 = 1 and 1, so sum is 2 before the offset of the means.
  for (int32_t i = 1; i <= p + 1; ++i)
  {
    double r = R_(i, p + 1);
    for (int32_t j = i; j <= p; ++j) r -= R_(i, j) * b[j - 1];
    sum += r * r;
  }
  double offset = meanY() - intercept;
  for (int32_t j = 1; j <= p; ++j) offset -= means_[j] * b[j - 1];
  return sum + weightSum_ * offset * offset;
}

TriangularFactor TriangularFactor::selectColumns(std::vector<int32_t> const& columns,
                                                std::vector<double> const& divisors) const
{
  int32_t const q = R_.nbCol();
  int32_t const k = static_cast<int32_t>(columns.size());
  if (divisors.size() != columns.size()) throw runtime_error("TriangularFactor::selectColumns", "", "sizes mismatch");
  // M = R·S (q rows, k + 1 columns: the chosen ones divided, then the
  // response's), whose triangular factor is that of the chosen data.
  std::vector<double> M(static_cast<size_t>(q) * static_cast<size_t>(k + 1), 0.);
  Vector means(k + 1);
  for (int32_t c = 0; c <= k; ++c)
  {
    int32_t const j = c < k ? columns[static_cast<size_t>(c)] : q;
    // Chosen columns must lie in 1..q − 1: the response, column q, is added by the last pass and
    // may not be asked for.
    if (j < 1 || j > q - (c < k ? 1 : 0))
      throw out_of_range("TriangularFactor::selectColumns", std::to_string(j), "no such column");
    double const d = c < k ? divisors[static_cast<size_t>(c)] : 1.;
    double* col = M.data() + static_cast<size_t>(c) * static_cast<size_t>(q);
    for (int32_t i = 1; i <= j; ++i) col[i - 1] = R_(i, j) / d;
    means[c + 1] = means_[j] / d;
  }
  Matrix R(k + 1, k + 1);
  StackedQr qr;
  qr.run(k + 1, R.colData(1), k + 1, q, M.data(), q, 0);
  // The count and weight sum carry over, since the rows are the same; the constructor clears what
  // lies below the diagonal and fixes the signs.
  return TriangularFactor(nbRow_, weightSum_, std::move(means), std::move(R));
}

void TriangularFactor::scaleWeights(double c)
{
  // RᵀR is linear in the weights, so R takes the root: c = 4 doubles R and makes W four times as
  // large. The weighted means do not change.
  double const root = std::sqrt(c);
  for (int32_t j = 1; j <= R_.nbCol(); ++j) R_.col(j).scale(root);
  weightSum_ *= c;
}

void TriangularFactor::normalizeSigns()
{
  int32_t const q = R_.nbCol();
  // Negating a whole row leaves RᵀR as it was. The entries left of the diagonal are zero and are
  // skipped; signbit also catches a diagonal of −0.
  for (int32_t i = 1; i <= q; ++i)
    if (std::signbit(R_(i, i)))
      for (int32_t j = i; j <= q; ++j) R_(i, j) = -R_(i, j);
}

void TriangularFactor::merge(TriangularFactor const& other)
{
  int32_t const q = R_.nbCol();
  if (other.R_.nbCol() != q) throw runtime_error("TriangularFactor::merge", "", "sizes mismatch");
  if (other.nbRow_ == 0 || !(other.weightSum_ > 0.)) return;
  // An empty factor has no meaningful means to combine, so the other one is taken over whole.
  if (nbRow_ == 0 || !(weightSum_ > 0.))
  {
    *this = other;
    return;
  }
  double const wa = weightSum_, wb = other.weightSum_, w = wa + wb;
  // √(W_a·W_b/W) without forming the product, which could overflow.
  double const shift = std::sqrt(wa) * std::sqrt(wb / w);
  // B = [shift row; R_b]: one full row over a triangle.
  int const m = q + 1;
  std::vector<double> B(static_cast<size_t>(m) * q, 0.);
  for (int32_t j = 1; j <= q; ++j)
  {
    double* col = B.data() + static_cast<std::ptrdiff_t>(j - 1) * m;
    // This needs the means from before the merge, so they are updated only after B has been built.
    // With W_a = 1 and W_b = 3, shift² is 3/4.
    col[0] = shift * (other.means_[j] - means_[j]);
    for (int32_t i = 1; i <= j; ++i) col[i] = other.R_(i, j);
  }
  StackedQr qr;
  qr.run(q, R_.colData(1), q, m, B.data(), m, q);
  // Moves the mean by the other's share of the weight: from 0 towards 4 with weights 1 and 3 gives
  // 3.
  for (int32_t j = 1; j <= q; ++j) means_[j] += (wb / w) * (other.means_[j] - means_[j]);
  weightSum_ = w;
  nbRow_ += other.nbRow_;
  normalizeSigns();
}

} // namespace Tolvar
