/*
 * Recognises a dgCMatrix and copies its slots into SparseColumns. readSparseMatrix checks types
 * first, then lengths, then values, since each stage reads memory that the previous one has
 * vouched for. Failures surface as invalid_argument, including an Exception thrown while the
 * columns are built.
 */
#include "SparseInput.h"

#include <cmath>
#include <stdexcept>
#include <vector>

#include "../linalg/Exception.h"

namespace Tolvar
{

namespace
{
SEXP slot(SEXP x, char const* name)
{
  // R_do_slot raises an R error on a missing slot, a jump over C++ frames; testing first allows a
  // C++ exception instead.
  SEXP s = Rf_install(name);
  if (!R_has_slot(x, s)) throw std::invalid_argument(std::string("x (a dgCMatrix) has no slot ") + name);
  return R_do_slot(x, s);
}
} // namespace

bool isSparseMatrix(SEXP x)
{
  return Rf_isS4(x) && Rf_inherits(x, "dgCMatrix");
}

SparseColumns readSparseMatrix(SEXP x)
{
  SEXP dim = slot(x, "Dim"), p = slot(x, "p"), i = slot(x, "i"), v = slot(x, "x");
  if (!Rf_isInteger(dim) || Rf_xlength(dim) != 2 || !Rf_isInteger(p) || !Rf_isInteger(i) || !Rf_isReal(v))
    throw std::invalid_argument("x is not a valid dgCMatrix (slots Dim, p, i, x)");
  int const n = INTEGER(dim)[0], q = INTEGER(dim)[1];
  // Column offsets need one entry more than there are columns: q = 3 takes 4.
  if (Rf_xlength(p) != static_cast<R_xlen_t>(q) + 1 || Rf_xlength(i) != Rf_xlength(v))
    throw std::invalid_argument("x is not a valid dgCMatrix (slot lengths)");
  R_xlen_t const nnz = Rf_xlength(v);
  double const* xv = REAL(v);
  for (R_xlen_t k = 0; k < nnz; ++k)
    if (!std::isfinite(xv[k])) throw std::invalid_argument("x contains non-finite values (NA, NaN or Inf)");
  try
  {
    return SparseColumns(n, q, std::vector<int32_t>(INTEGER(p), INTEGER(p) + q + 1),
                         std::vector<int32_t>(INTEGER(i), INTEGER(i) + nnz), std::vector<double>(xv, xv + nnz));
  }
  catch (Exception const& e)
  {
    throw std::invalid_argument("x is not a valid dgCMatrix: " + e.error().substr(e.error().find("What: ") + 6));
  }
}

} // namespace Tolvar
