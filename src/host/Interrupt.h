#ifndef TOLVAR_INTERRUPT_H
#define TOLVAR_INTERRUPT_H

#include <chrono>
#include <thread>

namespace Tolvar
{

/** The host's interrupt check, called by the core between steps and between
 *  folds. It asks R whether the user pressed Ctrl-C (or sent SIGINT) and, if
 *  so, throws Interrupted so that the C++ frames unwind; guarded() then
 *  signals R's interrupt once they are gone. R's poll can also end with an
 *  error, the elapsed or CPU time limit of setTimeLimit(): that becomes a
 *  runtime_error with R's message, so the caller gets the error it expects.
 *
 *  R_CheckUserInterrupt runs inside R_tryCatch (catching "interrupt" and
 *  "error") inside R_ToplevelExec, so that no long jump of R ever crosses the
 *  caller's C++ frames; the pending interrupt is consumed.
 *
 *  Asking R costs a context and an event poll, so it is done at most once
 *  per `interval` of a steady clock: a path of 10^5 cheap steps reads the
 *  clock 10^5 times and asks R a few hundred. The first call asks at once.
 *  Calls from a thread other than the one that built the check return
 *  without asking: R may only be entered from its own thread. */
class InterruptCheck
{
  public:
    static constexpr std::chrono::milliseconds defaultInterval{10};

    explicit InterruptCheck(std::chrono::steady_clock::duration interval = defaultInterval);

    /** Throws Interrupted when R reports a pending interrupt. */
    void operator()();

  private:
    std::chrono::steady_clock::duration interval_;
    std::chrono::steady_clock::time_point next_;
    std::thread::id owner_;
};

/** Signals R's interrupt (the "interrupt" condition, then a jump to the
 *  handler or the top level), as after Ctrl-C in R code. Only to be called
 *  once no C++ object with a destructor is live on the stack. Returns only
 *  if a calling handler resumed the interrupt. */
void signalInterrupt();

/** The message of the Interrupted exception. */
char const* interruptedMessage();

} // namespace Tolvar

#endif
