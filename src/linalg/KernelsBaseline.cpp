#include "Kernels.h"
#include "StreamPrefetch.h"

// The portable implementation, built with the compiler's own flags: plain
// multiplications and additions that the compiler may vectorize lane by lane
// but never fuse (no FMA in the baseline instruction sets).

namespace Tolvar
{

namespace
{

/** Four partial sums, lane l taking the entries i ≡ l (mod 4), combined as
 *  (s0 + s1) + (s2 + s3), then the tail. */
double dot(double const* a, double const* b, int32_t n)
{
  double s[4] = {0., 0., 0., 0.};
  int32_t i = 0;
  for (; i + 3 < n; i += 4)
    for (int l = 0; l < 4; ++l) s[l] += a[i + l] * b[i + l];
  for (; i < n; ++i) s[0] += a[i] * b[i];
  return (s[0] + s[1]) + (s[2] + s[3]);
}

/** dot2 with c read ahead (`Ahead`: 8 KB) or not: the same operations. */
template <bool Ahead>
void dot2Of(double const* c, double const* a, double const* b, int32_t n, double* ra, double* rb)
{
  double s[4] = {0., 0., 0., 0.}, t[4] = {0., 0., 0., 0.};
  int32_t i = 0;
  for (; i + 3 < n; i += 4)
  {
    if (Ahead) prefetchLines<1>(c + i, streamAhead);
    for (int l = 0; l < 4; ++l) s[l] += c[i + l] * a[i + l];
    for (int l = 0; l < 4; ++l) t[l] += c[i + l] * b[i + l];
  }
  for (; i < n; ++i)
  {
    s[0] += c[i] * a[i];
    t[0] += c[i] * b[i];
  }
  *ra = (s[0] + s[1]) + (s[2] + s[3]);
  *rb = (t[0] + t[1]) + (t[2] + t[3]);
}

void dot2(double const* c, double const* a, double const* b, int32_t n, double* ra, double* rb)
{ dot2Of<false>(c, a, b, n, ra, rb); }

void dot2Stream(double const* c, double const* a, double const* b, int32_t n, double* ra, double* rb)
{ dot2Of<true>(c, a, b, n, ra, rb); }

void dotColumns(double const* const* cols, int32_t k, double const* v, int32_t n, double* out)
{
  // Two columns share each pass over v; each is summed as dot() sums.
  int32_t j = 0;
  for (; j + 1 < k; j += 2) dot2(v, cols[j], cols[j + 1], n, out + j, out + j + 1);
  if (j < k) out[j] = dot(cols[j], v, n);
}

void addColumns(double const* const* cols, double const* coef, int32_t k, int32_t first, int32_t last, double* y)
{
  // Four columns per pass over y; each row still adds them one by one.
  int32_t j = 0;
  for (; j + 3 < k; j += 4)
  {
    double const *q0 = cols[j], *q1 = cols[j + 1], *q2 = cols[j + 2], *q3 = cols[j + 3];
    double const c0 = coef[j], c1 = coef[j + 1], c2 = coef[j + 2], c3 = coef[j + 3];
    for (int32_t i = first; i < last; ++i)
    {
      double acc = y[i];
      acc += c0 * q0[i];
      acc += c1 * q1[i];
      acc += c2 * q2[i];
      acc += c3 * q3[i];
      y[i] = acc;
    }
  }
  for (; j < k; ++j)
  {
    double const* q = cols[j];
    double const c = coef[j];
    for (int32_t i = first; i < last; ++i) y[i] += c * q[i];
  }
}

void axpy(double alpha, double const* x, int32_t n, double* y)
{
  for (int32_t i = 0; i < n; ++i) y[i] += alpha * x[i];
}

void rotateChain(double* const* cols, double const* c, double const* s, int32_t k, int32_t first, int32_t last)
{
  if (k < 2) return;
  constexpr int32_t chunk = 8;
  for (int32_t i0 = first; i0 < last; i0 += chunk)
  {
    int32_t const len = last - i0 < chunk ? last - i0 : chunk;
    double x[chunk];
    for (int32_t r = 0; r < len; ++r) x[r] = cols[0][i0 + r];
    for (int32_t t = 1; t < k; ++t)
    {
      double* a = cols[t - 1] + i0;
      double* b = cols[t] + i0;
      double const ct = c[t - 1], st = s[t - 1];
      for (int32_t r = 0; r < len; ++r)
      {
        double const y = b[r];
        a[r] = ct * x[r] + st * y;
        x[r] = ct * y - st * x[r];
      }
    }
    double* b = cols[k - 1] + i0;
    for (int32_t r = 0; r < len; ++r) b[r] = x[r];
  }
}

/** Four columns side by side, so that their chains' latencies overlap. */
void rotateColumns(double* const* cols, int32_t nb, double const* c, double const* s, int32_t k)
{
  if (k < 2) return;
  constexpr int32_t group = 4;
  for (int32_t q0 = 0; q0 < nb; q0 += group)
  {
    int32_t const g = nb - q0 < group ? nb - q0 : group;
    double* p[group];
    double x[group];
    for (int32_t q = 0; q < g; ++q)
    {
      p[q] = cols[q0 + q];
      x[q] = p[q][0];
    }
    for (int32_t t = 1; t < k; ++t)
    {
      double const ct = c[t - 1], st = s[t - 1];
      for (int32_t q = 0; q < g; ++q)
      {
        double const y = p[q][t];
        p[q][t - 1] = ct * x[q] + st * y;
        x[q] = ct * y - st * x[q];
      }
    }
    for (int32_t q = 0; q < g; ++q) p[q][k - 1] = x[q];
  }
}

/** Each right-hand side in turn: the block's own rows column by column
 *  (axpy), then the rows above it take all the block's columns in one pass
 *  (addColumns, four columns per pass over the rows): loops the compiler
 *  vectorizes row by row. */
void backColumns(double const* const* cols, int32_t t0, int32_t t1, double* const* xs, int32_t nb)
{
  int32_t const w = t1 - t0 + 1;
  double coef[64];
  for (int32_t r = 0; r < nb; ++r)
  {
    double* const x = xs[r];
    for (int32_t c0 = 0; c0 < w; c0 += 64)
    {
      // columns t1 − c0 down to b0 (at most 64 of them)
      int32_t const top = t1 - c0, b0 = top - 63 > t0 ? top - 63 : t0;
      for (int32_t t = top; t >= b0; --t)
      {
        double const* col = cols[t1 - t];
        double const v = x[t - 1] / col[t - 1];
        x[t - 1] = v;
        axpy(-v, col + (b0 - 1), t - b0, x + (b0 - 1));
        coef[top - t] = -v;
      }
      if (b0 > 1) addColumns(cols + c0, coef, top - b0 + 1, 0, b0 - 1, x);
    }
  }
}

KernelTable const table = {"baseline", dot,         dot2,          dot2Stream, dotColumns, addColumns,
                           axpy,       rotateChain, rotateColumns, backColumns};

} // namespace

KernelTable const* baselineKernelTable() { return &table; }

} // namespace Tolvar
