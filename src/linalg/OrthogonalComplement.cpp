#include "OrthogonalComplement.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "Kernels.h"
#include "Vector.h"

namespace Tolvar
{

namespace
{
// Rows per grain when P's rows are shared among threads.
constexpr int32_t kRowGrain = 64;
// Candidates orthogonalized together while the build sweeps the columns.
constexpr int32_t kBlock = 8;
// A candidate whose part outside the span is below this is not used.
constexpr double kTooSmall = 1e-6;
} // namespace

void OrthogonalComplement::clear()
{
  P_ = Matrix();
  colPtr_.clear();
}

void OrthogonalComplement::gatherCols()
{
  colPtr_.resize(static_cast<size_t>(nbCol()));
  for (int32_t j = 1; j <= nbCol(); ++j) colPtr_[static_cast<size_t>(j - 1)] = P_.colData(j);
}

bool OrthogonalComplement::build(double const* const* cols, int32_t k, int32_t m, int32_t room)
{
  // Candidates: the unit vectors e_i, those of the rows least in Q's span
  // first (smallest leverage Σ_j q_ji²). A block of them is orthogonalized
  // against [Q P] (P: the columns found so far) by classical Gram–Schmidt
  // twice: the first pass needs no products (the coefficients of e_i are
  // row i of [Q P]), the second makes the result orthogonal to rounding;
  // then against each other. Rows are swept in blocks that stay in cache
  // while every candidate of the block takes them, and partial products are
  // summed block by block in order (the same bits for any thread count).
  KernelTable const& K = Kernels::active();
  int32_t const need = m - k;
  P_ = Matrix(m, 0);
  P_.reserveCols(std::max(room, need));
  g_.reserve(static_cast<size_t>(std::max(room, need)));
  y_.resize(static_cast<size_t>(m));
  if (need <= 0) return true;

  std::vector<double> leverage(static_cast<size_t>(m), 0.);
  for (int32_t j = 0; j < k; ++j)
    for (int32_t i = 0; i < m; ++i) leverage[static_cast<size_t>(i)] += cols[j][i] * cols[j][i];
  std::vector<int32_t> order(static_cast<size_t>(m));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    return leverage[static_cast<size_t>(a)] < leverage[static_cast<size_t>(b)];
  });

  int32_t const total = m;  // columns of [Q P] once complete
  // Row blocks of about 512 kB of [Q P]; the partial products of a group of
  // consecutive blocks are summed in order on one thread, and the groups'
  // in order after (at most kGroups of them: memory O(m), not O(m²)).
  constexpr int32_t kGroups = 16;
  int32_t const rows = std::max(16, std::min(1024, 65536 / total / 16 * 16));
  int32_t const nbBlock = (m + rows - 1) / rows;
  int32_t const perGroup = (nbBlock + kGroups - 1) / kGroups;
  int32_t const nbGroup = (nbBlock + perGroup - 1) / perGroup;
  std::vector<double const*> all(static_cast<size_t>(total));
  std::copy(cols, cols + k, all.begin());
  std::vector<double const*> shifted(static_cast<size_t>(nbGroup) * static_cast<size_t>(total));
  std::vector<double> V(static_cast<size_t>(m) * kBlock), coef(static_cast<size_t>(total) * kBlock);
  std::vector<double> partial(static_cast<size_t>(nbGroup) * static_cast<size_t>(total) * kBlock);
  std::vector<double> blockDots(static_cast<size_t>(nbGroup) * static_cast<size_t>(total));
  double before[kBlock], after[kBlock];
  auto vec = [&](int32_t b) { return V.data() + static_cast<size_t>(b) * static_cast<size_t>(m); };
  auto norm = [&](int32_t b) { return Vector::reference(vec(b), IndexRange(1, m)).norm(); };
  // v_b −= [Q P]·coef_b over the first nbAll columns.
  auto subtract = [&](int32_t nb, int32_t nbAll) {
    ThreadPool::forParts(pool_, 2. * m * nbAll * nb, nbBlock, 1, [&](int32_t first, int32_t last) {
      for (int32_t r = first; r < last; ++r)
      {
        int32_t const r0 = r * rows, r1 = std::min(m, r0 + rows);
        for (int32_t b = 0; b < nb; ++b)
          K.addColumns(all.data(), coef.data() + static_cast<size_t>(b) * total, nbAll, r0, r1, vec(b));
      }
    });
  };
  // coef_b = −[Q P]ᵀv_b.
  auto project = [&](int32_t nb, int32_t nbAll) {
    ThreadPool::forParts(pool_, 2. * m * nbAll * nb, nbGroup, 1, [&](int32_t first, int32_t last) {
      for (int32_t grp = first; grp < last; ++grp)
      {
        double const** s = shifted.data() + static_cast<size_t>(grp) * total;
        double* dots = blockDots.data() + static_cast<size_t>(grp) * total;
        for (int32_t r = grp * perGroup; r < std::min(nbBlock, (grp + 1) * perGroup); ++r)
        {
          int32_t const r0 = r * rows, len = std::min(m, r0 + rows) - r0;
          for (int32_t j = 0; j < nbAll; ++j) s[j] = all[static_cast<size_t>(j)] + r0;
          for (int32_t b = 0; b < nb; ++b)
          {
            double* part = partial.data() + (static_cast<size_t>(grp) * kBlock + b) * total;
            K.dotColumns(s, nbAll, vec(b) + r0, len, r == grp * perGroup ? part : dots);
            if (r > grp * perGroup)
              for (int32_t j = 0; j < nbAll; ++j) part[j] += dots[j];
          }
        }
      }
    });
    for (int32_t b = 0; b < nb; ++b)
    {
      double* c = coef.data() + static_cast<size_t>(b) * total;
      std::fill(c, c + nbAll, 0.);
      for (int32_t grp = 0; grp < nbGroup; ++grp)
      {
        double const* part = partial.data() + (static_cast<size_t>(grp) * kBlock + b) * total;
        for (int32_t j = 0; j < nbAll; ++j) c[j] += part[j];
      }
      for (int32_t j = 0; j < nbAll; ++j) c[j] = -c[j];
    }
  };

  for (int32_t next = 0; next < m && nbCol() < need;)
  {
    int32_t const nb = std::min(kBlock, m - next);
    int32_t const nbAll = k + nbCol();
    for (int32_t j = k; j < nbAll; ++j) all[static_cast<size_t>(j)] = P_.colData(j - k + 1);
    for (int32_t b = 0; b < nb; ++b)
    {
      int32_t const i = order[static_cast<size_t>(next + b)];
      std::fill(vec(b), vec(b) + m, 0.);
      vec(b)[i] = 1.;
      double* c = coef.data() + static_cast<size_t>(b) * total;
      for (int32_t j = 0; j < nbAll; ++j) c[j] = -all[static_cast<size_t>(j)][i];
    }
    next += nb;
    subtract(nb, nbAll);
    for (int32_t b = 0; b < nb; ++b) before[b] = norm(b);
    // Again while a pass still cancelled much of a candidate ("twice is
    // enough" unless the first pass left rounding alone).
    for (int pass = 0; pass < 3; ++pass)
    {
      project(nb, nbAll);
      subtract(nb, nbAll);
      bool again = false;
      for (int32_t b = 0; b < nb; ++b)
      {
        after[b] = norm(b);
        if (after[b] < 0.7071067811865476 * before[b] && after[b] >= kTooSmall) again = true;
        before[b] = after[b];
      }
      if (!again) break;
    }
    // Against the candidates of the block taken before it, twice.
    int32_t const first = nbCol() + 1;
    for (int32_t b = 0; b < nb && nbCol() < need; ++b)
    {
      double* v = vec(b);
      double const start = after[b];
      if (start < kTooSmall) continue;
      for (int sweep = 0; sweep < 2; ++sweep)
        for (int32_t q = first; q <= nbCol(); ++q)
          K.axpy(-K.dot(P_.colData(q), v, m), P_.colData(q), m, v);
      double const r = norm(b);
      if (r < kTooSmall || r < 0.1 * start) continue;
      P_.pushBackCols(1);
      double* p = P_.colData(nbCol());
      for (int32_t i = 0; i < m; ++i) p[i] = v[i] / r;
    }
  }
  if (nbCol() == need) return true;
  clear();
  return false;
}

double OrthogonalComplement::extract(double const* t, double* q)
{
  KernelTable const& K = Kernels::active();
  int32_t const m = nbRow(), c = nbCol();
  gatherCols();
  double const* const* cols = colPtr_.data();
  g_.resize(static_cast<size_t>(c));
  double* g = g_.data();
  ThreadPool::forParts(pool_, static_cast<double>(m) * c, c, 4, [&](int32_t first, int32_t last) {
    K.dotColumns(cols + first, last - first, t, m, g + first);
  });
  double const rho = Vector::reference(g, IndexRange(1, c)).norm();
  double* last = P_.colData(c);
  if (rho > 0.)
  {
    // H = I − β·hhᵀ with h = g + σρ·e_c (σ the sign of g_c, no
    // cancellation): Hg = −σρ·e_c, so column c of PH is −σ·Pg/ρ, and
    // hᵀh = 2ρ(ρ + |g_c|).
    double const sigma = g[c - 1] >= 0. ? 1. : -1.;
    double const beta = 1. / (rho * (rho + std::fabs(g[c - 1])));
    g[c - 1] += sigma * rho;
    double* y = y_.data();
    std::fill(y, y + m, 0.);
    ThreadPool::forParts(pool_, static_cast<double>(m) * c, m, kRowGrain, [&](int32_t first, int32_t end) {
      K.addColumns(cols, g, c, first, end, y);
    });
    ThreadPool::forParts(pool_, static_cast<double>(m) * c, c, 4, [&](int32_t first, int32_t end) {
      for (int32_t j = first; j < end; ++j) K.axpy(-beta * g[j], y, m, P_.colData(j + 1));
    });
    if (sigma > 0.)
      for (int32_t i = 0; i < m; ++i) q[i] = -last[i];
    else std::copy(last, last + m, q);
  }
  else std::copy(last, last + m, q);
  P_.popBackCols(1);
  return rho;
}

void OrthogonalComplement::add(double const* q)
{
  P_.pushBackCols(1);
  std::copy(q, q + nbRow(), P_.colData(nbCol()));
}

} // namespace Tolvar
