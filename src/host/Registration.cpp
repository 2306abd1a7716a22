// Registration of the `.Call` entry points with R. R then checks the number
// of arguments of every call against the table (a call with too few would
// otherwise read whatever lies beyond them on the stack) and finds the
// routines by name without searching the library's symbol table.

#include <R.h>
#include <R_ext/Rdynload.h>
#include <Rinternals.h>

#include "EntryPoints.h"

namespace
{

// R calls each routine through its own type again; the detour through
// void (*)() is the generic function pointer that compilers accept silently.
using GenericFunction = void (*)();
#define TOLVAR_CALL_METHOD(name, nbArg) \
  {#name, reinterpret_cast<DL_FUNC>(reinterpret_cast<GenericFunction>(&name)), nbArg},
R_CallMethodDef const callMethods[] = {
  TOLVAR_ENTRY_POINTS(TOLVAR_CALL_METHOD)
  {nullptr, nullptr, 0}
};
#undef TOLVAR_CALL_METHOD

} // namespace

extern "C" void R_init_tolvar(DllInfo* dll)
{
  R_registerRoutines(dll, nullptr, callMethods, nullptr, nullptr);
  // Only registered routines can be called: a symbol missing from the table
  // is an error, not a call that nobody checks. They keep being found by
  // their names, as in .Call("lars", ..., PACKAGE = "tolvar").
  R_useDynamicSymbols(dll, FALSE);
  R_forceSymbols(dll, FALSE);
}
