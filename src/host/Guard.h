#ifndef TOLVAR_GUARD_H
#define TOLVAR_GUARD_H

#include <Rcpp.h>

#include <cstring>
#include <exception>
#include <new>

#include "../linalg/Exception.h"
#include "Interrupt.h"

namespace Tolvar
{

/** Runs the body of an entry point and turns every C++ exception that leaves
 *  it into an R error carrying its message. The R error is raised only after
 *  the try block has been left, so that every C++ object of the body has been
 *  destroyed before R's longjmp; no exception crosses the C boundary. An R
 *  error caught by Rcpp's unwind protection inside the body resumes its own
 *  unwinding once the C++ frames are gone. An interruption by the user
 *  (Interrupted, thrown by the interrupt check between steps) becomes R's
 *  interrupt, not an error, also once the frames are gone: R then behaves as
 *  after Ctrl-C in R code, and `tryCatch(..., interrupt = )` sees it. */
template <class Body>
SEXP guarded(Body&& body)
{
  char message[8192];
  message[0] = '\0';
  SEXP jumpToken = nullptr;
  bool interrupted = false;
  auto keep = [&message](char const* text) {
    std::strncpy(message, text, sizeof(message) - 1);
    message[sizeof(message) - 1] = '\0';
  };
  try
  {
    return body();
  }
  catch (Rcpp::LongjumpException const& e) { jumpToken = e.token; }
  catch (Interrupted const&) { interrupted = true; }
  catch (Exception const& e) { keep(e.error().c_str()); }
  catch (std::bad_alloc const&) { keep("not enough memory"); }
  catch (std::exception const& e) { keep(e.what()); }
  catch (...) { keep("unknown C++ exception"); }
  if (jumpToken != nullptr) Rcpp::internal::resumeJump(jumpToken);
  if (interrupted)
  {
    signalInterrupt();
    // A calling handler resumed the interrupt, but the computation is gone.
    keep(interruptedMessage());
  }
  Rf_error("%s", message);
  return R_NilValue;  // not reached
}

} // namespace Tolvar

#endif
