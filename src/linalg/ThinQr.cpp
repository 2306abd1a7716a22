#include "ThinQr.h"

#include "BackSubstitution.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "Exception.h"
#include "Qr.h"

namespace Tolvar
{

namespace
{
// Rows per grain when the rows of Q are shared among threads: whole cache
// lines, and enough rows for the vector loops.
constexpr int32_t kRowGrain = 64;
// Columns of R that take the earlier rotations of an erasure together.
constexpr int32_t kRBlock = 32;
} // namespace

ThinQr::ThinQr(int32_t nbRow) : nbRow_(nbRow), Q_(nbRow, 0) {}

void ThinQr::reserve(int32_t nbCol)
{
  reservedCols_ = std::max(reservedCols_, nbCol);
  Q_.reserveCols(nbCol);
  R_.reserveCols(nbCol);
  size_t const room = static_cast<size_t>(std::max(nbCol, 0));
  colPtr_.reserve(room);
  proj_.reserve(room);
  rotC_.reserve(room);
  rotS_.reserve(room);
  forward_.reserve(room);
  projection_.reserve(room);
  lastCoef_.reserve(room);
  solvedProjection_.reserve(room);
  rowPtr_.reserve(room);
}

void ThinQr::gatherCols(int32_t k)
{
  colPtr_.resize(static_cast<size_t>(k));
  for (int32_t j = 1; j <= k; ++j) colPtr_[static_cast<size_t>(j - 1)] = Q_.colData(j);
}

void ThinQr::project(double const* v, double* w, int32_t k)
{
  KernelTable const& K = Kernels::active();
  int32_t const m = nbRow_;
  double const* const* cols = colPtr_.data();
  double* s = proj_.data();
  // Column by column: each dot product whole on one thread.
  ThreadPool::forParts(pool_, static_cast<double>(m) * k, k, 4, [&](int32_t first, int32_t last) {
    K.dotColumns(cols + first, last - first, v, m, s + first);
  });
  for (int32_t j = 0; j < k; ++j) w[j] += s[j];
}

int32_t ThinQr::fusedRows(int32_t k) const
{
  // Blocks of about 512 kB of Q (they stay in a core's cache between the
  // two kernels), whole multiples of 16 rows, at most 2^20 partial sums.
  if (k < 4) return 0;
  int32_t const rows = std::min(1024, std::max(16, 65536 / k / 16 * 16));
  double const nbBlock = std::ceil(static_cast<double>(nbRow_) / rows);
  return nbBlock * k <= 1048576. ? rows : 0;
}

void ThinQr::subtract(double* v, int32_t k, bool reproject)
{
  KernelTable const& K = Kernels::active();
  int32_t const m = nbRow_;
  double const* const* cols = colPtr_.data();
  for (int32_t j = 0; j < k; ++j) proj_[static_cast<size_t>(j)] = -proj_[static_cast<size_t>(j)];
  double const* s = proj_.data();
  double const work = static_cast<double>(m) * k;
  int32_t const rows = reproject ? fusedRows(k) : 0;
  if (rows == 0)
  {
    ThreadPool::forParts(pool_, work, m, kRowGrain, [&](int32_t first, int32_t last) {
      K.addColumns(cols, s, k, first, last, v);
    });
    return;
  }
  int32_t const nbBlock = (m + rows - 1) / rows;
  partial_.resize(static_cast<size_t>(nbBlock) * static_cast<size_t>(k));
  double* partial = partial_.data();
  ThreadPool::forParts(pool_, 2. * work, nbBlock, 1, [&](int32_t firstBlock, int32_t lastBlock) {
    double const* shifted[4];
    for (int32_t b = firstBlock; b < lastBlock; ++b)
    {
      int32_t const first = b * rows, len = std::min(rows, m - first);
      K.addColumns(cols, s, k, first, first + len, v);
      double* out = partial + static_cast<size_t>(b) * static_cast<size_t>(k);
      for (int32_t j = 0; j < k; j += 4)
      {
        int32_t const nb = std::min(4, k - j);
        for (int32_t q = 0; q < nb; ++q) shifted[q] = cols[j + q] + first;
        K.dotColumns(shifted, nb, v + first, len, out + j);
      }
    }
  });
}

void ThinQr::reprojected(double* w, int32_t k)
{
  int32_t const rows = fusedRows(k);
  int32_t const nbBlock = (nbRow_ + rows - 1) / rows;
  double* s = proj_.data();
  std::fill(s, s + k, 0.);
  for (int32_t b = 0; b < nbBlock; ++b)
  {
    double const* part = partial_.data() + static_cast<size_t>(b) * static_cast<size_t>(k);
    for (int32_t j = 0; j < k; ++j) s[j] += part[j];
  }
  for (int32_t j = 0; j < k; ++j) w[j] += s[j];
}

void ThinQr::pushBackCol(Vector const& t)
{
  int32_t const k = nbCol();
  if (t.size() != nbRow_) throw runtime_error("ThinQr::pushBackCol", "", "T.range() != Q_.rows()");
  if (k >= nbRow_) throw out_of_range("ThinQr::pushBackCol", std::to_string(k + 1), "more columns than rows");
  if (!hasComplement_ && !rowsAppended_ && k >= 2 && 4 * k >= 3 * nbRow_) startComplement();
  if (hasComplement_)
  {
    pushBackColFromComplement(t);
    return;
  }
  Q_.pushBackCols(1);
  R_.pushBackCol();
  projectionSolved_ = false;
  double* v = Q_.colData(k + 1);
  double* w = R_.colData(k + 1);
  std::copy(t.data(), t.data() + nbRow_, v);
  Vector const tail = Vector::reference(v, IndexRange(1, nbRow_));
  // One pass leaves v orthogonal to Q to rounding of t's size relative to
  // |v|; when the pass cancelled most of t (|v| < |t|/√2, t close to the
  // span) that is not enough, and a second pass makes it so ("twice is
  // enough").
  double const before = tail.norm();
  if (k > 0)
  {
    gatherCols(k);
    proj_.resize(static_cast<size_t>(k));
    project(v, w, k);
    subtract(v, k, true);
  }
  double r = tail.norm();
  if (k > 0 && r < 0.7071067811865476 * before)
  {
    if (fusedRows(k) > 0) reprojected(w, k);
    else project(v, w, k);
    subtract(v, k, false);
    r = tail.norm();
  }
  w[k] = r;
  if (r > 0.)
    for (int32_t i = 0; i < nbRow_; ++i) v[i] /= r;
  if (tracked_) projection_.push_back(Kernels::active().dot(v, tracked_->data(), tracked_->size()));
}

void ThinQr::startComplement()
{
  int32_t const k = nbCol();
  gatherCols(k);
  std::vector<double const*> cols(colPtr_.begin(), colPtr_.end());
  // At most half the rows while it is kept, and one more during an erasure.
  hasComplement_ = complement_.build(cols.data(), k, nbRow_, nbRow_ / 2 + 2);
}

void ThinQr::endComplementBelowHalf()
{
  if (!hasComplement_ || 2 * nbCol() >= nbRow_) return;
  complement_.clear();
  hasComplement_ = false;
}

void ThinQr::pushBackColFromComplement(Vector const& t)
{
  // [Q P] is orthogonal: t = Q(Qᵀt) + P(Pᵀt), so the new column of R is
  // (Qᵀt, |Pᵀt|) and that of Q the unit vector along P(Pᵀt).
  int32_t const k = nbCol();
  Q_.pushBackCols(1);
  R_.pushBackCol();
  projectionSolved_ = false;
  double* w = R_.colData(k + 1);
  gatherCols(k);
  proj_.resize(static_cast<size_t>(k));
  project(t.data(), w, k);
  w[k] = complement_.extract(t.data(), Q_.colData(k + 1));
  if (tracked_) projection_.push_back(Kernels::active().dot(Q_.colData(k + 1), tracked_->data(), tracked_->size()));
}

void ThinQr::trackProjection(Vector const& y)
{
  if (y.size() > nbRow_) throw runtime_error("ThinQr::trackProjection", "", "sizes mismatch");
  tracked_ = &y;
  projectionSolved_ = false;
  int32_t const k = nbCol();
  projection_.resize(static_cast<size_t>(k));
  gatherCols(k);
  Kernels::active().dotColumns(colPtr_.data(), k, y.data(), y.size(), projection_.data());
}

void ThinQr::appendRow()
{
  rowsAppended_ = true;
  complement_.clear();
  hasComplement_ = false;
  if (nbRow_ == Q_.nbRow()) growRows(std::max(2 * nbRow_, nbRow_ + 16));
  ++nbRow_;
  forget();
}

void ThinQr::growRows(int32_t nbRow)
{
  int32_t const k = nbCol();
  Matrix Q(nbRow, 0);
  Q.reserveCols(std::max(reservedCols_, k));
  Q.pushBackCols(k);
  for (int32_t j = 1; j <= k; ++j) std::copy(Q_.colData(j), Q_.colData(j) + nbRow_, Q.colData(j));
  Q_ = std::move(Q);
}

void ThinQr::popBackCols(int32_t count)
{
  // The columns going are orthonormal and orthogonal to the others.
  if (hasComplement_)
    for (int32_t j = nbCol(); j > nbCol() - count && j >= 1; --j) complement_.add(Q_.colData(j));
  R_.popBackCols(count);
  Q_.popBackCols(count);
  if (count > 0) forget();
  forward_.keepFirst(nbCol());
  if (tracked_) projection_.resize(static_cast<size_t>(nbCol()));
  endComplementBelowHalf();
}

void ThinQr::rotateR(int32_t pos)
{
  // Left-looking: column j first takes the rotations found at columns
  // pos+1..j−1 (rotation l acts on rows l−1 and l), then gives its own,
  // which zeroes its entry j. A block of columns takes the rotations found
  // before it together: rows pos..j0−1 of each of its columns, contiguous,
  // are swept in place by the column kernel (a few columns to a register);
  // then each column of the block takes the rotations of the block's
  // earlier columns and gives its own; its rows 1..j−1 stay where they
  // are, the erasure then renumbering the columns.
  int32_t const n = nbCol();
  KernelTable const& K = Kernels::active();
  auto apply = [](double* col, int32_t l, double c, double s) {
    double const x = col[l - 2], y = col[l - 1];
    col[l - 2] = c * x + s * y;
    col[l - 1] = c * y - s * x;
  };
  constexpr int32_t width = kRBlock;
  for (int32_t j0 = pos + 1; j0 <= n; j0 += width)
  {
    int32_t const nb = std::min(width, n - j0 + 1);
    double* col[width];
    double* reach[width];
    for (int32_t q = 0; q < nb; ++q)
    {
      col[q] = R_.colData(j0 + q);
      reach[q] = col[q] + (pos - 1);
    }
    int32_t const len = j0 - pos;  // rows pos..j0−1, the earlier rotations' reach
    K.rotateColumns(reach, nb, rotC_.data(), rotS_.data(), len);
    for (int32_t q = 0; q < nb; ++q)
    {
      int32_t const j = j0 + q;
      for (int32_t l = j0; l < j; ++l)
      {
        double const c = rotC_[static_cast<size_t>(l - pos - 1)], s = rotS_[static_cast<size_t>(l - pos - 1)];
        if (s != 0.) apply(col[q], l, c, s);
      }
      double c, s;
      col[q][j - 2] = Qr::givens(col[q][j - 2], col[q][j - 1], c, s);
      col[q][j - 1] = 0.;
      rotC_[static_cast<size_t>(j - pos - 1)] = c;
      rotS_[static_cast<size_t>(j - pos - 1)] = s;
    }
  }
}

void ThinQr::eraseCol(int32_t pos)
{
  int32_t const n = nbCol();
  if (pos < 1) throw out_of_range("ThinQr::eraseCol", std::to_string(pos), "pos<R_.firstIdxCols()");
  if (pos > n) throw out_of_range("ThinQr::eraseCol", std::to_string(pos), "pos<R_.lastIdxCols()<pos");
  KernelTable const& K = Kernels::active();
  // Whether the last combine() was Q·z for the last forward substitution z:
  // then both follow the erasure (see below).
  bool const combinedForward = combinedWith_ == &K && nbCombined_ == n && forward_.nbSolved() >= n &&
                               std::memcmp(lastCoef_.data(), forward_.solution(), static_cast<size_t>(n) * sizeof(double)) == 0;
  forget();
  rotC_.resize(static_cast<size_t>(n - pos));
  rotS_.resize(static_cast<size_t>(n - pos));
  rotateR(pos);
  R_.eraseCol(pos);
  if (pos < n)
  {
    // Columns pos..n of Q take the same rotations, row by row.
    gatherCols(n);
    double* const* cols = colPtr_.data() + (pos - 1);
    int32_t const len = n - pos + 1;
    double const work = 2. * static_cast<double>(nbRow_) * static_cast<double>(len);
    ThreadPool::forParts(pool_, work, nbRow_, kRowGrain, [&](int32_t first, int32_t last) {
      K.rotateChain(cols, rotC_.data(), rotS_.data(), len, first, last);
    });
    if (tracked_)
    {
      // (QG)ᵀy = Gᵀ(Qᵀy): the entries pos..n take the same rotations, as a one-row Q.
      rowPtr_.resize(static_cast<size_t>(len));
      for (int32_t l = 0; l < len; ++l) rowPtr_[static_cast<size_t>(l)] = projection_.data() + (pos - 1 + l);
      K.rotateChain(rowPtr_.data(), rotC_.data(), rotS_.data(), len, 0, 1);
    }
  }
  if (tracked_) projection_.pop_back();
  // z' = (Gᵀz)₁..ₙ₋₁ (ForwardSolveCache), and Q'z' = QG·Gᵀz less the last
  // column of QG times the last entry of Gᵀz: Qz − (Gᵀz)ₙ·(QG)ₙ, O(m).
  double last = 0.;
  if (forward_.eraseRotated(pos, n, rotC_.data(), rotS_.data(), last) && combinedForward)
  {
    K.axpy(-last, Q_.colData(n), nbRow_, lastOut_.data());
    lastCoef_.assign(forward_.solution(), forward_.solution() + (n - 1));
    nbCombined_ = n - 1;
  }
  // The last column of Q now spans nothing of A: it belongs to the complement.
  if (hasComplement_) complement_.add(Q_.colData(n));
  Q_.popBackCols(1);
  endComplementBelowHalf();
}

void ThinQr::solveTransposed(double const* b, double* z) const
{ forward_.solve(R_, nbCol(), b, z); }

void ThinQr::solve(double* x, int32_t m) const
{
  int32_t const k = nbCol();
  if (m < 0) m = k;
  KernelTable const& K = Kernels::active();
  if (m != k || tracked_ == nullptr)
  {
    solveBlocks(&x, 1, m);
    return;
  }
  double const* const projection = projection_.data();
  bool const ofProjection = std::equal(x, x + k, projection, [](double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
  });
  if (projectionSolved_ && projectionWith_ == &K && ofProjection)
  {
    std::copy(solvedProjection_.begin(), solvedProjection_.begin() + k, x);
    return;
  }
  solvedProjection_.assign(projection, projection + k);
  if (ofProjection) solveBlocks(&x, 1, k);
  else
  {
    // both in one sweep over R (one pass over R costs about what two threads
    // each with its own would)
    double* const xs[2] = {x, solvedProjection_.data()};
    solveBlocks(xs, 2, k);
  }
  if (ofProjection) std::copy(x, x + k, solvedProjection_.begin());
  projectionSolved_ = true;
  projectionWith_ = &K;
}

void ThinQr::solveBlocks(double* const* xs, int32_t nb, int32_t k) const
{ backSubstitute(R_, xs, nb, k); }

void ThinQr::combine(double const* coef, double* out)
{
  int32_t const k = nbCol(), m = nbRow_;
  KernelTable const& K = Kernels::active();
  // Columns 1..from are summed already when the previous call had their
  // coefficients (bit for bit) and they have not changed since.
  int32_t from = combinedWith_ == &K ? std::min(nbCombined_, k) : 0;
  if (from > 0 && std::memcmp(coef, lastCoef_.data(), static_cast<size_t>(from) * sizeof(double)) != 0) from = 0;
  if (from > 0) std::copy(lastOut_.begin(), lastOut_.begin() + m, out);
  else std::fill(out, out + m, 0.);
  if (k > from)
  {
    gatherCols(k);
    double const* const* cols = colPtr_.data() + from;
    double const* c = coef + from;
    int32_t const nb = k - from;
    ThreadPool::forParts(pool_, static_cast<double>(m) * nb, m, kRowGrain, [&](int32_t first, int32_t last) {
      K.addColumns(cols, c, nb, first, last, out);
    });
  }
  lastCoef_.assign(coef, coef + k);
  lastOut_.assign(out, out + m);
  nbCombined_ = k;
  combinedWith_ = &K;
}

} // namespace Tolvar
