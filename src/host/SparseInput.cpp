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

Matrix denseOf(SparseColumns const& A)
{
  Matrix out(A.nbRow(), A.nbCol());
  for (int32_t j = 1; j <= A.nbCol(); ++j)
  {
    double* col = out.colData(j);
    for (int32_t k = A.colStart()[static_cast<size_t>(j - 1)]; k < A.colStart()[static_cast<size_t>(j)]; ++k)
      col[A.rowIndex()[static_cast<size_t>(k)]] = A.values()[static_cast<size_t>(k)];
  }
  return out;
}

FitData readSparseFit(SEXP x, SEXP y, FitOptions const& options)
{
  if (!(Rf_isReal(y) || Rf_isInteger(y) || Rf_isLogical(y)) || Rf_isMatrix(y))
    throw std::invalid_argument("y must be a numeric vector");
  SparseColumns raw = readSparseMatrix(x);
  FitData d;
  d.n = raw.nbRow();
  d.p = raw.nbCol();
  int const n = d.n, p = d.p;
  if (n < 1) throw std::invalid_argument("x must have at least 1 row");
  if (p < 1) throw std::invalid_argument("x must have at least 1 column");
  if (Rf_xlength(y) != n)
    throw std::invalid_argument("y must have " + std::to_string(n) + " elements, not " + std::to_string(Rf_xlength(y)));
  Rcpp::NumericVector const yr(y);
  for (double v : yr)
    if (!std::isfinite(v)) throw std::invalid_argument("y contains non-finite values (NA, NaN or Inf)");
  d.y.resize(n);
  std::copy(yr.begin(), yr.end(), d.y.data());

  std::vector<int32_t> const& start = raw.colStart();
  std::vector<double> const& values = raw.values();
  d.means.assign(static_cast<size_t>(p), 0.);
  d.scales.assign(static_cast<size_t>(p), 1.);
  bool const scale = options.normalize && !options.fused;
  for (int j = 0; j < p; ++j)
  {
    int32_t const b = start[static_cast<size_t>(j)], e = start[static_cast<size_t>(j) + 1];
    Vector const nz = Vector::reference(const_cast<double*>(values.data()) + b, IndexRange(1, e - b));
    // Zeros add nothing to the sum: the mean is that of the dense column.
    double const mean = nz.sumOver(n);
    d.means[static_cast<size_t>(j)] = mean;
    if (!scale) { d.columnOf.push_back(j + 1); continue; }
    // ‖x − mean‖² from the nonzeros and the n − nnz zeros, each centred.
    double ss = 0.;
    for (int32_t k = b; k < e; ++k)
    {
      double const c = values[static_cast<size_t>(k)] - mean;
      ss += c * c;
    }
    ss += static_cast<double>(n - (e - b)) * mean * mean;
    d.normalizeColumn(j, std::sqrt(ss), nz.norm());
  }
  if (d.columnOf.empty()) throw std::invalid_argument("x has only constant columns: there is nothing to fit");

  // The fitted columns, divided by their scales, still compressed.
  std::vector<int32_t> fitStart(1, 0), fitRows;
  std::vector<double> fitValues;
  fitRows.reserve(raw.rowIndex().size());
  fitValues.reserve(values.size());
  for (int j1 : d.columnOf)
  {
    size_t const j = static_cast<size_t>(j1 - 1);
    double const s = d.scales[j];
    for (int32_t k = start[j]; k < start[j + 1]; ++k)
    {
      fitRows.push_back(raw.rowIndex()[static_cast<size_t>(k)]);
      fitValues.push_back(s == 1. ? values[static_cast<size_t>(k)] : values[static_cast<size_t>(k)] / s);
    }
    fitStart.push_back(static_cast<int32_t>(fitValues.size()));
  }
  int32_t const q = static_cast<int32_t>(d.columnOf.size());
  raw = SparseColumns();
  d.sparse = SparseColumns(n, q, std::move(fitStart), std::move(fitRows), std::move(fitValues));
  d.isSparse = true;
  return d;
}

} // namespace Tolvar
