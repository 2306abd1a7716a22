#include "CentredGram.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Blas.h"
#include "BlasThreads.h"
#include "Exception.h"

namespace Tolvar
{

namespace
{
// Relative rounding of a Gram matrix entry in units of the squares it was
// formed from: 64 ulp covers the sums of a few thousand products per block
// (whose rounding grows like the square root of their count in practice)
// and the sums of the blocks.
double const kGramRounding = 0x1p-47;
// Largest estimated relative error of the least-squares solutions of the
// Gram matrix (and of ρ²) at which it is factored: coefficients of a path
// then carry at most about 1e-8 of relative error from it.
double const kGramTolerance = 1e-8;
// Squares of the data must stay within these bounds for products to keep
// full precision (no subnormal or infinite partial sums).
double const kSmallestSquare = 0x1p-900;
double const kLargestSquare = 0x1p900;
// Columns below which the factor is taken on the calling thread alone.
int32_t const kSmallFactor = 256;
} // namespace

CentredGram::CentredGram(int32_t nbCol)
  : means_(nbCol + 1), C_(nbCol + 1, nbCol + 1), formedSquares_(nbCol + 1)
{}

CentredGram::CentredGram(int64_t nbRow, double weightSum, Vector means, Matrix C, Vector formedSquares, bool inRange)
  : nbRow_(nbRow), weightSum_(weightSum), means_(std::move(means)), C_(std::move(C)),
    formedSquares_(std::move(formedSquares)), inRange_(inRange)
{
  int32_t const q = C_.nbCol();
  if (C_.nbRow() != q || means_.size() != q || formedSquares_.size() != q || q < 1)
    throw invalid_argument("CentredGram", std::to_string(C_.nbRow()) + "," + std::to_string(q),
                           "the cross products must be square with one mean and one square sum per column");
  means_.shift(1);
  C_.shift(1, 1);
  formedSquares_.shift(1);
}

CentredGram CentredGram::fromShiftedSums(int64_t nbRow, double const* A, Vector const& shift, bool inRange,
                                         bool centre)
{
  int32_t const q = shift.size();
  CentredGram g(q - 1);
  g.nbRow_ = nbRow;
  g.inRange_ = inRange;
  int32_t const ld = q + 1;
  auto at = [A, ld](int32_t i, int32_t j) { return A[i + static_cast<std::ptrdiff_t>(j) * ld]; };
  double const W = at(0, 0);
  g.weightSum_ = W;
  if (!(W > 0.))
  {
    for (int32_t j = 1; j <= q; ++j) g.means_[j] = shift[shift.first() + j - 1];
    return g;
  }
  for (int32_t j = 1; j <= q; ++j)
  {
    double const s = centre ? at(0, j) : 0.;
    g.means_[j] = shift[shift.first() + j - 1] + s / W;
    g.formedSquares_[j] = at(j, j);
    for (int32_t i = 1; i <= j; ++i)
    {
      double const c = centre ? at(i, j) - at(0, i) * (s / W) : at(i, j);
      g.C_(i, j) = c;
      g.C_(j, i) = c;
    }
  }
  return g;
}

void CentredGram::merge(CentredGram const& other)
{
  int32_t const q = C_.nbCol();
  if (other.C_.nbCol() != q) throw runtime_error("CentredGram::merge", "", "sizes mismatch");
  if (other.nbRow_ == 0 || !(other.weightSum_ > 0.)) return;
  if (nbRow_ == 0 || !(weightSum_ > 0.))
  {
    *this = other;
    return;
  }
  double const wa = weightSum_, wb = other.weightSum_, w = wa + wb;
  double const f = wa * (wb / w);
  std::vector<double> d(static_cast<size_t>(q));
  for (int32_t j = 1; j <= q; ++j) d[static_cast<size_t>(j - 1)] = other.means_[j] - means_[j];
  for (int32_t j = 1; j <= q; ++j)
  {
    for (int32_t i = 1; i <= q; ++i)
      C_(i, j) += other.C_(i, j) + f * d[static_cast<size_t>(i - 1)] * d[static_cast<size_t>(j - 1)];
    means_[j] += (wb / w) * d[static_cast<size_t>(j - 1)];
    formedSquares_[j] += other.formedSquares_[j] + f * d[static_cast<size_t>(j - 1)] * d[static_cast<size_t>(j - 1)];
  }
  weightSum_ = w;
  nbRow_ += other.nbRow_;
  inRange_ = inRange_ && other.inRange_;
}

CentredGram CentredGram::selectColumns(std::vector<int32_t> const& columns, std::vector<double> const& divisors) const
{
  int32_t const q = C_.nbCol();
  int32_t const k = static_cast<int32_t>(columns.size());
  if (divisors.size() != columns.size()) throw runtime_error("CentredGram::selectColumns", "", "sizes mismatch");
  std::vector<int32_t> from(static_cast<size_t>(k + 1));
  std::vector<double> d(static_cast<size_t>(k + 1), 1.);
  for (int32_t c = 0; c < k; ++c)
  {
    int32_t const j = columns[static_cast<size_t>(c)];
    if (j < 1 || j >= q) throw out_of_range("CentredGram::selectColumns", std::to_string(j), "no such column");
    from[static_cast<size_t>(c)] = j;
    d[static_cast<size_t>(c)] = divisors[static_cast<size_t>(c)];
  }
  from[static_cast<size_t>(k)] = q;
  CentredGram g(k);
  g.nbRow_ = nbRow_;
  g.weightSum_ = weightSum_;
  for (int32_t b = 1; b <= k + 1; ++b)
  {
    int32_t const jb = from[static_cast<size_t>(b - 1)];
    double const db = d[static_cast<size_t>(b - 1)];
    g.means_[b] = means_[jb] / db;
    g.formedSquares_[b] = formedSquares_[jb] / db / db;
    for (int32_t a = 1; a <= k + 1; ++a)
      g.C_(a, b) = C_(from[static_cast<size_t>(a - 1)], jb) / d[static_cast<size_t>(a - 1)] / db;
  }
  return g;
}

double CentredGram::residualSquares(double intercept, Vector const& beta) const
{
  int32_t const q = C_.nbCol(), p = q - 1;
  if (beta.size() != p) throw runtime_error("CentredGram::residualSquares", "", "sizes mismatch");
  // vᵀCv with v = (−β, 1), and the offset of the means.
  std::vector<double> v(static_cast<size_t>(q));
  for (int32_t j = 1; j <= p; ++j) v[static_cast<size_t>(j - 1)] = -beta.data()[j - 1];
  v[static_cast<size_t>(p)] = 1.;
  double quadratic = 0.;
  for (int32_t b = 1; b <= q; ++b)
  {
    double s = 0.;
    for (int32_t a = 1; a <= q; ++a) s += C_(a, b) * v[static_cast<size_t>(a - 1)];
    quadratic += s * v[static_cast<size_t>(b - 1)];
  }
  double offset = means_[q] - intercept;
  for (int32_t j = 1; j <= p; ++j) offset -= means_[j] * beta.data()[j - 1];
  return std::max(0., quadratic) + weightSum_ * offset * offset;
}

void CentredGram::scaleWeights(double c)
{
  for (int32_t j = 1; j <= C_.nbCol(); ++j) C_.col(j).scale(c);
  formedSquares_.scale(c);
  weightSum_ *= c;
}

bool CentredGram::isInRange() const
{
  if (!inRange_) return false;
  if (!(weightSum_ > 0.)) return true;
  for (int32_t j = 1; j <= C_.nbCol(); ++j)
  {
    double const meanSquare = formedSquares_[j] / weightSum_;
    if (!std::isfinite(C_(j, j)) || !(meanSquare <= kLargestSquare)) return false;
    // Columns of zeros are exact; others must not reach the subnormals.
    if (formedSquares_[j] != 0. && !(meanSquare >= kSmallestSquare)) return false;
  }
  return true;
}

bool CentredGram::factor(TriangularFactor& out, GramCheck& check, bool checkConditioning) const
{
  int32_t const q = C_.nbCol(), p = q - 1;
  check = GramCheck();
  check.condition = std::numeric_limits<double>::infinity();
  check.relativeError = std::numeric_limits<double>::infinity();
  check.roundingGrowth = 1.;
  if (checkConditioning && !isInRange()) return false;

  // Columns scaled to unit centred norm: the rounding of C is relative to
  // each pair of columns' own scale, and so is the condition that matters.
  std::vector<double> D(static_cast<size_t>(q), 1.);
  for (int32_t j = 1; j <= q; ++j)
  {
    double const c = C_(j, j), formed = formedSquares_[j];
    bool const isY = j == q;
    if (!std::isfinite(c) || !std::isfinite(formed)) return false;
    if (!(c > 0.))
    {
      if (isY) continue;  // a constant response: nothing of it to explain
      return false;       // a constant column: singular
    }
    D[static_cast<size_t>(j - 1)] = std::sqrt(c);
    if (!isY) check.roundingGrowth = std::max(check.roundingGrowth, formed / c);
  }
  double const yGrowth = C_(q, q) > 0. ? formedSquares_[q] / C_(q, q) : 1.;

  // N = D⁻¹CD⁻¹ and its Cholesky factor, columns first.
  std::vector<double> N(static_cast<size_t>(q) * q, 0.);
  auto at = [&N, q](int32_t i, int32_t j) -> double& { return N[(i - 1) + static_cast<std::ptrdiff_t>(j - 1) * q]; };
  for (int32_t j = 1; j <= q; ++j)
    for (int32_t i = 1; i <= j; ++i)
      at(i, j) = C_(i, j) / D[static_cast<size_t>(i - 1)] / D[static_cast<size_t>(j - 1)];
  if (C_(q, q) > 0.) at(q, q) = 1.;
  int info = 0;
  if (p > 0)
  {
    // A factor of a few million operations or fewer: a threaded BLAS would
    // wake its threads, each adding its work space, for less than a
    // millisecond of work.
    SingleThreadedBlas const blas(p < kSmallFactor);
    dpotrf_("U", &p, N.data(), &q, &info, 1);
    if (info != 0) return false;
    double rcond = 0.;
    std::vector<double> work(static_cast<size_t>(3 * p));
    std::vector<int> iwork(static_cast<size_t>(p));
    dtrcon_("1", "U", "N", &p, N.data(), &q, &rcond, work.data(), iwork.data(), &info, 1, 1, 1);
    check.condition = rcond > 0. ? 1. / rcond : std::numeric_limits<double>::infinity();
    // z = R_X⁻ᵀ·(X_cᵀy_c), normalized.
    int const one = 1;
    dtrsv_("U", "T", "N", &p, N.data(), &q, &at(1, q), &one, 1, 1, 1);
  }
  else
    check.condition = 1.;
  double zz = 0.;
  for (int32_t i = 1; i <= p; ++i) zz += at(i, q) * at(i, q);
  double const rhoSquared = C_(q, q) > 0. ? 1. - zz : 0.;

  double const eps = kGramRounding * check.roundingGrowth;
  check.relativeError = eps * check.condition * check.condition;
  if (checkConditioning)
  {
    if (!(check.relativeError <= kGramTolerance)) return false;
    // ρ² = 1 − ‖z‖² in these units: its rounding, that of the response's
    // squares and of z, must stay well below it.
    if (C_(q, q) > 0. && !(kGramRounding * (yGrowth + check.condition) <= kGramTolerance * rhoSquared))
      return false;
  }
  at(q, q) = std::sqrt(std::max(0., rhoSquared));

  Matrix R(q, q);
  for (int32_t j = 1; j <= q; ++j)
    for (int32_t i = 1; i <= j; ++i) R(i, j) = at(i, j) * D[static_cast<size_t>(j - 1)];
  if (!(C_(q, q) > 0.))
    for (int32_t i = 1; i <= q; ++i) R(i, q) = 0.;
  out = TriangularFactor(nbRow_, weightSum_, means_, std::move(R));
  check.accepted = true;
  return true;
}

} // namespace Tolvar
