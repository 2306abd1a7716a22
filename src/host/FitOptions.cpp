#include "FitOptions.h"

#include "HostRunControl.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace Tolvar
{

namespace
{
SEXP element(SEXP list, char const* name)
{
  SEXP names = Rf_getAttrib(list, R_NamesSymbol);
  for (R_xlen_t k = 0; k < Rf_xlength(list); ++k)
    if (std::string(CHAR(STRING_ELT(names, k))) == name) return VECTOR_ELT(list, k);
  throw std::invalid_argument(std::string("options has no element `") + name + "`");
}

double number(SEXP list, char const* name)
{
  SEXP v = element(list, name);
  if (Rf_xlength(v) != 1 || !(Rf_isReal(v) || Rf_isInteger(v) || Rf_isLogical(v)))
    throw std::invalid_argument(std::string("option `") + name + "` must be a single number");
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
  if (!Rf_isLogical(v) || Rf_xlength(v) != 1 || LOGICAL(v)[0] == NA_LOGICAL)
    throw std::invalid_argument(std::string("option `") + name + "` must be TRUE or FALSE");
  return LOGICAL(v)[0] != 0;
}
} // namespace

FitOptions FitOptions::read(SEXP options)
{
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
  if (hasElement(options, "lambda2"))
  {
    o.lambda2 = number(options, "lambda2");
    if (!(o.lambda2 >= 0. && std::isfinite(o.lambda2)))
      throw std::invalid_argument("option `lambda2` must be a finite non-negative number");
  }
  int const nbThread = count(options, "threads", 1);
  lars.control = hostRunControl(lars.verbose ? &Rcpp::Rcout : nullptr, nbThread);
  return o;
}

int FitOptions::nbFold(SEXP options)
{
  return count(options, "nfolds", 2);
}

bool FitOptions::keepPredictions(SEXP options)
{
  SEXP names = Rf_getAttrib(options, R_NamesSymbol);
  for (R_xlen_t k = 0; k < Rf_xlength(options); ++k)
    if (std::string(CHAR(STRING_ELT(names, k))) == "keep") return flag(options, "keep");
  return false;
}

} // namespace Tolvar
