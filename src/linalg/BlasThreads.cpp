/*
 * Looks up OpenBLAS's thread count functions in the running process and uses them to hold it at
 * one thread from a guard's construction to its destruction. The count found at construction stays
 * in saved_, and only a value above 1 there makes the destructor set it again.
 */
#include "BlasThreads.h"

#if defined(__unix__) || defined(__APPLE__)
#include <dlfcn.h>
#define TOLVAR_HAS_DLSYM 1
#endif

namespace Tolvar
{

namespace
{
using GetThreads = int (*)();
using SetThreads = void (*)(int);

/** OpenBLAS's thread count functions, when the BLAS the process runs on is
 *  OpenBLAS (null otherwise). */
void openBlasFunctions(GetThreads& get, SetThreads& set)
{
  get = nullptr;
  set = nullptr;
#ifdef TOLVAR_HAS_DLSYM
  get = reinterpret_cast<GetThreads>(dlsym(RTLD_DEFAULT, "openblas_get_num_threads"));
  set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"));
  // Both or neither: a count that could be set but not read could not be put back afterwards.
  if (!get || !set) get = nullptr, set = nullptr;
#endif
}
} // namespace

int SingleThreadedBlas::blasThreads()
{
  GetThreads get;
  SetThreads set;
  openBlasFunctions(get, set);
  return get ? get() : 1;
}

SingleThreadedBlas::SingleThreadedBlas(bool active)
{
  if (!active) return;
  GetThreads get;
  SetThreads set;
  openBlasFunctions(get, set);
  if (!get) return;
  int const current = get();
  if (current <= 1) return;
  saved_ = current;
  set(1);
}

SingleThreadedBlas::~SingleThreadedBlas()
{
  if (saved_ <= 1) return;
  GetThreads get;
  SetThreads set;
  openBlasFunctions(get, set);
  if (set) set(saved_);
}

} // namespace Tolvar
