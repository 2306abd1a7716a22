#ifndef TOLVAR_RUNCONTROL_H
#define TOLVAR_RUNCONTROL_H

#include <cstdint>
#include <functional>
#include <iostream>

namespace Tolvar
{

/** What a computation takes from its host besides the data.
 *
 *  - `out`: where the trace and the two early-end messages are written; null
 *    writes nothing. The original entry points keep the process's standard
 *    output, the R functions pass R's console (or nothing).
 *  - `interruptCheck`: called between steps and between folds, always on the
 *    thread that called run(). It returns normally to let the computation go
 *    on, or throws (the host's Interrupted exception) to end it; the core
 *    knows nothing of R.
 *  - `nbThread`: threads the products with the design and the folds of a
 *    cross-validation may use; results do not depend on it. */
struct RunControl
{
  std::ostream* out = &std::cout;
  std::function<void()> interruptCheck;
  int32_t nbThread = 1;

  void checkInterrupt() const { if (interruptCheck) interruptCheck(); }
  /** A copy that writes nothing (fold solvers). */
  RunControl silent() const { RunControl c(*this); c.out = nullptr; return c; }
};

} // namespace Tolvar

#endif
