// The chain of plane rotations swept down columns in place, four columns to
// a register (one lane per column), for the AVX2 and AVX-512 kernels: each
// file defines TOLVAR_SWEEP_TARGET (its target attribute) and includes this
// header inside its anonymous namespace.
//
// A column's entries t−1 and t take rotation t in turn, the new entry t − 1
// final once it is out, the new entry t carried to the next rotation. Four
// rows of four columns are loaded and transposed in registers into four
// row vectors, swept, and the four finished rows t−1..t+2 transposed back
// and stored: no copy of the columns outside the registers. Each entry gets
// (a, b) ← (fma(c, a, s·b), fms(c, b, s·a)), the arithmetic of rotateChain,
// in a lane as in the scalar tail; groups of columns run side by side so
// the chains' latency overlaps.

#ifndef TOLVAR_SWEEP_TARGET
#error "define TOLVAR_SWEEP_TARGET before including ColumnSweep.h"
#endif

TOLVAR_SWEEP_TARGET inline void transpose4(__m256d& r0, __m256d& r1, __m256d& r2, __m256d& r3)
{
  __m256d const t0 = _mm256_unpacklo_pd(r0, r1), t1 = _mm256_unpackhi_pd(r0, r1);
  __m256d const t2 = _mm256_unpacklo_pd(r2, r3), t3 = _mm256_unpackhi_pd(r2, r3);
  r0 = _mm256_permute2f128_pd(t0, t2, 0x20);
  r1 = _mm256_permute2f128_pd(t1, t3, 0x20);
  r2 = _mm256_permute2f128_pd(t0, t2, 0x31);
  r3 = _mm256_permute2f128_pd(t1, t3, 0x31);
}

TOLVAR_SWEEP_TARGET inline double sweepMul(double a, double b)
{ return _mm_cvtsd_f64(_mm_mul_sd(_mm_set_sd(a), _mm_set_sd(b))); }

TOLVAR_SWEEP_TARGET inline double sweepFma(double a, double b, double c)
{ return _mm_cvtsd_f64(_mm_fmadd_sd(_mm_set_sd(a), _mm_set_sd(b), _mm_set_sd(c))); }

TOLVAR_SWEEP_TARGET inline double sweepFms(double a, double b, double c)
{ return _mm_cvtsd_f64(_mm_fmsub_sd(_mm_set_sd(a), _mm_set_sd(b), _mm_set_sd(c))); }

/** One column, scalar. */
TOLVAR_SWEEP_TARGET inline void sweepColumn(double* p, double const* c, double const* s, int32_t k)
{
  double x = p[0];
  for (int32_t t = 1; t < k; ++t)
  {
    double const y = p[t];
    p[t - 1] = sweepFma(c[t - 1], x, sweepMul(s[t - 1], y));
    x = sweepFms(c[t - 1], y, sweepMul(s[t - 1], x));
  }
  p[k - 1] = x;
}

/** G groups of four columns, k ≥ 2. */
template <int G>
TOLVAR_SWEEP_TARGET inline void sweepGroups(double* const* cols, double const* c, double const* s, int32_t k)
{
  __m256d x[G];
  #pragma GCC unroll 4
  for (int g = 0; g < G; ++g)
    x[g] = _mm256_set_pd(cols[4 * g + 3][0], cols[4 * g + 2][0], cols[4 * g + 1][0], cols[4 * g][0]);
  int32_t t = 1;
  for (; t + 4 <= k; t += 4)
  {
    __m256d ct[4], st[4];
    #pragma GCC unroll 4
    for (int r = 0; r < 4; ++r)
    {
      ct[r] = _mm256_set1_pd(c[t - 1 + r]);
      st[r] = _mm256_set1_pd(s[t - 1 + r]);
    }
    #pragma GCC unroll 4
    for (int g = 0; g < G; ++g)
    {
      double* const* p = cols + 4 * g;
      __m256d y[4];
      #pragma GCC unroll 4
      for (int q = 0; q < 4; ++q) y[q] = _mm256_loadu_pd(p[q] + t);
      transpose4(y[0], y[1], y[2], y[3]);
      __m256d o[4];
      #pragma GCC unroll 4
      for (int r = 0; r < 4; ++r)
      {
        o[r] = _mm256_fmadd_pd(ct[r], x[g], _mm256_mul_pd(st[r], y[r]));
        x[g] = _mm256_fmsub_pd(ct[r], y[r], _mm256_mul_pd(st[r], x[g]));
      }
      transpose4(o[0], o[1], o[2], o[3]);
      #pragma GCC unroll 4
      for (int q = 0; q < 4; ++q) _mm256_storeu_pd(p[q] + t - 1, o[q]);
    }
  }
  #pragma GCC unroll 4
  for (int g = 0; g < G; ++g)
  {
    alignas(32) double lane[4];
    _mm256_store_pd(lane, x[g]);
    for (int q = 0; q < 4; ++q)
    {
      double* p = cols[4 * g + q];
      double v = lane[q];
      for (int32_t u = t; u < k; ++u)
      {
        double const y = p[u];
        p[u - 1] = sweepFma(c[u - 1], v, sweepMul(s[u - 1], y));
        v = sweepFms(c[u - 1], y, sweepMul(s[u - 1], v));
      }
      p[k - 1] = v;
    }
  }
}

TOLVAR_SWEEP_TARGET void rotateColumns(double* const* cols, int32_t nb, double const* c, double const* s, int32_t k)
{
  if (k < 2) return;
  int32_t q = 0;
  for (; q + 16 <= nb; q += 16) sweepGroups<4>(cols + q, c, s, k);
  for (; q + 4 <= nb; q += 4) sweepGroups<1>(cols + q, c, s, k);
  for (; q < nb; ++q) sweepColumn(cols[q], c, s, k);
}
