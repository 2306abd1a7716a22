#ifndef TOLVAR_KERNELS_H
#define TOLVAR_KERNELS_H

#include <cstdint>

namespace Tolvar
{

/** The inner loops of a path, one implementation per instruction set.
 *
 *  Every kernel computes each output entry in an order fixed by the inputs'
 *  lengths alone: never by the alignment of a pointer, nor by where a caller
 *  cut a range of rows or a list of columns to share it among threads. A
 *  dot product's partial sums follow its own index; a row of a sum of
 *  columns (addColumns, rotateChain) gets the same operations, in the same
 *  order, in a vector lane as in the scalar tail. So results are the same
 *  to the bit for every thread count; two implementations differ by
 *  rounding (the vector ones use fused multiply-adds). */
struct KernelTable
{
  char const* name;
  /** aᵀb over n entries. */
  double (*dot)(double const* a, double const* b, int32_t n);
  /** cᵀa and cᵀb in one pass over c. */
  void (*dot2)(double const* c, double const* a, double const* b, int32_t n, double* ra, double* rb);
  /** dot2 with c read ahead, for a pass over a design's contiguous columns:
   *  it asks for the memory 8 KB beyond the entries it sums, a few columns
   *  on (a single core streams the design from memory about a third faster
   *  so; a pass over scattered columns is faster without). The same sums,
   *  bit for bit, as dot2. */
  void (*dot2Stream)(double const* c, double const* a, double const* b, int32_t n, double* ra, double* rb);
  /** out[j] = cols[j]ᵀv for the k columns of n entries (Qᵀv). */
  void (*dotColumns)(double const* const* cols, int32_t k, double const* v, int32_t n, double* out);
  /** y[i] += Σ_j coef[j]·cols[j][i] for rows first ≤ i < last, each row
   *  summed over j = 0..k−1 in that order (Q·w, X_A·w). */
  void (*addColumns)(double const* const* cols, double const* coef, int32_t k, int32_t first, int32_t last,
                     double* y);
  /** y[i] += alpha·x[i], i < n. */
  void (*axpy)(double alpha, double const* x, int32_t n, double* y);
  /** For rows first ≤ i < last, the rotations t = 1..k−1 of the column
   *  pairs (cols[t−1], cols[t]) in that order, (a, b) ← (c·a + s·b,
   *  c·b − s·a) with c[t−1], s[t−1]: the chain that removes a column of a
   *  thin QR factor. Each entry is read and written once. */
  void (*rotateChain)(double* const* cols, double const* c, double const* s, int32_t k, int32_t first,
                      int32_t last);
  /** The same chain down each of nb columns, in place: for each column p,
   *  rotations t = 1..k−1 of the entries (p[t−1], p[t]) in that order, each
   *  entry computed as a row of rotateChain computes it (the rotations of
   *  a triangular factor's columns on an erasure). */
  void (*rotateColumns)(double* const* cols, int32_t nb, double const* c, double const* s, int32_t k);
  /** Columns t1, t1−1, ..., t0 of a back substitution x ← R⁻¹x with the
   *  upper triangular R, for nb ≤ 2 right-hand sides xs[0..nb) at once
   *  (each column of R read once for both): cols[q] holds rows 1..t of
   *  column t = t1 − q; from the last column, x_t ← x_t / R_tt, then
   *  x_i ← x_i + (−x_t)·R_it for every row i < t, the arithmetic of axpy.
   *  Each entry takes the columns one by one from the right, so results
   *  do not depend on how a caller cuts the columns into calls. */
  void (*backColumns)(double const* const* cols, int32_t t0, int32_t t1, double* const* xs, int32_t nb);
};

/** The instruction sets the kernels are built for. */
enum class KernelRoute
{
  Baseline,  // the compiler's flags (x86-64: SSE2), no fused multiply-add
  Avx2,      // AVX2 and FMA
  Avx512     // AVX-512F
};

/** The implementation in use, chosen once from the processor: the widest
 *  route it supports, unless the environment variable TOLVAR_KERNELS names
 *  another ("baseline", "avx2", "avx512"; a route the processor lacks falls
 *  back to the widest one below it). */
class Kernels
{
  public:
    static KernelTable const& active();
    /** The table of `route`, or null when this build or processor lacks it. */
    static KernelTable const* table(KernelRoute route);
    /** Makes `route` (or the widest supported one below it) the active
     *  table; returns the route now in use. Not to be called while a
     *  computation runs: every kernel of a run must come from one table. */
    static KernelRoute select(KernelRoute route);
    static KernelRoute activeRoute();
    static char const* routeName(KernelRoute route);
};

/** The tables of each route (KernelsBaseline.cpp, KernelsAvx2.cpp,
 *  KernelsAvx512.cpp); null where the compiler cannot build the route. */
KernelTable const* baselineKernelTable();
KernelTable const* avx2KernelTable();
KernelTable const* avx512KernelTable();

} // namespace Tolvar

#endif
