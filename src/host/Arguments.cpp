/*
 * Turns R arguments into checked C++ values, throwing at the first one that does not fit. Scalars
 * pass through singleNumber, which tests type and length before numberAt reads the element as a
 * double; count, tolerance and flag then apply their own range tests to that double. The vector
 * readers convert element by element and end in checkFractions or checkPartition, which also
 * accept plain C++ vectors. Messages take their wording from describe and formatNumber. Nothing is
 * stored between calls.
 */
#include "Arguments.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace Tolvar
{
namespace Arguments
{

namespace
{
[[noreturn]] void fail(std::string const& message) { throw std::invalid_argument(message); }

/** Double, integer or logical, and not a factor (whose codes are not numbers). */
bool isNumeric(SEXP v)
{
  // A factor is stored as an integer vector, so the type test alone would let its codes through.
  int const type = TYPEOF(v);
  return (type == REALSXP || type == INTSXP || type == LGLSXP) && !Rf_isFactor(v);
}

/** Element i of a numeric vector as a double; NA of every type becomes NaN. */
double numberAt(SEXP v, R_xlen_t i)
{
  // The default case reads the vector as logical, so v must have passed isNumeric first.
  switch (TYPEOF(v))
  {
    case REALSXP: return REAL(v)[i];
    // R's integer NA is INT_MIN; without this test it would become the ordinary number
    // -2147483648.
    case INTSXP: return INTEGER(v)[i] == NA_INTEGER ? R_NaN : INTEGER(v)[i];
    default: return LOGICAL(v)[i] == NA_LOGICAL ? R_NaN : LOGICAL(v)[i];
  }
}

std::string formatNumber(double v)
{
  // R's NA is itself a NaN with a special payload, so it has to be recognised before the general
  // NaN test.
  if (R_IsNA(v)) return "NA";
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Inf" : "-Inf";
  // Fifteen digits with sign, point and a three-digit exponent take at most 22 characters, so 32
  // are enough.
  char text[32];
  std::snprintf(text, sizeof(text), "%.15g", v);
  return text;
}

/** The value of a numeric argument of length 1, which must be there. */
double singleNumber(SEXP value, char const* name, char const* what)
{
  if (!isNumeric(value) || Rf_xlength(value) != 1)
    fail(std::string(name) + " must be " + what + ", not " + describe(value));
  return numberAt(value, 0);
}

bool allFinite(SEXP v)
{
  R_xlen_t const n = Rf_xlength(v);
  if (TYPEOF(v) == REALSXP)
  {
    double const* d = REAL(v);
    for (R_xlen_t i = 0; i < n; ++i) if (!std::isfinite(d[i])) return false;
    return true;
  }
  // NA_LOGICAL and NA_INTEGER are the same int value, so one comparison serves both types;
  // integers have no NaN or Inf to look for.
  int const* d = TYPEOF(v) == INTSXP ? INTEGER(v) : LOGICAL(v);
  for (R_xlen_t i = 0; i < n; ++i) if (d[i] == NA_INTEGER) return false;
  return true;
}

char const* article(std::string const& word)
{
  // True only when the first letter is a vowel: "integer" gives "an ", "double" gives "a ".
  return word.find_first_of("aeiou") == 0 ? "an " : "a ";
}
} // namespace

std::string describe(SEXP value)
{
  // Special cases come before the general ones: a data frame is also a list and a factor is also
  // an integer vector, and either would otherwise be described as such.
  if (value == R_NilValue) return "NULL";
  if (Rf_inherits(value, "data.frame")) return "a data frame";
  if (Rf_isFactor(value)) return "a factor";
  int const type = TYPEOF(value);
  bool const atomic = type == LGLSXP || type == INTSXP || type == REALSXP || type == CPLXSXP
                      || type == STRSXP || type == RAWSXP;
  std::string const kind = type == VECSXP ? "list" : Rf_type2char(static_cast<SEXPTYPE>(type));
  if (!atomic && type != VECSXP) return "an object of type " + kind;
  SEXP dim = Rf_getAttrib(value, R_DimSymbol);
  if (TYPEOF(dim) == INTSXP && Rf_xlength(dim) == 2)
    return "a " + std::to_string(INTEGER(dim)[0]) + " x " + std::to_string(INTEGER(dim)[1]) + " " + kind
           + " matrix";
  // A one-dimensional array falls through and reads as a vector.
  if (TYPEOF(dim) == INTSXP && Rf_xlength(dim) != 1)
    return "a " + std::to_string(Rf_xlength(dim)) + "-dimensional " + kind + " array";
  R_xlen_t const length = Rf_xlength(value);
  // From here a single value is shown as itself rather than by type and length. A 1 x 1 matrix
  // never gets this far, as it was described by its dimensions above.
  if (length == 1 && type == LGLSXP)
    return LOGICAL(value)[0] == NA_LOGICAL ? "NA" : LOGICAL(value)[0] ? "TRUE" : "FALSE";
  if (length == 1 && type == INTSXP && INTEGER(value)[0] == NA_INTEGER) return "NA";
  if (length == 1 && isNumeric(value)) return formatNumber(numberAt(value, 0));
  if (length == 1 && type == STRSXP)
    return STRING_ELT(value, 0) == NA_STRING ? "NA_character_"
                                             : "\"" + std::string(CHAR(STRING_ELT(value, 0))) + "\"";
  return article(kind) + kind + (type == VECSXP ? "" : " vector") + " of length " + std::to_string(length);
}

int32_t count(SEXP value, char const* name, int32_t lower)
{
  double const v = singleNumber(value, name, "a single whole number");
  // Infinity equals its own floor, so the finiteness test is needed beside the whole-number one;
  // 20.5 fails because its floor is 20.
  if (!std::isfinite(v) || v != std::floor(v))
    fail(std::string(name) + " must be a single whole number, not " + describe(value));
  if (v < lower) fail(std::string(name) + " must be at least " + std::to_string(lower) + ", not " + formatNumber(v));
  // The limits are compared as doubles before the cast, since converting an out-of-range double
  // such as 3e9 to int is undefined.
  if (v > INT_MAX) fail(std::string(name) + " must be at most " + std::to_string(INT_MAX) + ", not " + formatNumber(v));
  return static_cast<int32_t>(v);
}

double tolerance(SEXP value, char const* name)
{
  double const v = singleNumber(value, name, "a single finite number of at least 0");
  if (!std::isfinite(v) || v < 0.)
    fail(std::string(name) + " must be a single finite number of at least 0, not " + formatNumber(v));
  return v;
}

bool flag(SEXP value, char const* name)
{
  double const v = singleNumber(value, name, "TRUE or FALSE");
  // NaN differs from 0, so without this test an NA would be returned as true.
  if (std::isnan(v)) fail(std::string(name) + " must be TRUE or FALSE, not NA");
  return v != 0.;
}

void checkData(SEXP x, SEXP y, int nbIndiv, int nbVar, bool xValues)
{
  if (nbIndiv < 1) fail("nbIndiv must be at least 1, not " + std::to_string(nbIndiv));
  if (nbVar < 1) fail("nbVar must be at least 1, not " + std::to_string(nbVar));
  // Rf_isMatrix guarantees a dim attribute of length 2, which the two reads below rely on.
  if (!isNumeric(x) || !Rf_isMatrix(x)) fail("x must be a numeric matrix, not " + describe(x));
  SEXP dim = Rf_getAttrib(x, R_DimSymbol);
  int const nrow = INTEGER(dim)[0], ncol = INTEGER(dim)[1];
  if (nrow != nbIndiv || ncol != nbVar)
    fail("x must have nbIndiv = " + std::to_string(nbIndiv) + " rows and nbVar = " + std::to_string(nbVar)
         + " columns, not " + std::to_string(nrow) + " x " + std::to_string(ncol));
  if (!isNumeric(y)) fail("y must be a numeric vector, not " + describe(y));
  if (Rf_xlength(y) != nbIndiv)
    fail("y must have nbIndiv = " + std::to_string(nbIndiv) + " elements, not " + std::to_string(Rf_xlength(y)));
  // The passes over the values come last, so a wrong shape is reported without scanning the data.
  if (xValues && !allFinite(x)) fail("x contains non-finite values (NA, NaN or Inf)");
  if (!allFinite(y)) fail("y contains non-finite values (NA, NaN or Inf)");
}

void checkFolds(int nbFold, int nbIndiv)
{
  if (nbFold < 2) fail("nbFold must be at least 2, not " + std::to_string(nbFold));
  if (nbFold > nbIndiv)
    fail("nbFold = " + std::to_string(nbFold) + " exceeds the number of individuals (" + std::to_string(nbIndiv)
         + "): some folds would be empty");
}

std::vector<double> fractions(SEXP value, char const* name)
{
  if (!isNumeric(value)) fail(std::string(name) + " must be a numeric vector, not " + describe(value));
  // A vector of length 0 gives an empty grid, which passes the check.
  std::vector<double> grid(static_cast<size_t>(Rf_xlength(value)));
  for (size_t v = 0; v < grid.size(); ++v) grid[v] = numberAt(value, static_cast<R_xlen_t>(v));
  checkFractions(grid);
  return grid;
}

void checkFractions(std::vector<double> const& fraction)
{
  // The condition is written as a negated range so that NaN, for which both comparisons are false,
  // is rejected too. Elements are numbered from 1 as in R: for 0.5, 1.2 the message names element
  // 2.
  for (size_t v = 0; v < fraction.size(); ++v)
    if (!(fraction[v] >= 0. && fraction[v] <= 1.))
      fail("fraction must lie in [0, 1]; element " + std::to_string(v + 1) + " does not (" + formatNumber(fraction[v])
           + ")");
}

std::vector<int> folds(SEXP value, int nbIndiv, int nbFold)
{
  if (!isNumeric(value)) fail("folds must be a numeric vector of fold numbers, not " + describe(value));
  if (Rf_xlength(value) != nbIndiv)
    fail("folds must have nbIndiv = " + std::to_string(nbIndiv) + " elements, not "
         + std::to_string(Rf_xlength(value)));
  std::vector<int> given(static_cast<size_t>(nbIndiv));
  for (int i = 0; i < nbIndiv; ++i)
  {
    // The range is tested on the double, before the cast to int; the negated form also catches NA,
    // and the floor test catches 2.5.
    double const f = numberAt(value, i);
    if (!(f >= 1. && f <= nbFold) || f != std::floor(f))
      fail("folds must hold whole fold numbers from 1 to nbFold = " + std::to_string(nbFold) + "; element "
           + std::to_string(i + 1) + " is " + formatNumber(f));
    given[static_cast<size_t>(i)] = static_cast<int>(f);
  }
  checkPartition(given, nbIndiv, nbFold);
  return given;
}

void checkPartition(std::vector<int> const& folds, int nbIndiv, int nbFold)
{
  if (static_cast<int>(folds.size()) != nbIndiv)
    fail("folds must have nbIndiv = " + std::to_string(nbIndiv) + " elements, not " + std::to_string(folds.size()));
  // Counts the members of each fold to find empty ones. With nbFold = 3, the folds 1, 3, 1 give
  // counts 2, 0, 1, so fold 2 is reported as empty. The range test in the loop must precede the
  // increment, as f - 1 is used as an index.
  std::vector<int> count(static_cast<size_t>(nbFold), 0);
  for (int f : folds)
  {
    if (f == NA_INTEGER || f < 1 || f > nbFold)
      fail("folds must hold fold numbers from 1 to nbFold = " + std::to_string(nbFold));
    ++count[static_cast<size_t>(f - 1)];
  }
  for (int k = 0; k < nbFold; ++k)
    if (count[static_cast<size_t>(k)] == 0) fail("fold " + std::to_string(k + 1) + " of folds is empty");
}

} // namespace Arguments
} // namespace Tolvar
