// The vector kernels of every route this processor supports against the
// baseline kernels: within the rounding bound of each sum on random and
// adversarial data (denormals, huge and tiny values, mixed scales, zeros),
// lengths around every vector width and unaligned starts; and bit-identical
// however a range of rows or a list of columns is cut, which is what makes
// results independent of the number of threads.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "linalg/Kernels.h"

using namespace Tolvar;

namespace
{
double const eps = std::numeric_limits<double>::epsilon();
// Absolute rounding of a product or a sum in the subnormal range.
double const tinyFloor = 64. * std::numeric_limits<double>::denorm_min();

/** Restores the route in use when it goes out of scope. */
struct RouteGuard
{
  KernelRoute saved = Kernels::activeRoute();
  ~RouteGuard() { Kernels::select(saved); }
};

std::vector<KernelTable const*> vectorRoutes()
{
  std::vector<KernelTable const*> t;
  for (KernelRoute r : {KernelRoute::Avx2, KernelRoute::Avx512})
    if (KernelTable const* k = Kernels::table(r)) t.push_back(k);
  return t;
}

KernelTable const& baseline() { return *Kernels::table(KernelRoute::Baseline); }

enum class Data { Normal, Huge, Tiny, Subnormal, MixedScales, SparseZeros };
char const* nameOf(Data d)
{
  switch (d)
  {
    case Data::Normal: return "normal";
    case Data::Huge: return "huge";
    case Data::Tiny: return "tiny";
    case Data::Subnormal: return "subnormal";
    case Data::MixedScales: return "mixed scales";
    case Data::SparseZeros: return "mostly zeros";
  }
  return "?";
}
Data const allData[] = {Data::Normal, Data::Huge, Data::Tiny, Data::Subnormal, Data::MixedScales, Data::SparseZeros};

/** n values of kind d starting `offset` doubles into an aligned buffer
 *  (so that vector loads start unaligned); the buffer is returned. */
double* fill(std::vector<double>& buffer, int32_t n, int32_t offset, Data d, std::mt19937& gen)
{
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> unif;
  buffer.assign(static_cast<size_t>(n + offset + 8), std::nan(""));
  double* v = buffer.data() + offset;
  for (int32_t i = 0; i < n; ++i)
  {
    double x = normal(gen);
    switch (d)
    {
      case Data::Normal: break;
      case Data::Huge: x *= 1e150; break;
      case Data::Tiny: x *= 1e-150; break;
      case Data::Subnormal: x *= 1e-310; break;
      case Data::MixedScales: x *= std::pow(10., 300. * unif(gen) - 150.); break;
      case Data::SparseZeros: if (unif(gen) < 0.8) x = 0.; break;
    }
    v[i] = x;
  }
  return v;
}

/** Lengths around every vector width and block size, and a long one. */
std::vector<int32_t> lengths()
{
  std::vector<int32_t> n;
  for (int32_t i = 0; i <= 40; ++i) n.push_back(i);
  for (int32_t i : {63, 64, 65, 127, 129, 1000, 1003}) n.push_back(i);
  return n;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

/** Bound on the rounding of a sum of `terms` terms whose absolute values add up to `mass`. */
double sumBound(int32_t terms, double mass) { return 2. * (terms + 2) * eps * mass + terms * tinyFloor; }
} // namespace

TEST(Kernels, RoutesAreChosenFromTheProcessorAndCanBeForcedToTheBaseline)
{
  RouteGuard guard;
  ASSERT_NE(Kernels::table(KernelRoute::Baseline), nullptr);
  EXPECT_EQ(&Kernels::active(), Kernels::table(Kernels::activeRoute()));
  char const* env = std::getenv("TOLVAR_KERNELS");
  if (env != nullptr && std::string(env) == "baseline")
  {
    EXPECT_EQ(Kernels::activeRoute(), KernelRoute::Baseline) << "TOLVAR_KERNELS=baseline";
  }
  else if (env == nullptr)
  {
    KernelRoute widest = KernelRoute::Baseline;
    for (KernelRoute r : {KernelRoute::Avx2, KernelRoute::Avx512})
      if (Kernels::table(r)) widest = r;
    EXPECT_EQ(Kernels::activeRoute(), widest);
  }
  EXPECT_EQ(Kernels::select(KernelRoute::Baseline), KernelRoute::Baseline);
  EXPECT_STREQ(Kernels::active().name, "baseline");
  // A route the processor lacks falls back to the widest one below it.
  KernelRoute const r = Kernels::select(KernelRoute::Avx512);
  EXPECT_NE(Kernels::table(r), nullptr);
  EXPECT_EQ(&Kernels::active(), Kernels::table(r));
  if (Kernels::table(KernelRoute::Avx512) == nullptr) { EXPECT_NE(r, KernelRoute::Avx512); }
  for (KernelRoute q : {KernelRoute::Baseline, KernelRoute::Avx2, KernelRoute::Avx512})
    if (KernelTable const* t = Kernels::table(q)) { EXPECT_STREQ(t->name, Kernels::routeName(q)); }
}

TEST(Kernels, DotProductsAgreeWithTheBaselineWithinRounding)
{
  std::mt19937 gen(1);
  std::vector<double> ba, bb, bc;
  for (KernelTable const* K : vectorRoutes())
    for (Data d : allData)
      for (int32_t n : lengths())
      {
        int32_t const offset = n % 7;
        double const* a = fill(ba, n, offset, d, gen);
        double const* b = fill(bb, n, (offset + 3) % 8, Data::Normal, gen);
        double const* c = fill(bc, n, (offset + 5) % 8, d, gen);
        double massAb = 0., massCa = 0., massCb = 0.;
        for (int32_t i = 0; i < n; ++i)
        {
          massAb += std::fabs(a[i] * b[i]);
          massCa += std::fabs(c[i] * a[i]);
          massCb += std::fabs(c[i] * b[i]);
        }
        std::string const what = std::string(K->name) + ", " + nameOf(d) + ", n = " + std::to_string(n);
        EXPECT_NEAR(K->dot(a, b, n), baseline().dot(a, b, n), sumBound(n, massAb)) << what;
        double r1, r2, s1, s2;
        K->dot2(c, a, b, n, &r1, &r2);
        baseline().dot2(c, a, b, n, &s1, &s2);
        EXPECT_NEAR(r1, s1, sumBound(n, massCa)) << what;
        EXPECT_NEAR(r2, s2, sumBound(n, massCb)) << what;
        // dot2 sums each product as dot does.
        EXPECT_TRUE(sameBits(r1, K->dot(c, a, n))) << what;
        EXPECT_TRUE(sameBits(r2, K->dot(c, b, n))) << what;
      }
}

TEST(Kernels, StreamingPairIsThePairToTheBit)
{
  // A screened step reads some columns with dot2 and a whole pass reads
  // them with dot2Stream: the two must give every entry the same bits, on
  // every route, the baseline included (its read-ahead runs past the ends
  // of the arrays, which a prefetch may).
  std::mt19937 gen(7);
  std::vector<double> ba, bb, bc;
  std::vector<KernelTable const*> routes = vectorRoutes();
  routes.push_back(&baseline());
  for (KernelTable const* K : routes)
    for (Data d : allData)
      for (int32_t n : lengths())
      {
        double const* a = fill(ba, n, (n + 1) % 8, Data::Normal, gen);
        double const* b = fill(bb, n, (n + 4) % 8, d, gen);
        double const* c = fill(bc, n, n % 5, d, gen);
        double r1, r2, s1, s2;
        K->dot2(c, a, b, n, &r1, &r2);
        K->dot2Stream(c, a, b, n, &s1, &s2);
        std::string const what = std::string(K->name) + ", " + nameOf(d) + ", n = " + std::to_string(n);
        EXPECT_TRUE(sameBits(r1, s1)) << what;
        EXPECT_TRUE(sameBits(r2, s2)) << what;
      }
}

TEST(Kernels, ColumnKernelsAgreeWithTheBaselineWithinRounding)
{
  std::mt19937 gen(2);
  int32_t const k = 11;
  for (KernelTable const* K : vectorRoutes())
    for (Data d : allData)
      for (int32_t n : lengths())
      {
        std::vector<std::vector<double>> store(k);
        std::vector<double const*> cols(k);
        for (int32_t j = 0; j < k; ++j) cols[static_cast<size_t>(j)] = fill(store[static_cast<size_t>(j)], n, j % 8, d, gen);
        std::vector<double> bv, bcoef, by;
        double const* v = fill(bv, n, 1, Data::Normal, gen);
        double const* coef = fill(bcoef, k, 0, Data::Normal, gen);
        std::string const what = std::string(K->name) + ", " + nameOf(d) + ", n = " + std::to_string(n);

        std::vector<double> out(k), ref(k);
        K->dotColumns(cols.data(), k, v, n, out.data());
        baseline().dotColumns(cols.data(), k, v, n, ref.data());
        for (int32_t j = 0; j < k; ++j)
        {
          double mass = 0.;
          for (int32_t i = 0; i < n; ++i) mass += std::fabs(cols[static_cast<size_t>(j)][i] * v[i]);
          EXPECT_NEAR(out[static_cast<size_t>(j)], ref[static_cast<size_t>(j)], sumBound(n, mass)) << what;
        }

        double const* y0 = fill(by, n, 3, d, gen);
        std::vector<double> y(y0, y0 + n), yRef(y0, y0 + n);
        K->addColumns(cols.data(), coef, k, 0, n, y.data());
        baseline().addColumns(cols.data(), coef, k, 0, n, yRef.data());
        for (int32_t i = 0; i < n; ++i)
        {
          double mass = std::fabs(y0[i]);
          for (int32_t j = 0; j < k; ++j) mass += std::fabs(coef[j] * cols[static_cast<size_t>(j)][i]);
          EXPECT_NEAR(y[static_cast<size_t>(i)], yRef[static_cast<size_t>(i)], sumBound(k, mass)) << what << ", row " << i;
        }

        std::vector<double> z(y0, y0 + n), zRef(y0, y0 + n);
        K->axpy(coef[0], cols[0], n, z.data());
        baseline().axpy(coef[0], cols[0], n, zRef.data());
        for (int32_t i = 0; i < n; ++i)
          EXPECT_NEAR(z[static_cast<size_t>(i)], zRef[static_cast<size_t>(i)],
                      sumBound(1, std::fabs(y0[i]) + std::fabs(coef[0] * cols[0][i]))) << what;
      }
}

TEST(Kernels, RotationChainsAgreeWithTheBaselineWithinRounding)
{
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> angle(-3.14159, 3.14159);
  for (KernelTable const* K : vectorRoutes())
    for (Data d : allData)
      for (int32_t k : {1, 2, 3, 9})
        for (int32_t n : lengths())
        {
          std::vector<std::vector<double>> a(k), b(k);
          std::vector<double*> ca(k), cb(k);
          std::vector<double> c(k), s(k);
          for (int32_t j = 0; j < k; ++j)
          {
            double const* v = fill(a[static_cast<size_t>(j)], n, (j + n) % 8, d, gen);
            b[static_cast<size_t>(j)] = a[static_cast<size_t>(j)];
            ca[static_cast<size_t>(j)] = a[static_cast<size_t>(j)].data() + (v - a[static_cast<size_t>(j)].data());
            cb[static_cast<size_t>(j)] = b[static_cast<size_t>(j)].data() + (v - a[static_cast<size_t>(j)].data());
            double const t = angle(gen);
            c[static_cast<size_t>(j)] = std::cos(t);
            s[static_cast<size_t>(j)] = std::sin(t);
          }
          std::vector<double> rowNorm(static_cast<size_t>(n), 0.);
          for (int32_t i = 0; i < n; ++i)
            for (int32_t j = 0; j < k; ++j)
              rowNorm[static_cast<size_t>(i)] = std::hypot(rowNorm[static_cast<size_t>(i)], ca[static_cast<size_t>(j)][i]);
          K->rotateChain(ca.data(), c.data(), s.data(), k, 0, n);
          baseline().rotateChain(cb.data(), c.data(), s.data(), k, 0, n);
          std::string const what = std::string(K->name) + ", " + nameOf(d) + ", k = " + std::to_string(k) + ", n = " + std::to_string(n);
          for (int32_t j = 0; j < k; ++j)
            for (int32_t i = 0; i < n; ++i)
              EXPECT_NEAR(ca[static_cast<size_t>(j)][i], cb[static_cast<size_t>(j)][i],
                          8. * (k + 1) * eps * rowNorm[static_cast<size_t>(i)] + k * tinyFloor) << what;
          // The chain is a rotation of each row: its norm is kept.
          for (int32_t i = 0; i < n; ++i)
          {
            double norm = 0.;
            for (int32_t j = 0; j < k; ++j) norm = std::hypot(norm, ca[static_cast<size_t>(j)][i]);
            EXPECT_NEAR(norm, rowNorm[static_cast<size_t>(i)], 8. * (k + 1) * eps * rowNorm[static_cast<size_t>(i)] + k * tinyFloor) << what;
          }
        }
}

TEST(Kernels, ResultsDoNotDependOnHowRowsOrColumnsAreCut)
{
  // Threads take contiguous parts of the rows (Q·w, rotations) or of the
  // columns (Qᵀv); any cut must give the same bits as none.
  std::mt19937 gen(4);
  std::vector<KernelTable const*> all = vectorRoutes();
  all.insert(all.begin(), &baseline());
  int32_t const n = 203, k = 13;
  for (KernelTable const* K : all)
    for (Data d : {Data::Normal, Data::MixedScales, Data::Subnormal})
    {
      std::vector<std::vector<double>> store(k);
      std::vector<double*> cols(k);
      for (int32_t j = 0; j < k; ++j) cols[static_cast<size_t>(j)] = fill(store[static_cast<size_t>(j)], n, j % 5, d, gen);
      std::vector<double const*> ccols(cols.begin(), cols.end());
      std::vector<double> bv, bcoef;
      double const* v = fill(bv, n, 2, Data::Normal, gen);
      double const* coef = fill(bcoef, k, 0, Data::Normal, gen);
      std::uniform_int_distribution<int32_t> cut(0, n);
      std::string const what = std::string(K->name) + ", " + nameOf(d);

      std::vector<double> whole(k);
      K->dotColumns(ccols.data(), k, v, n, whole.data());
      for (int32_t first = 0; first < k; ++first)
        for (int32_t len = 1; first + len <= k; len += 3)
        {
          std::vector<double> part(static_cast<size_t>(len));
          K->dotColumns(ccols.data() + first, len, v, n, part.data());
          for (int32_t j = 0; j < len; ++j) EXPECT_TRUE(sameBits(part[static_cast<size_t>(j)], whole[static_cast<size_t>(first + j)])) << what;
        }

      for (int trial = 0; trial < 20; ++trial)
      {
        int32_t a = cut(gen), b = cut(gen);
        if (a > b) std::swap(a, b);
        std::vector<double> y1(v, v + n), y2(v, v + n);
        K->addColumns(ccols.data(), coef, k, 0, n, y1.data());
        K->addColumns(ccols.data(), coef, k, 0, a, y2.data());
        K->addColumns(ccols.data(), coef, k, a, b, y2.data());
        K->addColumns(ccols.data(), coef, k, b, n, y2.data());
        for (int32_t i = 0; i < n; ++i) EXPECT_TRUE(sameBits(y1[static_cast<size_t>(i)], y2[static_cast<size_t>(i)])) << what << ", row " << i;

        std::vector<std::vector<double>> s1 = store, s2 = store;
        std::vector<double*> c1(k), c2(k);
        for (int32_t j = 0; j < k; ++j)
        {
          c1[static_cast<size_t>(j)] = s1[static_cast<size_t>(j)].data() + (cols[static_cast<size_t>(j)] - store[static_cast<size_t>(j)].data());
          c2[static_cast<size_t>(j)] = s2[static_cast<size_t>(j)].data() + (cols[static_cast<size_t>(j)] - store[static_cast<size_t>(j)].data());
        }
        std::vector<double> c(k), s(k);
        for (int32_t j = 0; j < k; ++j)
        {
          c[static_cast<size_t>(j)] = std::cos(0.3 + j);
          s[static_cast<size_t>(j)] = std::sin(0.3 + j);
        }
        K->rotateChain(c1.data(), c.data(), s.data(), k, 0, n);
        K->rotateChain(c2.data(), c.data(), s.data(), k, 0, a);
        K->rotateChain(c2.data(), c.data(), s.data(), k, a, b);
        K->rotateChain(c2.data(), c.data(), s.data(), k, b, n);
        for (int32_t j = 0; j < k; ++j)
          for (int32_t i = 0; i < n; ++i)
            EXPECT_TRUE(sameBits(c1[static_cast<size_t>(j)][i], c2[static_cast<size_t>(j)][i])) << what << ", row " << i;
      }
    }
}

TEST(Kernels, NonFiniteValuesPropagate)
{
  // An infinity or a NaN in the data must show in the result, not vanish
  // in a masked lane or a skipped tail.
  for (KernelTable const* K : vectorRoutes())
    for (int32_t n : {1, 5, 8, 17, 33})
      for (int32_t at = 0; at < n; at += 3)
      {
        std::vector<double> a(static_cast<size_t>(n), 1.), b(static_cast<size_t>(n), 2.);
        a[static_cast<size_t>(at)] = std::numeric_limits<double>::infinity();
        EXPECT_TRUE(std::isinf(K->dot(a.data(), b.data(), n))) << K->name << " n = " << n;
        a[static_cast<size_t>(at)] = std::nan("");
        EXPECT_TRUE(std::isnan(K->dot(a.data(), b.data(), n))) << K->name << " n = " << n;
        double const* cols[1] = {a.data()};
        double const coef[1] = {1.};
        K->addColumns(cols, coef, 1, 0, n, b.data());
        EXPECT_TRUE(std::isnan(b[static_cast<size_t>(at)])) << K->name << " n = " << n;
      }
}

TEST(Kernels, RotationsDownColumnsInPlaceEqualTheChainOnTheirRowsToTheBit)
{
  // A triangular factor's columns take an erasure's rotations down their
  // own entries; the same numbers laid out as rows (column q of the block
  // in lane q of every row) through rotateChain must come out the same,
  // bit for bit, on every route: for any number of columns (register
  // groups, partial groups, single columns), any chain length around the
  // four-row tiles, unaligned starts, and rotations that are exact
  // identities, swaps or sign flips.
  std::mt19937 gen(19);
  std::uniform_real_distribution<double> angle(-3.2, 3.2);
  std::uniform_int_distribution<int> special(0, 9);
  std::vector<KernelTable const*> all = vectorRoutes();
  all.insert(all.begin(), &baseline());
  for (KernelTable const* K : all)
    for (Data d : allData)
      for (int32_t nb : {1, 3, 4, 5, 8, 15, 16, 17, 21, 32})
        for (int32_t k : {1, 2, 3, 4, 5, 6, 8, 9, 16, 17, 31, 64, 101})
        {
          std::vector<std::vector<double>> store(static_cast<size_t>(nb));
          std::vector<double*> cols(static_cast<size_t>(nb));
          for (int32_t q = 0; q < nb; ++q)
          {
            // Two entries beyond the chain, which must stay as they are.
            cols[static_cast<size_t>(q)] = fill(store[static_cast<size_t>(q)], k + 2, (q * 3 + k) % 8, d, gen);
          }
          std::vector<double> c(static_cast<size_t>(k)), s(static_cast<size_t>(k));
          for (int32_t t = 0; t < k; ++t)
          {
            double const a = angle(gen);
            c[static_cast<size_t>(t)] = std::cos(a);
            s[static_cast<size_t>(t)] = std::sin(a);
            switch (special(gen))
            {
              case 0: c[static_cast<size_t>(t)] = 1.; s[static_cast<size_t>(t)] = 0.; break;
              case 1: c[static_cast<size_t>(t)] = 0.; s[static_cast<size_t>(t)] = 1.; break;
              case 2: c[static_cast<size_t>(t)] = -1.; s[static_cast<size_t>(t)] = 0.; break;
              default: break;
            }
          }
          std::vector<double> rows(static_cast<size_t>(k * nb));
          std::vector<double*> rowPtr(static_cast<size_t>(k));
          for (int32_t t = 0; t < k; ++t)
          {
            rowPtr[static_cast<size_t>(t)] = rows.data() + static_cast<size_t>(t) * nb;
            for (int32_t q = 0; q < nb; ++q) rowPtr[static_cast<size_t>(t)][q] = cols[static_cast<size_t>(q)][t];
          }
          std::vector<std::vector<double>> before = store;
          K->rotateChain(rowPtr.data(), c.data(), s.data(), k, 0, nb);
          K->rotateColumns(cols.data(), nb, c.data(), s.data(), k);
          std::string const what = std::string(K->name) + ", " + nameOf(d) + ", nb = " + std::to_string(nb) + ", k = " + std::to_string(k);
          for (int32_t q = 0; q < nb; ++q)
          {
            for (int32_t t = 0; t < k; ++t)
              ASSERT_TRUE(sameBits(cols[static_cast<size_t>(q)][t], rowPtr[static_cast<size_t>(t)][q])) << what << ", column " << q << ", row " << t;
            size_t const off = static_cast<size_t>(cols[static_cast<size_t>(q)] - store[static_cast<size_t>(q)].data());
            for (size_t e = 0; e < store[static_cast<size_t>(q)].size(); ++e)
            {
              bool const outside = e < off || e >= off + static_cast<size_t>(k);
              ASSERT_TRUE(!outside || sameBits(store[static_cast<size_t>(q)][e], before[static_cast<size_t>(q)][e])) << what << ", column " << q << ", outside entry " << e;
            }
          }
        }
}

namespace
{
/** An upper triangle of k columns for back substitutions: column t (rows
 *  1..t) at cols[t − 1], each unaligned in its own buffer, off-diagonal
 *  entries of kind d and a diagonal that dominates its column. */
struct Triangle
{
  std::vector<std::vector<double>> store;
  std::vector<double const*> cols;
  Triangle(int32_t k, Data d, std::mt19937& gen) : store(static_cast<size_t>(k)), cols(static_cast<size_t>(k))
  {
    for (int32_t t = 1; t <= k; ++t)
    {
      double* c = fill(store[static_cast<size_t>(t - 1)], t, (t * 5) % 8, d, gen);
      double mass = 0.;
      for (int32_t i = 0; i + 1 < t; ++i) mass += std::fabs(c[i]);
      c[t - 1] = (c[t - 1] < 0. ? -1. : 1.) * (mass + std::fabs(c[t - 1]) + 1e-300);
      cols[static_cast<size_t>(t - 1)] = c;
    }
  }
  /** The columns t1, t1 − 1, ..., t0 in the order backColumns takes them. */
  std::vector<double const*> from(int32_t t1, int32_t t0) const
  {
    std::vector<double const*> c;
    for (int32_t t = t1; t >= t0; --t) c.push_back(cols[static_cast<size_t>(t - 1)]);
    return c;
  }
};

/** The plain column-oriented back substitution with the route's axpy. */
void backByAxpy(KernelTable const& K, Triangle const& R, int32_t k, double* x)
{
  for (int32_t t = k; t >= 1; --t)
  {
    double const* col = R.cols[static_cast<size_t>(t - 1)];
    x[t - 1] /= col[t - 1];
    K.axpy(-x[t - 1], col, t - 1, x);
  }
}
} // namespace

TEST(Kernels, BackSubstitutionIsTheColumnLoopOfAxpyToTheBit)
{
  // backColumns groups the columns and takes two right-hand sides per pass,
  // but every entry must get the arithmetic of the plain loop of axpy, on
  // every route, however the columns are cut into calls, for one or two
  // right-hand sides: any k around the groups of eight, unaligned columns,
  // adversarial values.
  std::mt19937 gen(23);
  std::vector<KernelTable const*> all = vectorRoutes();
  all.insert(all.begin(), &baseline());
  std::uniform_int_distribution<int32_t> cutAt(0, 1 << 20);
  for (KernelTable const* K : all)
    for (Data d : allData)
      for (int32_t k : {1, 2, 7, 8, 9, 15, 16, 17, 23, 33, 64, 65, 130})
      {
        Triangle const R(k, d, gen);
        std::vector<double> b1, b2;
        double const* x1 = fill(b1, k, 1, d, gen);
        double const* x2 = fill(b2, k, 3, Data::Normal, gen);
        std::vector<double> ref1(x1, x1 + k), ref2(x2, x2 + k);
        backByAxpy(*K, R, k, ref1.data());
        backByAxpy(*K, R, k, ref2.data());
        std::string const what = std::string(K->name) + ", " + nameOf(d) + ", k = " + std::to_string(k);
        for (int32_t nb : {1, 2})
          for (int trial = 0; trial < 3; ++trial)
          {
            // trial 0: one call for all columns; then calls of random lengths
            std::vector<double> y1(x1, x1 + k), y2(x2, x2 + k);
            double* ys[2] = {y1.data(), y2.data()};
            for (int32_t t1 = k; t1 >= 1;)
            {
              int32_t const t0 = trial == 0 ? 1 : std::max(1, t1 - cutAt(gen) % 20);
              std::vector<double const*> c = R.from(t1, t0);
              K->backColumns(c.data(), t0, t1, ys, nb);
              t1 = t0 - 1;
            }
            for (int32_t i = 0; i < k; ++i)
            {
              ASSERT_TRUE(sameBits(y1[static_cast<size_t>(i)], ref1[static_cast<size_t>(i)]))
                  << what << ", nb = " << nb << ", trial " << trial << ", entry " << i;
              if (nb == 2)
                ASSERT_TRUE(sameBits(y2[static_cast<size_t>(i)], ref2[static_cast<size_t>(i)]))
                    << what << ", second right-hand side, trial " << trial << ", entry " << i;
              else
                ASSERT_TRUE(sameBits(y2[static_cast<size_t>(i)], x2[i])) << what << ", untouched second";
            }
          }
      }
}

TEST(Kernels, BackSubstitutionAgreesWithTheBaselineWithinRounding)
{
  // R x = b solved on a vector route and on the baseline; the triangle's
  // diagonal dominates, so x is within a few roundings per column of the
  // exact solution on both, relative to the entries' scale.
  std::mt19937 gen(29);
  for (KernelTable const* K : vectorRoutes())
    for (Data d : {Data::Normal, Data::Huge, Data::Tiny, Data::SparseZeros})
      for (int32_t k : {1, 5, 8, 13, 16, 31, 64, 97, 200})
      {
        Triangle const R(k, d, gen);
        std::vector<double> b;
        double const* x0 = fill(b, k, 2, d, gen);
        std::vector<double> x(x0, x0 + k), xRef(x0, x0 + k);
        double* ys[1] = {x.data()};
        double* refs[1] = {xRef.data()};
        std::vector<double const*> c = R.from(k, 1);
        K->backColumns(c.data(), 1, k, ys, 1);
        baseline().backColumns(c.data(), 1, k, refs, 1);
        double scale = 0.;
        for (int32_t i = 0; i < k; ++i) scale = std::max(scale, std::fabs(xRef[static_cast<size_t>(i)]));
        std::string const what = std::string(K->name) + ", " + nameOf(d) + ", k = " + std::to_string(k);
        for (int32_t i = 0; i < k; ++i)
          EXPECT_NEAR(x[static_cast<size_t>(i)], xRef[static_cast<size_t>(i)], 8. * k * eps * scale + tinyFloor) << what << ", entry " << i;
      }
}
