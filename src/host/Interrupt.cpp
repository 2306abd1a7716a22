#include "Interrupt.h"

#include <cstring>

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
/** What R's poll ended with, filled by the handler of R_tryCatch. Plain data:
 *  R's jumps pass over the frames that write it. */
struct Poll
{
  enum Outcome { nothing, interrupt, error } outcome = nothing;
  char message[1024] = "";
};

SEXP pollBody(void*)
{
  R_CheckUserInterrupt();
  return R_NilValue;
}

SEXP pollHandler(SEXP condition, void* data)
{
  Poll& poll = *static_cast<Poll*>(data);
  if (Rf_inherits(condition, "interrupt"))
  {
    poll.outcome = Poll::interrupt;
    return R_NilValue;
  }
  poll.outcome = Poll::error;
  SEXP names = Rf_getAttrib(condition, R_NamesSymbol);
  for (R_xlen_t i = 0; TYPEOF(condition) == VECSXP && i < Rf_xlength(condition); ++i)
  {
    SEXP element = VECTOR_ELT(condition, i);
    if (names != R_NilValue && std::strcmp(CHAR(STRING_ELT(names, i)), "message") == 0
        && TYPEOF(element) == STRSXP && Rf_xlength(element) > 0)
    {
      std::strncpy(poll.message, CHAR(STRING_ELT(element, 0)), sizeof(poll.message) - 1);
      poll.message[sizeof(poll.message) - 1] = '\0';
    }
  }
  return R_NilValue;
}

/** The condition classes the poll catches, made once and kept from the
 *  garbage collector. */
SEXP pollClasses()
{
  static SEXP classes = nullptr;
  if (classes == nullptr)
  {
    classes = Rf_allocVector(STRSXP, 2);
    R_PreserveObject(classes);
    SET_STRING_ELT(classes, 0, Rf_mkChar("interrupt"));
    SET_STRING_ELT(classes, 1, Rf_mkChar("error"));
  }
  return classes;
}

void pollInTopLevel(void* data)
{ R_tryCatch(pollBody, nullptr, pollClasses(), pollHandler, data, nullptr, nullptr); }

/** Asks R; any other jump (none is expected) counts as an interrupt. */
Poll pollR()
{
  Poll poll;
  if (R_ToplevelExec(pollInTopLevel, &poll) == FALSE) poll.outcome = Poll::interrupt;
  return poll;
}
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
  Poll const poll = pollR();
  if (poll.outcome == Poll::interrupt) throw Interrupted(interruptedMessage());
  if (poll.outcome == Poll::error) throw runtime_error(poll.message);
}

void signalInterrupt() { Rf_onintr(); }

char const* interruptedMessage() { return "interrupted by the user"; }

} // namespace Tolvar
