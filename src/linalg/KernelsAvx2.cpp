#include "Kernels.h"

// AVX2 and FMA, compiled for those instructions function by function (the
// rest of the package keeps the compiler's flags) and used only when the
// processor has them. Every floating-point operation is written out as an
// intrinsic, the scalar tails included, so that a row gets the same fused
// operations in a vector lane as in the tail.

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#include <immintrin.h>

#include "StreamPrefetch.h"

#define TOLVAR_AVX2 __attribute__((target("avx2,fma")))

namespace Tolvar
{

namespace
{

TOLVAR_AVX2 inline double hsum(__m256d v)
{
  __m128d const s = _mm_add_pd(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1));
  return _mm_cvtsd_f64(_mm_add_sd(s, _mm_unpackhi_pd(s, s)));
}

TOLVAR_AVX2 inline double fmaScalar(double a, double b, double c)
{ return _mm_cvtsd_f64(_mm_fmadd_sd(_mm_set_sd(a), _mm_set_sd(b), _mm_set_sd(c))); }

TOLVAR_AVX2 inline double addScalar(double a, double b)
{ return _mm_cvtsd_f64(_mm_add_sd(_mm_set_sd(a), _mm_set_sd(b))); }

/** Four accumulators of four lanes over blocks of 16 entries, then blocks
 *  of 4 into the first, then a scalar tail. */
TOLVAR_AVX2 double dot(double const* a, double const* b, int32_t n)
{
  __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
  int32_t i = 0;
  for (; i + 16 <= n; i += 16)
  {
    s0 = _mm256_fmadd_pd(_mm256_loadu_pd(a + i), _mm256_loadu_pd(b + i), s0);
    s1 = _mm256_fmadd_pd(_mm256_loadu_pd(a + i + 4), _mm256_loadu_pd(b + i + 4), s1);
    s2 = _mm256_fmadd_pd(_mm256_loadu_pd(a + i + 8), _mm256_loadu_pd(b + i + 8), s2);
    s3 = _mm256_fmadd_pd(_mm256_loadu_pd(a + i + 12), _mm256_loadu_pd(b + i + 12), s3);
  }
  for (; i + 4 <= n; i += 4) s0 = _mm256_fmadd_pd(_mm256_loadu_pd(a + i), _mm256_loadu_pd(b + i), s0);
  double t = 0.;
  for (; i < n; ++i) t = fmaScalar(a[i], b[i], t);
  return addScalar(hsum(_mm256_add_pd(_mm256_add_pd(s0, s1), _mm256_add_pd(s2, s3))), t);
}

/** cᵀa and cᵀb, each summed exactly as dot() sums. */
/** dot2 with c read ahead (Ahead) or not: the same operations. */
template <bool Ahead>
TOLVAR_AVX2 inline void dot2Of(double const* c, double const* a, double const* b, int32_t n, double* ra, double* rb)
{
  __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
  __m256d t0 = s0, t1 = s0, t2 = s0, t3 = s0;
  int32_t i = 0;
  for (; i + 16 <= n; i += 16)
  {
    if (Ahead) prefetchLines<2>(c + i, streamAhead);
    __m256d const c0 = _mm256_loadu_pd(c + i), c1 = _mm256_loadu_pd(c + i + 4);
    __m256d const c2 = _mm256_loadu_pd(c + i + 8), c3 = _mm256_loadu_pd(c + i + 12);
    s0 = _mm256_fmadd_pd(c0, _mm256_loadu_pd(a + i), s0);
    t0 = _mm256_fmadd_pd(c0, _mm256_loadu_pd(b + i), t0);
    s1 = _mm256_fmadd_pd(c1, _mm256_loadu_pd(a + i + 4), s1);
    t1 = _mm256_fmadd_pd(c1, _mm256_loadu_pd(b + i + 4), t1);
    s2 = _mm256_fmadd_pd(c2, _mm256_loadu_pd(a + i + 8), s2);
    t2 = _mm256_fmadd_pd(c2, _mm256_loadu_pd(b + i + 8), t2);
    s3 = _mm256_fmadd_pd(c3, _mm256_loadu_pd(a + i + 12), s3);
    t3 = _mm256_fmadd_pd(c3, _mm256_loadu_pd(b + i + 12), t3);
  }
  for (; i + 4 <= n; i += 4)
  {
    if (Ahead) prefetchLines<1>(c + i, streamAhead);
    __m256d const c0 = _mm256_loadu_pd(c + i);
    s0 = _mm256_fmadd_pd(c0, _mm256_loadu_pd(a + i), s0);
    t0 = _mm256_fmadd_pd(c0, _mm256_loadu_pd(b + i), t0);
  }
  double u = 0., w = 0.;
  for (; i < n; ++i)
  {
    u = fmaScalar(c[i], a[i], u);
    w = fmaScalar(c[i], b[i], w);
  }
  *ra = addScalar(hsum(_mm256_add_pd(_mm256_add_pd(s0, s1), _mm256_add_pd(s2, s3))), u);
  *rb = addScalar(hsum(_mm256_add_pd(_mm256_add_pd(t0, t1), _mm256_add_pd(t2, t3))), w);
}

TOLVAR_AVX2 void dot2(double const* c, double const* a, double const* b, int32_t n, double* ra, double* rb)
{ dot2Of<false>(c, a, b, n, ra, rb); }

TOLVAR_AVX2 void dot2Stream(double const* c, double const* a, double const* b, int32_t n, double* ra, double* rb)
{ dot2Of<true>(c, a, b, n, ra, rb); }

/** K columns against v in one pass; each column with two accumulators of
 *  four lanes over blocks of 8, then blocks of 4 into the first, then a
 *  scalar tail, whatever K. */
template <int K>
TOLVAR_AVX2 inline void dotBlock(double const* const* cols, double const* v, int32_t n, double* out)
{
  __m256d s[K][2];
  #pragma GCC unroll 8
  for (int q = 0; q < K; ++q) s[q][0] = s[q][1] = _mm256_setzero_pd();
  int32_t i = 0;
  for (; i + 8 <= n; i += 8)
  {
    __m256d const v0 = _mm256_loadu_pd(v + i), v1 = _mm256_loadu_pd(v + i + 4);
    #pragma GCC unroll 8
    for (int q = 0; q < K; ++q)
    {
      s[q][0] = _mm256_fmadd_pd(_mm256_loadu_pd(cols[q] + i), v0, s[q][0]);
      s[q][1] = _mm256_fmadd_pd(_mm256_loadu_pd(cols[q] + i + 4), v1, s[q][1]);
    }
  }
  for (; i + 4 <= n; i += 4)
  {
    __m256d const v0 = _mm256_loadu_pd(v + i);
    #pragma GCC unroll 8
    for (int q = 0; q < K; ++q) s[q][0] = _mm256_fmadd_pd(_mm256_loadu_pd(cols[q] + i), v0, s[q][0]);
  }
  double t[K];
  #pragma GCC unroll 8
  for (int q = 0; q < K; ++q) t[q] = 0.;
  for (; i < n; ++i)
    #pragma GCC unroll 8
    for (int q = 0; q < K; ++q) t[q] = fmaScalar(cols[q][i], v[i], t[q]);
  #pragma GCC unroll 8
  for (int q = 0; q < K; ++q) out[q] = addScalar(hsum(_mm256_add_pd(s[q][0], s[q][1])), t[q]);
}

TOLVAR_AVX2 void dotColumns(double const* const* cols, int32_t k, double const* v, int32_t n, double* out)
{
  int32_t j = 0;
  for (; j + 4 <= k; j += 4) dotBlock<4>(cols + j, v, n, out + j);
  for (; j < k; ++j) dotBlock<1>(cols + j, v, n, out + j);
}

/** Rows first..last−1 of y += Σ_q coef[q]·cols[q] for K columns, each row
 *  one fused multiply-add per column in column order. */
template <int K>
TOLVAR_AVX2 inline void addBlock(double const* const* cols, double const* coef, int32_t first, int32_t last,
                                 double* y)
{
  __m256d c[K];
  #pragma GCC unroll 8
  for (int q = 0; q < K; ++q) c[q] = _mm256_set1_pd(coef[q]);
  int32_t i = first;
  for (; i + 8 <= last; i += 8)
  {
    __m256d y0 = _mm256_loadu_pd(y + i), y1 = _mm256_loadu_pd(y + i + 4);
    #pragma GCC unroll 8
    for (int q = 0; q < K; ++q)
    {
      y0 = _mm256_fmadd_pd(c[q], _mm256_loadu_pd(cols[q] + i), y0);
      y1 = _mm256_fmadd_pd(c[q], _mm256_loadu_pd(cols[q] + i + 4), y1);
    }
    _mm256_storeu_pd(y + i, y0);
    _mm256_storeu_pd(y + i + 4, y1);
  }
  for (; i < last; ++i)
  {
    double acc = y[i];
    #pragma GCC unroll 8
    for (int q = 0; q < K; ++q) acc = fmaScalar(coef[q], cols[q][i], acc);
    y[i] = acc;
  }
}

TOLVAR_AVX2 void addColumns(double const* const* cols, double const* coef, int32_t k, int32_t first, int32_t last,
                            double* y)
{
  int32_t j = 0;
  for (; j + 4 <= k; j += 4) addBlock<4>(cols + j, coef + j, first, last, y);
  for (; j < k; ++j) addBlock<1>(cols + j, coef + j, first, last, y);
}

TOLVAR_AVX2 void axpy(double alpha, double const* x, int32_t n, double* y)
{
  __m256d const a = _mm256_set1_pd(alpha);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8)
  {
    _mm256_storeu_pd(y + i, _mm256_fmadd_pd(a, _mm256_loadu_pd(x + i), _mm256_loadu_pd(y + i)));
    _mm256_storeu_pd(y + i + 4, _mm256_fmadd_pd(a, _mm256_loadu_pd(x + i + 4), _mm256_loadu_pd(y + i + 4)));
  }
  for (; i < n; ++i) y[i] = fmaScalar(alpha, x[i], y[i]);
}

/** The rows above a group of W columns of a back substitution, for NB
 *  right-hand sides at once (each column loaded once for all): rows
 *  0..last−1 of y_r += Σ_q coef[r][q]·cols[q], one fused multiply-add per
 *  column in column order, in the scalar tail as in the vectors. */
template <int NB, int W>
TOLVAR_AVX2 inline void backRows(double const* const* cols, double const (*coef)[8], int32_t last, double* const* ys)
{
  __m256d c[NB][W];
  #pragma GCC unroll 8
  for (int r = 0; r < NB; ++r)
    #pragma GCC unroll 8
    for (int q = 0; q < W; ++q) c[r][q] = _mm256_set1_pd(coef[r][q]);
  int32_t i = 0;
  for (; i + 8 <= last; i += 8)
  {
    __m256d y[NB][2];
    #pragma GCC unroll 8
    for (int r = 0; r < NB; ++r)
    {
      y[r][0] = _mm256_loadu_pd(ys[r] + i);
      y[r][1] = _mm256_loadu_pd(ys[r] + i + 4);
    }
    #pragma GCC unroll 8
    for (int q = 0; q < W; ++q)
    {
      __m256d const a0 = _mm256_loadu_pd(cols[q] + i), a1 = _mm256_loadu_pd(cols[q] + i + 4);
      #pragma GCC unroll 8
      for (int r = 0; r < NB; ++r)
      {
        y[r][0] = _mm256_fmadd_pd(c[r][q], a0, y[r][0]);
        y[r][1] = _mm256_fmadd_pd(c[r][q], a1, y[r][1]);
      }
    }
    #pragma GCC unroll 8
    for (int r = 0; r < NB; ++r)
    {
      _mm256_storeu_pd(ys[r] + i, y[r][0]);
      _mm256_storeu_pd(ys[r] + i + 4, y[r][1]);
    }
  }
  for (; i < last; ++i)
    #pragma GCC unroll 8
    for (int r = 0; r < NB; ++r)
    {
      double acc = ys[r][i];
      #pragma GCC unroll 8
      for (int q = 0; q < W; ++q) acc = fmaScalar(coef[r][q], cols[q][i], acc);
      ys[r][i] = acc;
    }
}

template <int NB>
TOLVAR_AVX2 inline void backColumnsOf(double const* const* cols, int32_t t0, int32_t t1, double* const* xs)
{
  for (int32_t g1 = t1; g1 >= t0; g1 -= 8)
  {
    int32_t const g0 = g1 - 7 > t0 ? g1 - 7 : t0, w = g1 - g0 + 1;
    double const* const* c = cols + (t1 - g1);
    double coef[NB][8];
    // The group's own rows g0..g1, entry by entry.
    for (int32_t q = 0; q < w; ++q)
    {
      int32_t const t = g1 - q;
      double const* col = c[q];
      #pragma GCC unroll 2
      for (int r = 0; r < NB; ++r)
      {
        double* x = xs[r];
        double const v = x[t - 1] / col[t - 1];
        x[t - 1] = v;
        coef[r][q] = -v;
        for (int32_t i = g0 - 1; i < t - 1; ++i) x[i] = fmaScalar(-v, col[i], x[i]);
      }
    }
    if (g0 > 1)
    {
      if (w == 8) backRows<NB, 8>(c, coef, g0 - 1, xs);
      else
        for (int32_t q = 0; q < w; ++q)
        {
          double one[NB][8];
          for (int r = 0; r < NB; ++r) one[r][0] = coef[r][q];
          backRows<NB, 1>(c + q, one, g0 - 1, xs);
        }
    }
  }
}

TOLVAR_AVX2 void backColumns(double const* const* cols, int32_t t0, int32_t t1, double* const* xs, int32_t nb)
{
  if (nb == 2) backColumnsOf<2>(cols, t0, t1, xs);
  else backColumnsOf<1>(cols, t0, t1, xs);
}

/** The chain on R registers of four rows each (R·4 rows), the current
 *  column carried in registers: (a, b) ← (c·a + s·b, c·b − s·a) as
 *  fma(c, a, s·b) and fma(c, b, −(s·a)). */
template <int R>
TOLVAR_AVX2 inline void chainBlock(double* const* cols, double const* c, double const* s, int32_t k, int32_t i)
{
  __m256d x[R];
  #pragma GCC unroll 8
  for (int r = 0; r < R; ++r) x[r] = _mm256_loadu_pd(cols[0] + i + 4 * r);
  for (int32_t t = 1; t < k; ++t)
  {
    __m256d const ct = _mm256_set1_pd(c[t - 1]), st = _mm256_set1_pd(s[t - 1]);
    double* a = cols[t - 1] + i;
    double const* b = cols[t] + i;
    #pragma GCC unroll 8
    for (int r = 0; r < R; ++r)
    {
      __m256d const y = _mm256_loadu_pd(b + 4 * r);
      _mm256_storeu_pd(a + 4 * r, _mm256_fmadd_pd(ct, x[r], _mm256_mul_pd(st, y)));
      x[r] = _mm256_fmsub_pd(ct, y, _mm256_mul_pd(st, x[r]));
    }
  }
  #pragma GCC unroll 8
  for (int r = 0; r < R; ++r) _mm256_storeu_pd(cols[k - 1] + i + 4 * r, x[r]);
}

TOLVAR_AVX2 inline double mulScalar(double a, double b) { return _mm_cvtsd_f64(_mm_mul_sd(_mm_set_sd(a), _mm_set_sd(b))); }

TOLVAR_AVX2 inline double fmsScalar(double a, double b, double c)
{ return _mm_cvtsd_f64(_mm_fmsub_sd(_mm_set_sd(a), _mm_set_sd(b), _mm_set_sd(c))); }

TOLVAR_AVX2 void rotateChain(double* const* cols, double const* c, double const* s, int32_t k, int32_t first,
                             int32_t last)
{
  if (k < 2) return;
  int32_t i = first;
  for (; i + 16 <= last; i += 16) chainBlock<4>(cols, c, s, k, i);
  for (; i + 4 <= last; i += 4) chainBlock<1>(cols, c, s, k, i);
  for (; i < last; ++i)
  {
    double x = cols[0][i];
    for (int32_t t = 1; t < k; ++t)
    {
      double const y = cols[t][i];
      cols[t - 1][i] = fmaScalar(c[t - 1], x, mulScalar(s[t - 1], y));
      x = fmsScalar(c[t - 1], y, mulScalar(s[t - 1], x));
    }
    cols[k - 1][i] = x;
  }
}

#define TOLVAR_SWEEP_TARGET TOLVAR_AVX2
#include "ColumnSweep.h"
#undef TOLVAR_SWEEP_TARGET

KernelTable const table = {"avx2", dot,         dot2,          dot2Stream, dotColumns, addColumns,
                           axpy,   rotateChain, rotateColumns, backColumns};

} // namespace

KernelTable const* avx2KernelTable() { return &table; }

} // namespace Tolvar

#else

namespace Tolvar
{
KernelTable const* avx2KernelTable() { return nullptr; }
} // namespace Tolvar

#endif
