/*
 * Chooses at run time which instruction set's kernel table the program calls through. The first
 * use of current() reads the environment and the processor and keeps the chosen route and its
 * table in one process-wide object, which active() and activeRoute() read and select() replaces.
 * Requests for a wider route pass through supported(), so the stored table is one that both this
 * build and the processor offer.
 */
#include "Kernels.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace Tolvar
{

namespace
{

bool supported(KernelRoute route)
{
  switch (route)
  {
    case KernelRoute::Baseline: return true;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // The checks include the operating system's support for the wider
    // registers (XCR0), not only the processor's.
    case KernelRoute::Avx2:
      __builtin_cpu_init();
      return avx2KernelTable() && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case KernelRoute::Avx512:
      __builtin_cpu_init();
      return avx512KernelTable() && __builtin_cpu_supports("avx512f");
#else
    default: return false;
#endif
  }
  return false;
}

// Steps down through the enumerators' integer values, so KernelRoute must stay ordered from
// narrowest to widest. Asking for Avx512 where only AVX2 and FMA are present gives Avx2; Baseline,
// value 0, ends the search untested.
KernelRoute widestBelow(KernelRoute route)
{
  int r = static_cast<int>(route);
  while (r > 0 && !supported(static_cast<KernelRoute>(r))) --r;
  return static_cast<KernelRoute>(r);
}

KernelRoute requestedRoute()
{
  char const* env = std::getenv("TOLVAR_KERNELS");
  if (env != nullptr)
  {
    if (std::strcmp(env, "baseline") == 0) return KernelRoute::Baseline;
    if (std::strcmp(env, "avx2") == 0) return widestBelow(KernelRoute::Avx2);
  }
  // An unset variable, "avx512" and any unrecognised text all end here.
  return widestBelow(KernelRoute::Avx512);
}

KernelTable const* tableOf(KernelRoute route)
{
  switch (route)
  {
    case KernelRoute::Baseline: return baselineKernelTable();
    case KernelRoute::Avx2: return avx2KernelTable();
    case KernelRoute::Avx512: return avx512KernelTable();
  }
  return nullptr;
}

/** The route in use and its table, set together. */
struct Choice
{
  std::atomic<KernelRoute> route;
  std::atomic<KernelTable const*> table;
  explicit Choice(KernelRoute r) : route(r), table(tableOf(r)) {}
};

Choice& current()
{
  // Initialised on the first call, once even if several threads arrive together; later changes to
  // the environment variable have no effect.
  static Choice choice(requestedRoute());
  return choice;
}

} // namespace

KernelTable const* Kernels::table(KernelRoute route) { return supported(route) ? tableOf(route) : nullptr; }

KernelTable const& Kernels::active() { return *current().table.load(std::memory_order_relaxed); }

KernelRoute Kernels::activeRoute() { return current().route.load(std::memory_order_relaxed); }

KernelRoute Kernels::select(KernelRoute route)
{
  KernelRoute const r = widestBelow(route);
  current().route.store(r, std::memory_order_relaxed);
  current().table.store(tableOf(r), std::memory_order_relaxed);
  return r;
}

char const* Kernels::routeName(KernelRoute route)
{
  switch (route)
  {
    case KernelRoute::Baseline: return "baseline";
    case KernelRoute::Avx2: return "avx2";
    case KernelRoute::Avx512: return "avx512";
  }
  return "?";
}

} // namespace Tolvar
