/*
 * Reads the named options list from R into a FitOptions, failing with std::invalid_argument on the
 * first bad element. The small helpers find an element by name and convert it with its checks;
 * read calls them in an order that matters, since some settings depend on earlier ones. The static
 * readers at the end serve single switches that the entry points ask for separately, straight from
 * the same list.
 */
#include "FitOptions.h"

#include "HostRunControl.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace Tolvar
{

namespace
{
/** The element `name` of the list; R's NULL when absent and `optional`. */
SEXP element(SEXP list, char const* name, bool optional = false)
{
  // The first element of that name wins. A required element that is present but NULL passes here
  // and fails in the caller's length or type test.
  SEXP names = Rf_getAttrib(list, R_NamesSymbol);
  for (R_xlen_t k = 0; k < Rf_xlength(list); ++k)
    if (std::string(CHAR(STRING_ELT(names, k))) == name) return VECTOR_ELT(list, k);
  if (optional) return R_NilValue;
  throw std::invalid_argument(std::string("options has no element `") + name + "`");
}

/** An optional numeric vector: finite (∞ allowed with `infinite`) and non-negative. */
std::vector<double> nonNegative(SEXP list, char const* name, bool infinite)
{
  SEXP v = element(list, name, true);
  std::vector<double> out;
  if (Rf_isNull(v)) return out;
  if (!(Rf_isReal(v) || Rf_isInteger(v) || Rf_isLogical(v)))
    throw std::invalid_argument(std::string("option `") + name + "` must be a numeric vector");
  out = Rcpp::as<std::vector<double>>(v);
  // Written as a negated comparison so that NaN and NA, for which d >= 0 is false, are refused as
  // well.
  for (double d : out)
    if (!(d >= 0.) || (std::isinf(d) && !infinite))
      throw std::invalid_argument(std::string("option `") + name + "` must hold " +
                                  (infinite ? "non-negative numbers (Inf allowed)" : "finite non-negative numbers"));
  return out;
}

double number(SEXP list, char const* name)
{
  SEXP v = element(list, name);
  if (Rf_xlength(v) != 1 || !(Rf_isReal(v) || Rf_isInteger(v) || Rf_isLogical(v)))
    throw std::invalid_argument(std::string("option `") + name + "` must be a single number");
  // Rf_asReal turns an integer or logical NA into a real NA, which the next test catches. Infinity
  // passes, so callers that need a finite value test for it themselves.
  double const d = Rf_asReal(v);
  if (std::isnan(d)) throw std::invalid_argument(std::string("option `") + name + "` must not be NA");
  return d;
}

int count(SEXP list, char const* name, int lower)
{
  double const d = number(list, name);
  if (d != std::floor(d) || d < lower)
    throw std::invalid_argument(std::string("option `") + name + "` must be a whole number of at least "
                                + std::to_string(lower));
  // Casting a double beyond the int range is undefined, so large values are capped: Inf equals its
  // own floor and gives 2147483647, while 2.5 has floor 2 and has been refused above.
  return d > 2147483647. ? 2147483647 : static_cast<int>(d);
}

bool hasElement(SEXP list, char const* name)
{
  SEXP names = Rf_getAttrib(list, R_NamesSymbol);
  for (R_xlen_t k = 0; k < Rf_xlength(list); ++k)
    if (std::string(CHAR(STRING_ELT(names, k))) == name) return true;
  return false;
}

bool flag(SEXP list, char const* name)
{
  SEXP v = element(list, name);
  // NA_LOGICAL is a nonzero int and would read as TRUE without this test. A number such as 1 is
  // refused, not converted.
  if (!Rf_isLogical(v) || Rf_xlength(v) != 1 || LOGICAL(v)[0] == NA_LOGICAL)
    throw std::invalid_argument(std::string("option `") + name + "` must be TRUE or FALSE");
  return LOGICAL(v)[0] != 0;
}
} // namespace

FitOptions FitOptions::read(SEXP options)
{
  // The lookups index the names by position, so a list without names must be stopped before the
  // first of them.
  if (TYPEOF(options) != VECSXP || Rf_isNull(Rf_getAttrib(options, R_NamesSymbol)))
    throw std::invalid_argument("options must be a named list");
  FitOptions o;
  LarsOptions& lars = o.lars;
  lars.maxSteps = count(options, "max_steps", 0);
  lars.eps = number(options, "eps");
  if (!(lars.eps >= 0. && std::isfinite(lars.eps)))
    throw std::invalid_argument("option `eps` must be a finite non-negative number");
  lars.verbose = flag(options, "verbose");
  o.fused = flag(options, "fused");
  o.normalize = flag(options, "normalize");
  // Presence is tested here, not NULL: a lambda2 that is present but NULL fails in number(),
  // whereas the optional elements below treat NULL as absent.
  if (hasElement(options, "lambda2"))
  {
    o.lambda2 = number(options, "lambda2");
    if (!(o.lambda2 >= 0. && std::isfinite(o.lambda2)))
      throw std::invalid_argument("option `lambda2` must be a finite non-negative number");
  }
  int const nbThread = count(options, "threads", 1);
  // verbose must have been read by now, as it decides whether the control gets a stream to write
  // to.
  lars.control = hostRunControl(lars.verbose ? &Rcpp::Rcout : nullptr, nbThread);

  SEXP type = element(options, "type", true);
  if (!Rf_isNull(type))
  {
    if (!Rf_isString(type) || Rf_xlength(type) != 1)
      throw std::invalid_argument("option `type` must be \"lasso\", \"lar\" or \"stagewise\"");
    std::string const t = CHAR(STRING_ELT(type, 0));
    if (t == "lasso") lars.rule = LarsRule::Lasso;
    else if (t == "lar") lars.rule = LarsRule::Lar;
    else if (t == "stagewise") lars.rule = LarsRule::Stagewise;
    else throw std::invalid_argument("option `type` must be \"lasso\", \"lar\" or \"stagewise\"");
  }
  if (!Rf_isNull(element(options, "positive", true))) lars.positive = flag(options, "positive");
  // Comes after type has been read, because it judges the final rule.
  if (lars.positive && lars.rule != LarsRule::Lasso)
    throw std::invalid_argument("option `positive` needs type \"lasso\"");
  if (!Rf_isNull(element(options, "dfmax", true))) lars.maxNonZero = count(options, "dfmax", 0);
  if (!Rf_isNull(element(options, "lambda_stop", true)))
  {
    lars.penaltyStop = number(options, "lambda_stop");
    if (!(lars.penaltyStop >= 0. && std::isfinite(lars.penaltyStop)))
      throw std::invalid_argument("option `lambda_stop` must be a finite non-negative number");
  }
  if (!Rf_isNull(element(options, "intercept", true))) o.intercept = flag(options, "intercept");
  if (!Rf_isNull(element(options, "step_lists", true))) o.stepLists = flag(options, "step_lists");
  SEXP grid = element(options, "cv_grid", true);
  if (!Rf_isNull(grid))
  {
    std::string const g = Rf_isString(grid) && Rf_xlength(grid) == 1 ? CHAR(STRING_ELT(grid, 0)) : "";
    // Only "lambda" changes the field; "fraction" is accepted and leaves the default in place.
    if (g == "lambda") o.cvGrid = CvGrid::Penalty;
    else if (g != "fraction") throw std::invalid_argument("option `cv_grid` must be \"fraction\" or \"lambda\"");
  }
  // The flag decides on infinity: c(1, Inf) is refused as weights but accepted as penalty_factor.
  // An absent element gives an empty vector, for which FitData::builder sets nothing.
  o.weights = nonNegative(options, "weights", false);
  o.penaltyFactors = nonNegative(options, "penalty_factor", true);
  return o;
}

// The element is required here, but cvFit asks for it only when no folds are given.
int FitOptions::nbFold(SEXP options)
{
  return count(options, "nfolds", 2);
}

// An element that is present must be TRUE or FALSE; a NULL or NA throws and does not count as
// absent. The other optional switches below follow the same rule.
bool FitOptions::xChecked(SEXP options)
{
  SEXP names = Rf_getAttrib(options, R_NamesSymbol);
  for (R_xlen_t k = 0; k < Rf_xlength(options); ++k)
    if (std::string(CHAR(STRING_ELT(names, k))) == "x_checked") return flag(options, "x_checked");
  return false;
}

// pathFit combines this with a test that x is not sparse. When both hold, FitData::read is told to
// skip its pass over the values, and pathFit must see to them by other means.
bool FitOptions::valuesInCore(SEXP options)
{
  SEXP names = Rf_getAttrib(options, R_NamesSymbol);
  for (R_xlen_t k = 0; k < Rf_xlength(options); ++k)
    if (std::string(CHAR(STRING_ELT(names, k))) == "x_values_in_core") return flag(options, "x_values_in_core");
  return false;
}

// TRUE is a request, not a promise: cvWithFit adds the path only for a fit that is not fused, has
// lambda2 of 0 and whose fold factors can be merged.
bool FitOptions::withFit(SEXP options)
{
  SEXP names = Rf_getAttrib(options, R_NamesSymbol);
  for (R_xlen_t k = 0; k < Rf_xlength(options); ++k)
    if (std::string(CHAR(STRING_ELT(names, k))) == "with_fit") return flag(options, "with_fit");
  return false;
}

// cvFit and foldFit pass this on to the cross-validation before running it, and it also changes
// the shape of foldFit's result from a plain error vector to a list.
bool FitOptions::keepPredictions(SEXP options)
{
  SEXP names = Rf_getAttrib(options, R_NamesSymbol);
  for (R_xlen_t k = 0; k < Rf_xlength(options); ++k)
    if (std::string(CHAR(STRING_ELT(names, k))) == "keep") return flag(options, "keep");
  return false;
}

} // namespace Tolvar
