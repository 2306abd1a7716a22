#include "GramCholesky.h"

#include "BackSubstitution.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Exception.h"
#include "Qr.h"

namespace Tolvar
{

void GramCholesky::reserve(int32_t nbCol)
{
  size_t const room = static_cast<size_t>(std::max(nbCol, 0));
  R_.reserveCols(nbCol);
  rotC_.reserve(room);
  rotS_.reserve(room);
  forward_.reserve(room);
}

double GramCholesky::pushBackCol(double const* g, double squares)
{
  int32_t const k = nbCol();
  R_.pushBackCol();
  double* r = R_.colData(k + 1);
  // r = R⁻ᵀg, entry t from column t of R and the entries before it.
  KernelTable const& K = Kernels::active();
  double sum = 0.;
  for (int32_t t = 0; t < k; ++t)
  {
    double const* col = R_.colData(t + 1);
    double const v = (g[t] - K.dot(col, r, t)) / col[t];
    r[t] = v;
    sum += v * v;
  }
  double const rho2 = squares - sum;
  r[k] = rho2 > 0. ? std::sqrt(rho2) : 0.;
  return rho2;
}

void GramCholesky::popBackCols(int32_t count)
{
  R_.popBackCols(count);
  forward_.keepFirst(nbCol());
}

void GramCholesky::eraseCol(int32_t pos)
{
  int32_t const n = nbCol();
  if (pos < 1 || pos > n) throw out_of_range("GramCholesky::eraseCol", std::to_string(pos), "no such column");
  // Column j > pos, moved to j − 1, has rows 1..j: row j is its sub-diagonal
  // entry. It first takes the rotations found at columns pos+1..j−1
  // (rotation l acts on rows l−1 and l), then gives its own, which zeroes
  // row j; its rows 1..j−1 stay where they are (TriangularColumns).
  rotC_.resize(static_cast<size_t>(n - pos));
  rotS_.resize(static_cast<size_t>(n - pos));
  double const* c = rotC_.data();
  double const* s = rotS_.data();
  for (int32_t j = pos + 1; j <= n; ++j)
  {
    double* col = R_.colData(j);
    for (int32_t l = pos + 1; l < j; ++l)
    {
      double const cl = c[l - pos - 1], sl = s[l - pos - 1];
      if (sl == 0.) continue;
      double const x = col[l - 2], y = col[l - 1];
      col[l - 2] = cl * x + sl * y;
      col[l - 1] = cl * y - sl * x;
    }
    double cj, sj;
    col[j - 2] = Qr::givens(col[j - 2], col[j - 1], cj, sj);
    rotC_[static_cast<size_t>(j - pos - 1)] = cj;
    rotS_[static_cast<size_t>(j - pos - 1)] = sj;
  }
  R_.eraseCol(pos);
  forward_.keepFirst(pos - 1);
}

void GramCholesky::solveTransposed(double const* b, double* z) const
{ forward_.solve(R_, nbCol(), b, z); }

void GramCholesky::solve(double* x, int32_t m) const
{
  double* const xs[1] = {x};
  backSubstitute(R_, xs, 1, m < 0 ? nbCol() : m);
}

} // namespace Tolvar
