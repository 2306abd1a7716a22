/*
 * Carries block summaries between C++ objects and named R lists. The summaryList overloads write
 * the lists; isGramSummary reads the kind, which tells the caller whether gramOfList or
 * factorOfList applies. Those two do not look at the kind themselves, and a Gram list holds every
 * element factorOfList reads, so the kind has to be asked first. Element names are the contract
 * between both directions: renaming one means changing its writer and its reader together.
 */
#include "SummaryList.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace Tolvar
{

namespace
{
// Copies entry by entry because Matrix counts rows and columns from 1 and Rcpp from 0.
Rcpp::NumericMatrix matrixOf(Matrix const& M)
{
  Rcpp::NumericMatrix out(M.nbRow(), M.nbCol());
  for (int32_t j = 1; j <= M.nbCol(); ++j)
    for (int32_t i = 1; i <= M.nbRow(); ++i) out(i - 1, j - 1) = M(i, j);
  return out;
}

Rcpp::NumericVector vectorOf(Vector const& v)
{
  return Rcpp::NumericVector(v.data(), v.data() + v.size());
}

// Returns the first element with this name. A list without names skips the loop and ends in the
// same error as a missing element.
SEXP element(SEXP list, char const* name)
{
  if (TYPEOF(list) != VECSXP) throw std::invalid_argument("a block summary must be a list");
  SEXP names = Rf_getAttrib(list, R_NamesSymbol);
  for (R_xlen_t k = 0; names != R_NilValue && k < Rf_xlength(list); ++k)
    if (std::string(CHAR(STRING_ELT(names, k))) == name) return VECTOR_ELT(list, k);
  throw std::invalid_argument(std::string("a block summary has no element `") + name + "`");
}

// Integers are accepted along with doubles; an integer NA becomes a real NA in Rf_asReal and then
// fails the finiteness test.
double numberOf(SEXP list, char const* name)
{
  SEXP v = element(list, name);
  if (Rf_xlength(v) != 1 || !(Rf_isReal(v) || Rf_isInteger(v)))
    throw std::invalid_argument(std::string("the element `") + name + "` of a block summary must be a number");
  double const d = Rf_asReal(v);
  if (!std::isfinite(d) || d < 0.)
    throw std::invalid_argument(std::string("the element `") + name + "` of a block summary must be finite and >= 0");
  return d;
}

// Demands doubles of exactly length q, so an integer vector is refused; REAL(v) depends on that
// test.
Vector vectorOfList(SEXP list, char const* name, int32_t q)
{
  SEXP v = element(list, name);
  if (!Rf_isReal(v) || Rf_xlength(v) != q)
    throw std::invalid_argument(std::string("the element `") + name + "` of a block summary must hold "
                                + std::to_string(q) + " numbers");
  Vector out(q);
  for (int32_t i = 0; i < q; ++i) out[i + 1] = REAL(v)[i];
  return out;
}

Matrix matrixOfList(SEXP list, int32_t q)
{
  SEXP v = element(list, "matrix");
  // Without a dim attribute this is NULL, of length 0, so the length test rejects a plain vector
  // before INTEGER(dim) is read.
  SEXP dim = Rf_getAttrib(v, R_DimSymbol);
  if (!Rf_isReal(v) || Rf_length(dim) != 2 || INTEGER(dim)[0] != q || INTEGER(dim)[1] != q)
    throw std::invalid_argument("the element `matrix` of a block summary must be a " + std::to_string(q) + " x "
                                + std::to_string(q) + " numeric matrix");
  Matrix out(q, q);
  // R stores matrices column by column: with q = 3, i = 1 and j = 2 the offset is 1 + 2 * 3 = 7,
  // which lands in out(2, 3). The cast keeps j * q from overflowing 32 bits.
  for (int32_t j = 0; j < q; ++j)
    for (int32_t i = 0; i < q; ++i) out(i + 1, j + 1) = REAL(v)[i + static_cast<R_xlen_t>(j) * q];
  return out;
}
} // namespace

Rcpp::List summaryList(CentredGram const& gram)
{
  using Rcpp::Named;
  // The row count travels as a double because R's integers have 32 bits: 3000000000 rows would not
  // fit.
  return Rcpp::List::create(Named("kind") = "gram", Named("nrow") = static_cast<double>(gram.nbRow()),
                            Named("weight_sum") = gram.weightSum(), Named("means") = vectorOf(gram.means()),
                            Named("matrix") = matrixOf(gram.C()), Named("formed") = vectorOf(gram.formedSquares()),
                            Named("in_range") = gram.valuesInRange());
}

Rcpp::List summaryList(TriangularFactor const& factor)
{
  using Rcpp::Named;
  return Rcpp::List::create(Named("kind") = "factor", Named("nrow") = static_cast<double>(factor.nbRow()),
                            Named("weight_sum") = factor.weightSum(), Named("means") = vectorOf(factor.means()),
                            Named("matrix") = matrixOf(factor.R()));
}

bool isGramSummary(SEXP summary)
{
  SEXP kind = element(summary, "kind");
  if (!Rf_isString(kind) || Rf_xlength(kind) != 1)
    throw std::invalid_argument("the element `kind` of a block summary must be \"gram\" or \"factor\"");
  std::string const k = CHAR(STRING_ELT(kind, 0));
  if (k == "gram") return true;
  if (k == "factor") return false;
  throw std::invalid_argument("the element `kind` of a block summary must be \"gram\" or \"factor\"");
}

CentredGram gramOfList(SEXP summary, int32_t nbCol)
{
  // One more than nbCol: for nbCol = 4 the means need 5 numbers and the matrix must be 5 x 5.
  int32_t const q = nbCol + 1;
  SEXP inRange = element(summary, "in_range");
  // R logicals have a third state, NA, which would otherwise pass the != 0 test below as true.
  if (!Rf_isLogical(inRange) || Rf_xlength(inRange) != 1 || LOGICAL(inRange)[0] == NA_LOGICAL)
    throw std::invalid_argument("the element `in_range` of a block summary must be TRUE or FALSE");
  return CentredGram(static_cast<int64_t>(numberOf(summary, "nrow")), numberOf(summary, "weight_sum"),
                     vectorOfList(summary, "means", q), matrixOfList(summary, q), vectorOfList(summary, "formed", q),
                     LOGICAL(inRange)[0] != 0);
}

TriangularFactor factorOfList(SEXP summary, int32_t nbCol)
{
  int32_t const q = nbCol + 1;
  return TriangularFactor(static_cast<int64_t>(numberOf(summary, "nrow")), numberOf(summary, "weight_sum"),
                          vectorOfList(summary, "means", q), matrixOfList(summary, q));
}

} // namespace Tolvar
