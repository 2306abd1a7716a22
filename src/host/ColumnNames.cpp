// The `.Call` entry point `defaultColumnNames`: the names "V1", "V2", ...
// of a design without column names. R's sprintf("V%d", seq_len(p)) parses
// its format for every element and takes about 1.5 ms at p = 10^4, a few
// per cent of a wide path; writing the digits directly and handing each
// name to R's string cache takes a fifth of that. The strings are ASCII
// and in the native encoding, as sprintf() makes them.

#include "EntryPoints.h"

/** The character vector "V1", ..., "Vp" for the count `nbCol` (p ≥ 0). */
extern "C" SEXP defaultColumnNames(SEXP nbCol)
{
  if (Rf_xlength(nbCol) != 1) Rf_error("the number of columns must be a single count");
  int const p = Rf_asInteger(nbCol);
  if (p == NA_INTEGER || p < 0) Rf_error("the number of columns must be a count of at least 0");
  SEXP names = PROTECT(Rf_allocVector(STRSXP, p));
  char name[16] = {'V'};
  for (int j = 1; j <= p; ++j)
  {
    // the decimal digits of j, least significant first, then reversed
    int len = 0;
    for (int v = j; v > 0; v /= 10) name[1 + len++] = static_cast<char>('0' + v % 10);
    for (int a = 1, b = len; a < b; ++a, --b)
    {
      char const t = name[a];
      name[a] = name[b];
      name[b] = t;
    }
    SET_STRING_ELT(names, j - 1, Rf_mkCharLenCE(name, len + 1, CE_NATIVE));
  }
  UNPROTECT(1);
  return names;
}
