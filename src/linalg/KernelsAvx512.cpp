/*
 * Implements the kernels on eight-lane registers and publishes them as one table, or a null
 * pointer where the target or compiler does not fit. The dot products accumulate by entry index
 * from zero, while the row kernels give every row the same fused operations in column order, so
 * cutting the rows elsewhere leaves the results unchanged. The table's functions split their
 * columns into groups and pass them to templates whose fixed counts let the inner loops unroll.
 * The sweep down single columns comes from ColumnSweep.h, included under this route's target
 * attribute.
 */
#include "Kernels.h"

// AVX-512F, compiled for it function by function and used only when the
// processor has it. Tails are masked loads and stores of the same fused
// operations as the full vectors, so a row's arithmetic does not depend on
// where it falls.

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#include <immintrin.h>

#include "StreamPrefetch.h"

// AVX2 and FMA are named too because hsum works on 256-bit halves and backColumnsOf uses scalar
// fused multiply-adds.
#define TOLVAR_AVX512 __attribute__((target("avx512f,avx2,fma")))

namespace Tolvar
{

namespace
{

// Sets the low len bits, for len from 1 to 8: 3 gives 0x07, and 8 gives 256 − 1 = 0xff. The shift
// is done on a 32-bit unsigned value, so the ninth bit needed for len = 8 is not lost before the
// subtraction.
TOLVAR_AVX512 inline __mmask8 tailMask(int32_t len) { return static_cast<__mmask8>((1u << len) - 1u); }

/** The lanes' sum as ((l0 + l4) + (l2 + l6)) + ((l1 + l5) + (l3 + l7)): the
 *  two halves through memory (the 256-bit extractions of some compilers'
 *  headers read an undefined register), then in registers. */
TOLVAR_AVX512 inline double hsum(__m512d v)
{
  // The aligned store below faults on an address that is not a multiple of 64.
  alignas(64) double l[8];
  _mm512_store_pd(l, v);
  __m256d const h = _mm256_add_pd(_mm256_load_pd(l), _mm256_load_pd(l + 4));
  __m128d const s = _mm_add_pd(_mm256_castpd256_pd128(h), _mm256_extractf128_pd(h, 1));
  return _mm_cvtsd_f64(_mm_add_sd(s, _mm_unpackhi_pd(s, s)));
}

/** Four accumulators of eight lanes over blocks of 32 entries, then blocks
 *  of 8 and a masked tail into the first. */
TOLVAR_AVX512 double dot(double const* a, double const* b, int32_t n)
{
  __m512d s0 = _mm512_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
  int32_t i = 0;
  // With n = 45 this loop takes 32 entries, the next takes 8, and the mask covers the last 5.
  for (; i + 32 <= n; i += 32)
  {
    s0 = _mm512_fmadd_pd(_mm512_loadu_pd(a + i), _mm512_loadu_pd(b + i), s0);
    s1 = _mm512_fmadd_pd(_mm512_loadu_pd(a + i + 8), _mm512_loadu_pd(b + i + 8), s1);
    s2 = _mm512_fmadd_pd(_mm512_loadu_pd(a + i + 16), _mm512_loadu_pd(b + i + 16), s2);
    s3 = _mm512_fmadd_pd(_mm512_loadu_pd(a + i + 24), _mm512_loadu_pd(b + i + 24), s3);
  }
  for (; i + 8 <= n; i += 8) s0 = _mm512_fmadd_pd(_mm512_loadu_pd(a + i), _mm512_loadu_pd(b + i), s0);
  if (i < n)
  {
    __mmask8 const m = tailMask(n - i);
    // Lanes outside the mask are not read from memory and load as zero, so the tail neither
    // touches entries past n nor changes the other lanes' sums.
    s0 = _mm512_fmadd_pd(_mm512_maskz_loadu_pd(m, a + i), _mm512_maskz_loadu_pd(m, b + i), s0);
  }
  return hsum(_mm512_add_pd(_mm512_add_pd(s0, s1), _mm512_add_pd(s2, s3)));
}

/** dot2 with c read ahead (Ahead) or not: the same operations. */
template <bool Ahead>
TOLVAR_AVX512 inline void dot2Of(double const* c, double const* a, double const* b, int32_t n, double* ra, double* rb)
{
  __m512d s0 = _mm512_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
  __m512d t0 = s0, t1 = s0, t2 = s0, t3 = s0;
  int32_t i = 0;
  for (; i + 32 <= n; i += 32)
  {
    // A block of c is 32 doubles, or 256 bytes: four 64-byte cache lines, matching the template
    // argument. The loop of 8 entries below passes 1 for its 64 bytes.
    if (Ahead) prefetchLines<4>(c + i, streamAhead);
    __m512d const c0 = _mm512_loadu_pd(c + i), c1 = _mm512_loadu_pd(c + i + 8);
    __m512d const c2 = _mm512_loadu_pd(c + i + 16), c3 = _mm512_loadu_pd(c + i + 24);
    // Each of the two sums keeps dot's block sizes, accumulators and final reduction, so *ra has
    // the bits of dot(c, a, n) and *rb those of dot(c, b, n). A change to the layout of one must
    // be made in the other.
    s0 = _mm512_fmadd_pd(c0, _mm512_loadu_pd(a + i), s0);
    t0 = _mm512_fmadd_pd(c0, _mm512_loadu_pd(b + i), t0);
    s1 = _mm512_fmadd_pd(c1, _mm512_loadu_pd(a + i + 8), s1);
    t1 = _mm512_fmadd_pd(c1, _mm512_loadu_pd(b + i + 8), t1);
    s2 = _mm512_fmadd_pd(c2, _mm512_loadu_pd(a + i + 16), s2);
    t2 = _mm512_fmadd_pd(c2, _mm512_loadu_pd(b + i + 16), t2);
    s3 = _mm512_fmadd_pd(c3, _mm512_loadu_pd(a + i + 24), s3);
    t3 = _mm512_fmadd_pd(c3, _mm512_loadu_pd(b + i + 24), t3);
  }
  for (; i + 8 <= n; i += 8)
  {
    if (Ahead) prefetchLines<1>(c + i, streamAhead);
    __m512d const c0 = _mm512_loadu_pd(c + i);
    s0 = _mm512_fmadd_pd(c0, _mm512_loadu_pd(a + i), s0);
    t0 = _mm512_fmadd_pd(c0, _mm512_loadu_pd(b + i), t0);
  }
  if (i < n)
  {
    __mmask8 const m = tailMask(n - i);
    __m512d const c0 = _mm512_maskz_loadu_pd(m, c + i);
    s0 = _mm512_fmadd_pd(c0, _mm512_maskz_loadu_pd(m, a + i), s0);
    t0 = _mm512_fmadd_pd(c0, _mm512_maskz_loadu_pd(m, b + i), t0);
  }
  *ra = hsum(_mm512_add_pd(_mm512_add_pd(s0, s1), _mm512_add_pd(s2, s3)));
  *rb = hsum(_mm512_add_pd(_mm512_add_pd(t0, t1), _mm512_add_pd(t2, t3)));
}

TOLVAR_AVX512 void dot2(double const* c, double const* a, double const* b, int32_t n, double* ra, double* rb)
{ dot2Of<false>(c, a, b, n, ra, rb); }

TOLVAR_AVX512 void dot2Stream(double const* c, double const* a, double const* b, int32_t n, double* ra, double* rb)
{ dot2Of<true>(c, a, b, n, ra, rb); }

/** K columns against v in one pass; each column with two accumulators of
 *  eight lanes over blocks of 16, then a block of 8 and a masked tail into
 *  the first, whatever K. */
template <int K>
TOLVAR_AVX512 inline void dotBlock(double const* const* cols, double const* v, int32_t n, double* out)
{
  // Two accumulators per column, where dot uses four, so dotColumns and dot may round the same
  // product differently.
  __m512d s[K][2];
  #pragma GCC unroll 8
  for (int q = 0; q < K; ++q) s[q][0] = s[q][1] = _mm512_setzero_pd();
  int32_t i = 0;
  for (; i + 16 <= n; i += 16)
  {
    __m512d const v0 = _mm512_loadu_pd(v + i), v1 = _mm512_loadu_pd(v + i + 8);
    #pragma GCC unroll 8
    for (int q = 0; q < K; ++q)
    {
      s[q][0] = _mm512_fmadd_pd(_mm512_loadu_pd(cols[q] + i), v0, s[q][0]);
      s[q][1] = _mm512_fmadd_pd(_mm512_loadu_pd(cols[q] + i + 8), v1, s[q][1]);
    }
  }
  // Runs at most once, since fewer than 16 entries remain: n = 29 splits into 16, 8 and a masked
  // 5.
  for (; i + 8 <= n; i += 8)
  {
    __m512d const v0 = _mm512_loadu_pd(v + i);
    #pragma GCC unroll 8
    for (int q = 0; q < K; ++q) s[q][0] = _mm512_fmadd_pd(_mm512_loadu_pd(cols[q] + i), v0, s[q][0]);
  }
  if (i < n)
  {
    __mmask8 const m = tailMask(n - i);
    __m512d const v0 = _mm512_maskz_loadu_pd(m, v + i);
    #pragma GCC unroll 8
    for (int q = 0; q < K; ++q) s[q][0] = _mm512_fmadd_pd(_mm512_maskz_loadu_pd(m, cols[q] + i), v0, s[q][0]);
  }
  #pragma GCC unroll 8
  for (int q = 0; q < K; ++q) out[q] = hsum(_mm512_add_pd(s[q][0], s[q][1]));
}

TOLVAR_AVX512 void dotColumns(double const* const* cols, int32_t k, double const* v, int32_t n, double* out)
{
  // A column gets the same bits in a group of four as alone, so the grouping is only a matter of
  // speed; k = 6 gives one group and two single columns.
  int32_t j = 0;
  for (; j + 4 <= k; j += 4) dotBlock<4>(cols + j, v, n, out + j);
  for (; j < k; ++j) dotBlock<1>(cols + j, v, n, out + j);
}

// Carries y in registers through all K columns, so each row of y is loaded and stored once per
// group however many columns are added. Rows are counted from `first` with unaligned loads, and no
// operation mixes lanes, so a row's result does not depend on its place in a register.
template <int K>
TOLVAR_AVX512 inline void addBlock(double const* const* cols, double const* coef, int32_t first, int32_t last,
                                   double* y)
{
  __m512d c[K];
  #pragma GCC unroll 8
  for (int q = 0; q < K; ++q) c[q] = _mm512_set1_pd(coef[q]);
  int32_t i = first;
  for (; i + 16 <= last; i += 16)
  {
    __m512d y0 = _mm512_loadu_pd(y + i), y1 = _mm512_loadu_pd(y + i + 8);
    #pragma GCC unroll 8
    for (int q = 0; q < K; ++q)
    {
      y0 = _mm512_fmadd_pd(c[q], _mm512_loadu_pd(cols[q] + i), y0);
      y1 = _mm512_fmadd_pd(c[q], _mm512_loadu_pd(cols[q] + i + 8), y1);
    }
    _mm512_storeu_pd(y + i, y0);
    _mm512_storeu_pd(y + i + 8, y1);
  }
  // Covers a full register and a partial one alike: 13 remaining rows take masks 0xff and then
  // 0x1f.
  for (; i < last; i += 8)
  {
    __mmask8 const m = tailMask(last - i < 8 ? last - i : 8);
    __m512d y0 = _mm512_maskz_loadu_pd(m, y + i);
    #pragma GCC unroll 8
    for (int q = 0; q < K; ++q) y0 = _mm512_fmadd_pd(c[q], _mm512_maskz_loadu_pd(m, cols[q] + i), y0);
    // The store must be masked: rows from `last` on may belong to another thread's range, and
    // writing them back, even unchanged, could undo its work.
    _mm512_mask_storeu_pd(y + i, m, y0);
  }
}

TOLVAR_AVX512 void addColumns(double const* const* cols, double const* coef, int32_t k, int32_t first, int32_t last,
                              double* y)
{
  // Groups run in increasing j, so each row still adds its columns in order. Storing y between
  // groups changes no bits, because a register lane holds the same double as memory.
  int32_t j = 0;
  for (; j + 4 <= k; j += 4) addBlock<4>(cols + j, coef + j, first, last, y);
  for (; j < k; ++j) addBlock<1>(cols + j, coef + j, first, last, y);
}

// One fused multiply-add per entry, which gives the same bits as addColumns with a single column.
TOLVAR_AVX512 void axpy(double alpha, double const* x, int32_t n, double* y)
{
  __m512d const a = _mm512_set1_pd(alpha);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8)
    _mm512_storeu_pd(y + i, _mm512_fmadd_pd(a, _mm512_loadu_pd(x + i), _mm512_loadu_pd(y + i)));
  if (i < n)
  {
    __mmask8 const m = tailMask(n - i);
    _mm512_mask_storeu_pd(y + i, m, _mm512_fmadd_pd(a, _mm512_maskz_loadu_pd(m, x + i), _mm512_maskz_loadu_pd(m, y + i)));
  }
}

/** The rows above a group of W columns of a back substitution, for NB
 *  right-hand sides at once (each column loaded once for all): rows
 *  0..last−1 of y_r += Σ_q coef[r][q]·cols[q], one fused multiply-add per
 *  column in column order, a masked tail as the full vectors. */
template <int NB, int W>
TOLVAR_AVX512 inline void backRows(double const* const* cols, double const (*coef)[8], int32_t last, double* const* ys)
{
  // The second dimension of `coef` stays 8 whatever W is, so the caller can pass the same array
  // type for a full group and for a single column.
  __m512d c[NB][W];
  #pragma GCC unroll 8
  for (int r = 0; r < NB; ++r)
    #pragma GCC unroll 8
    for (int q = 0; q < W; ++q) c[r][q] = _mm512_set1_pd(coef[r][q]);
  int32_t i = 0;
  for (; i + 16 <= last; i += 16)
  {
    __m512d y[NB][2];
    #pragma GCC unroll 8
    for (int r = 0; r < NB; ++r)
    {
      y[r][0] = _mm512_loadu_pd(ys[r] + i);
      y[r][1] = _mm512_loadu_pd(ys[r] + i + 8);
    }
    #pragma GCC unroll 8
    for (int q = 0; q < W; ++q)
    {
      __m512d const a0 = _mm512_loadu_pd(cols[q] + i), a1 = _mm512_loadu_pd(cols[q] + i + 8);
      #pragma GCC unroll 8
      for (int r = 0; r < NB; ++r)
      {
        y[r][0] = _mm512_fmadd_pd(c[r][q], a0, y[r][0]);
        y[r][1] = _mm512_fmadd_pd(c[r][q], a1, y[r][1]);
      }
    }
    #pragma GCC unroll 8
    for (int r = 0; r < NB; ++r)
    {
      _mm512_storeu_pd(ys[r] + i, y[r][0]);
      _mm512_storeu_pd(ys[r] + i + 8, y[r][1]);
    }
  }
  for (; i < last; i += 8)
  {
    __mmask8 const m = tailMask(last - i < 8 ? last - i : 8);
    __m512d y[NB];
    #pragma GCC unroll 8
    for (int r = 0; r < NB; ++r) y[r] = _mm512_maskz_loadu_pd(m, ys[r] + i);
    #pragma GCC unroll 8
    for (int q = 0; q < W; ++q)
    {
      __m512d const a = _mm512_maskz_loadu_pd(m, cols[q] + i);
      #pragma GCC unroll 8
      for (int r = 0; r < NB; ++r) y[r] = _mm512_fmadd_pd(c[r][q], a, y[r]);
    }
    #pragma GCC unroll 8
    for (int r = 0; r < NB; ++r) _mm512_mask_storeu_pd(ys[r] + i, m, y[r]);
  }
}

// Works from the right in groups of up to eight columns. The small triangle of a group is solved
// first, entry by entry, and the negated solutions are kept in coef; the rows above then take all
// the group's columns in one pass. That update can wait because those rows are not read until a
// later group. With t0 = 1 and t1 = 20 the groups are 13..20, 5..12 and 1..4.
template <int NB>
TOLVAR_AVX512 inline void backColumnsOf(double const* const* cols, int32_t t0, int32_t t1, double* const* xs)
{
  for (int32_t g1 = t1; g1 >= t0; g1 -= 8)
  {
    int32_t const g0 = g1 - 7 > t0 ? g1 - 7 : t0, w = g1 - g0 + 1;
    // The column list runs from right to left: with t1 = 20, the group that starts at g1 = 12
    // begins at cols[8].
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
        // The diagonal entry must be nonzero; it is not tested, and a zero would spread infinities
        // or NaNs to the rows above.
        double const v = x[t - 1] / col[t - 1];
        x[t - 1] = v;
        coef[r][q] = -v;
        // Zero-based bounds for rows g0..t−1: with g0 = 13 and t = 20, i runs from 12 to 18. The
        // scalar operation is fused like those of backRows, so a row gets the same bits whether it
        // lies inside the group or above it.
        for (int32_t i = g0 - 1; i < t - 1; ++i)
          x[i] = _mm_cvtsd_f64(_mm_fmadd_sd(_mm_set_sd(-v), _mm_set_sd(col[i]), _mm_set_sd(x[i])));
      }
    }
    if (g0 > 1)
    {
      // Only the last group can be short. Its columns are applied one at a time in the same order
      // q, which rounds as a single pass over them would.
      if (w == 8) backRows<NB, 8>(c, coef, g0 - 1, xs);
      else
        for (int32_t q = 0; q < w; ++q)
        {
          double one[NB][8];
          // With W = 1, backRows reads only entry 0 of each row, so the others stay unset.
          for (int r = 0; r < NB; ++r) one[r][0] = coef[r][q];
          backRows<NB, 1>(c + q, one, g0 - 1, xs);
        }
    }
  }
}

TOLVAR_AVX512 void backColumns(double const* const* cols, int32_t t0, int32_t t1, double* const* xs, int32_t nb)
{
  // Any nb other than 2 is handled as one right-hand side, so xs[0] must be valid.
  if (nb == 2) backColumnsOf<2>(cols, t0, t1, xs);
  else backColumnsOf<1>(cols, t0, t1, xs);
}

/** The chain on R registers of eight rows each, the current column carried
 *  in registers; `m` masks the rows of a last, partial register. */
template <int R>
TOLVAR_AVX512 inline void chainBlock(double* const* cols, double const* c, double const* s, int32_t k, int32_t i,
                                     __mmask8 m)
{
  // x holds the column still being rotated: the second output of rotation t is the first input of
  // rotation t + 1, so it reaches memory only after the last one. The mask applies to all R
  // registers, hence callers with R > 1 must pass 0xff.
  __m512d x[R];
  #pragma GCC unroll 8
  for (int r = 0; r < R; ++r) x[r] = _mm512_maskz_loadu_pd(m, cols[0] + i + 8 * r);
  for (int32_t t = 1; t < k; ++t)
  {
    __m512d const ct = _mm512_set1_pd(c[t - 1]), st = _mm512_set1_pd(s[t - 1]);
    double* a = cols[t - 1] + i;
    double const* b = cols[t] + i;
    #pragma GCC unroll 8
    for (int r = 0; r < R; ++r)
    {
      __m512d const y = _mm512_maskz_loadu_pd(m, b + 8 * r);
      // Both outputs need the old x, so the new a is stored before x is replaced. With c = 0.6, s
      // = 0.8, a = 3 and b = 4, a becomes 1.8 + 3.2 = 5 and b becomes 2.4 − 2.4 = 0.
      _mm512_mask_storeu_pd(a + 8 * r, m, _mm512_fmadd_pd(ct, x[r], _mm512_mul_pd(st, y)));
      x[r] = _mm512_fmsub_pd(ct, y, _mm512_mul_pd(st, x[r]));
    }
  }
  #pragma GCC unroll 8
  for (int r = 0; r < R; ++r) _mm512_mask_storeu_pd(cols[k - 1] + i + 8 * r, m, x[r]);
}

TOLVAR_AVX512 void rotateChain(double* const* cols, double const* c, double const* s, int32_t k, int32_t first,
                               int32_t last)
{
  // Fewer than two columns form no pair to rotate, and with k = 0 chainBlock would index cols[−1].
  if (k < 2) return;
  int32_t i = first;
  for (; i + 32 <= last; i += 32) chainBlock<4>(cols, c, s, k, i, 0xff);
  for (; i < last; i += 8) chainBlock<1>(cols, c, s, k, i, tailMask(last - i < 8 ? last - i : 8));
}

// The included code takes its target attribute from this macro and supplies rotateColumns for the
// table below. It must stay inside the unnamed namespace so that each route keeps its own copy.
#define TOLVAR_SWEEP_TARGET TOLVAR_AVX512
#include "ColumnSweep.h"
#undef TOLVAR_SWEEP_TARGET

// The initialisers are positional and must follow the field order of KernelTable; dot2 and
// dot2Stream share a type, so swapping them would still compile.
KernelTable const table = {"avx512", dot,         dot2,          dot2Stream,      dotColumns, addColumns,
                           axpy,     rotateChain, rotateColumns, backColumns};

} // namespace

// Says only that the route was built; whether the processor can run it is checked by supported()
// in Kernels.cpp.
KernelTable const* avx512KernelTable() { return &table; }

} // namespace Tolvar

#else

namespace Tolvar
{
KernelTable const* avx512KernelTable() { return nullptr; }
} // namespace Tolvar

#endif
