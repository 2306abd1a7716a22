#include "Interrupt.h"

#include <R.h>
#include <Rinternals.h>
#include <R_ext/Utils.h>

#include "../linalg/Exception.h"

// R's interrupt, as raised by its own event loop. libR exports it; it is
// declared in the front-end and device headers (Rinterface.h,
// R_ext/GraphicsDevice.h), whose other declarations and macros we keep out.
extern "C" void Rf_onintr(void);

namespace Tolvar
{

namespace
{
void checkInterruptInR(void*) { R_CheckUserInterrupt(); }
} // namespace

InterruptCheck::InterruptCheck(std::chrono::steady_clock::duration interval)
  : interval_(interval), next_(std::chrono::steady_clock::now()), owner_(std::this_thread::get_id())
{}

void InterruptCheck::operator()()
{
  if (std::this_thread::get_id() != owner_) return;
  auto const now = std::chrono::steady_clock::now();
  if (now < next_) return;
  next_ = now + interval_;
  if (userInterrupted()) throw Interrupted(interruptedMessage());
}

bool userInterrupted()
{ return R_ToplevelExec(checkInterruptInR, nullptr) == FALSE; }

void signalInterrupt() { Rf_onintr(); }

char const* interruptedMessage() { return "interrupted by the user"; }

} // namespace Tolvar
