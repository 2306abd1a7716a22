#ifndef TOLVAR_ENTRYPOINTS_H
#define TOLVAR_ENTRYPOINTS_H

#ifndef R_NO_REMAP
#define R_NO_REMAP
#endif
#include <Rinternals.h>

/** Every `.Call` entry point of the library with its number of arguments:
 *  the one list from which their declarations and R's routine table are
 *  made. A new entry point is one more line here; a source that defines an
 *  entry point includes this header, so that a definition whose argument
 *  count differs from its line fails to compile. */
#define TOLVAR_ENTRY_POINTS(X) \
  X(lars, 7)                   \
  X(cvlars, 8)                 \
  X(cvlarsFolds, 9)            \
  X(fusion, 7)                 \
  X(pathFit, 3)                \
  X(cvFit, 5)                  \
  X(foldFit, 6)                \
  X(nonFiniteValues, 1)        \
  X(defaultColumnNames, 1)     \
  X(blockReduce, 6)            \
  X(blockFit, 2)               \
  X(blockCv, 3)

// The parameter lists "SEXP, ..., SEXP" of 0 to 12 arguments.
#define TOLVAR_SEXPS_0 void
#define TOLVAR_SEXPS_1 SEXP
#define TOLVAR_SEXPS_2 TOLVAR_SEXPS_1, SEXP
#define TOLVAR_SEXPS_3 TOLVAR_SEXPS_2, SEXP
#define TOLVAR_SEXPS_4 TOLVAR_SEXPS_3, SEXP
#define TOLVAR_SEXPS_5 TOLVAR_SEXPS_4, SEXP
#define TOLVAR_SEXPS_6 TOLVAR_SEXPS_5, SEXP
#define TOLVAR_SEXPS_7 TOLVAR_SEXPS_6, SEXP
#define TOLVAR_SEXPS_8 TOLVAR_SEXPS_7, SEXP
#define TOLVAR_SEXPS_9 TOLVAR_SEXPS_8, SEXP
#define TOLVAR_SEXPS_10 TOLVAR_SEXPS_9, SEXP
#define TOLVAR_SEXPS_11 TOLVAR_SEXPS_10, SEXP
#define TOLVAR_SEXPS_12 TOLVAR_SEXPS_11, SEXP

#define TOLVAR_DECLARE_ENTRY(name, nbArg) SEXP name(TOLVAR_SEXPS_##nbArg);
extern "C" {
TOLVAR_ENTRY_POINTS(TOLVAR_DECLARE_ENTRY)
}
#undef TOLVAR_DECLARE_ENTRY

#endif
