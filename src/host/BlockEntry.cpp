// The `.Call` entry points of row blocks: `blockReduce` (a block of rows
// reduced to its summaries, one per fold, where the block lives),
// `blockFit` (the path of the merged summaries of every block) and
// `blockCv` (cross-validation from the folds' merged summaries). A block's
// summaries are plain R lists (SummaryList), so that they travel between R
// sessions; only the merges and the fits need this session.

#include <Rcpp.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../cv/Cvlars.h"
#include "../cv/FoldFactors.h"
#include "../linalg/RowReduction.h"
#include "../problem/ColumnChooser.h"
#include "../problem/Problem.h"
#include "../solver/Lars.h"
#include "EntryPoints.h"
#include "FitOptions.h"
#include "Guard.h"
#include "HostRunControl.h"
#include "ProblemFit.h"
#include "SummaryList.h"

namespace
{
using namespace Tolvar;

SEXP listElement(SEXP list, char const* name)
{
  SEXP names = Rf_getAttrib(list, R_NamesSymbol);
  for (R_xlen_t k = 0; names != R_NilValue && k < Rf_xlength(list); ++k)
    if (std::string(CHAR(STRING_ELT(names, k))) == name) return VECTOR_ELT(list, k);
  return R_NilValue;
}

/** The summaries of every block, merged fold by fold in the blocks' order:
 *  blocks is a list over the blocks of lists of K summaries. */
template <class Summary, class Read>
std::vector<Summary> mergeFolds(SEXP blocks, int32_t nbCol, Read const& read)
{
  // Blocks with folds given with their rows may hold fewer folds than
  // others: the folds they lack have none of their rows.
  R_xlen_t const B = Rf_xlength(blocks);
  R_xlen_t K = 0;
  for (R_xlen_t b = 0; b < B; ++b)
  {
    SEXP block = VECTOR_ELT(blocks, b);
    if (TYPEOF(block) != VECSXP || Rf_xlength(block) < 1)
      throw std::invalid_argument("block " + std::to_string(b + 1) + " has no summaries");
    K = std::max(K, Rf_xlength(block));
  }
  std::vector<Summary> folds(static_cast<size_t>(K), Summary(nbCol));
  for (R_xlen_t b = 0; b < B; ++b)
  {
    SEXP block = VECTOR_ELT(blocks, b);
    for (R_xlen_t k = 0; k < Rf_xlength(block); ++k)
      folds[static_cast<size_t>(k)].merge(read(VECTOR_ELT(block, k), nbCol));
  }
  return folds;
}

/** The number of columns p of the summaries (their matrices are p + 1
 *  square), and whether they are Gram matrix forms; all blocks' alike. */
int32_t summaryShape(SEXP blocks, bool& isGram)
{
  if (TYPEOF(blocks) != VECSXP || Rf_xlength(blocks) < 1)
    throw std::invalid_argument("there must be at least one block summary");
  SEXP first = VECTOR_ELT(blocks, 0);
  if (TYPEOF(first) != VECSXP || Rf_xlength(first) < 1)
    throw std::invalid_argument("block 1 has no summaries");
  SEXP s = VECTOR_ELT(first, 0);
  isGram = isGramSummary(s);
  SEXP matrix = listElement(s, "matrix");
  SEXP dim = Rf_getAttrib(matrix, R_DimSymbol);
  if (Rf_length(dim) != 2 || INTEGER(dim)[0] < 1)
    throw std::invalid_argument("the element `matrix` of a block summary must be a square matrix");
  for (R_xlen_t b = 0; b < Rf_xlength(blocks); ++b)
  {
    SEXP block = VECTOR_ELT(blocks, b);
    for (R_xlen_t k = 0; TYPEOF(block) == VECSXP && k < Rf_xlength(block); ++k)
      if (isGramSummary(VECTOR_ELT(block, k)) != isGram)
        throw std::invalid_argument("the block summaries mix Gram matrices and factors");
  }
  return INTEGER(dim)[0] - 1;
}

/** Rows of every fold over the blocks (element "rows" of the summaries,
 *  those of weight 0 included). */
std::vector<double> foldRows(SEXP blocks)
{
  std::vector<double> rows;
  for (R_xlen_t b = 0; b < Rf_xlength(blocks); ++b)
  {
    SEXP block = VECTOR_ELT(blocks, b);
    if (static_cast<size_t>(Rf_xlength(block)) > rows.size()) rows.resize(static_cast<size_t>(Rf_xlength(block)), 0.);
    for (R_xlen_t k = 0; k < Rf_xlength(block); ++k)
    {
      SEXP r = listElement(VECTOR_ELT(block, k), "rows");
      if (r == R_NilValue) r = listElement(VECTOR_ELT(block, k), "nrow");
      rows[static_cast<size_t>(k)] += Rf_asReal(r);
    }
  }
  return rows;
}

/** Whether the blocks' rows came with weights (option `block_weights`). */
bool weighted(SEXP options)
{
  SEXP w = listElement(options, "block_weights");
  return w != R_NilValue && Rf_asLogical(w) == TRUE;
}

RunControl blockControl(FitOptions const& o)
{
  return o.lars.control;
}

/** Row blocks fit the lasso of their factor: no fused transform, no ridge,
 *  weights with the rows; penalty factors (one per column) are a choice of
 *  the factor's columns. */
void checkBlockModel(FitOptions const& o, int32_t nbCol)
{
  if (o.fused) throw std::invalid_argument("the fused lasso is not fitted from row blocks");
  if (o.lambda2 != 0.) throw std::invalid_argument("the elastic net is not fitted from row blocks");
  if (!o.weights.empty()) throw std::invalid_argument("row blocks take their weights with the rows");
  if (!o.penaltyFactors.empty() && static_cast<int32_t>(o.penaltyFactors.size()) != nbCol)
    throw std::invalid_argument("penalty_factor must have one value per column of the blocks (" +
                                std::to_string(nbCol) + "), not " + std::to_string(o.penaltyFactors.size()));
}

ColumnChooser blockChooser(FitOptions const& o, int32_t nbCol)
{
  return ColumnChooser(nbCol, o.normalize, ColumnChooser::rescaledFactors(o.penaltyFactors));
}

Rcpp::List refused()
{
  return Rcpp::List::create(Rcpp::Named("refused") = true);
}
} // namespace

extern "C" SEXP blockReduce(SEXP x, SEXP y, SEXP weights, SEXP folds, SEXP nbFold, SEXP options)
{
  return guarded([&]() -> SEXP {
    if (!Rf_isReal(x) || !Rf_isMatrix(x)) throw std::invalid_argument("x must be a double matrix");
    SEXP dim = Rf_getAttrib(x, R_DimSymbol);
    int const n = INTEGER(dim)[0], p = INTEGER(dim)[1];
    if (!Rf_isReal(y) || Rf_xlength(y) != n) throw std::invalid_argument("y must be a double vector of nrow(x) values");
    if (weights != R_NilValue && (!Rf_isReal(weights) || Rf_xlength(weights) != n))
      throw std::invalid_argument("weights must be NULL or a double vector of nrow(x) values");
    if (Rf_xlength(nbFold) != 1 || !Rf_isInteger(nbFold) || INTEGER(nbFold)[0] < 1)
      throw std::invalid_argument("nbFold must be a whole number of at least 1");
    int const K = INTEGER(nbFold)[0];
    std::vector<int32_t> groups;
    if (folds != R_NilValue)
    {
      if (!Rf_isInteger(folds) || Rf_xlength(folds) != n)
        throw std::invalid_argument("folds must be NULL or an integer vector of nrow(x) fold numbers");
      groups.resize(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i)
      {
        int const f = INTEGER(folds)[i];
        if (f == NA_INTEGER || f < 1 || f > K)
          throw std::invalid_argument("folds must hold fold numbers from 1 to " + std::to_string(K));
        groups[static_cast<size_t>(i)] = f - 1;
      }
    }
    SEXP route = listElement(options, "route");
    if (!Rf_isString(route) || Rf_xlength(route) != 1)
      throw std::invalid_argument("option `route` must be \"gram\" or \"qr\"");
    std::string const r = CHAR(STRING_ELT(route, 0));
    if (r != "gram" && r != "qr") throw std::invalid_argument("option `route` must be \"gram\" or \"qr\"");
    SEXP threads = listElement(options, "threads");
    int const nbThread = threads == R_NilValue ? 1 : Rf_asInteger(threads);
    SEXP centre = listElement(options, "centre");
    bool const centred = centre == R_NilValue || Rf_asLogical(centre) == TRUE;

    RowData rows;
    rows.x = REAL(x);
    rows.ld = n;
    rows.nbRow = n;
    rows.nbCol = p;
    rows.y = REAL(y);
    rows.weights = weights == R_NilValue ? nullptr : REAL(weights);
    if (!groups.empty())
    {
      rows.groups = groups.data();
      rows.nbGroup = K;
    }
    RunControl const control = hostRunControl(nullptr, nbThread < 1 ? 1 : nbThread);
    RowReductionOptions o;
    o.nbThread = control.nbThread;
    o.interruptCheck = control.interruptCheck;
    o.centre = centred;
    // Each summary also counts its rows, those of weight 0 included (weights
    // are rescaled to sum to that count once the blocks are merged).
    std::vector<double> count(static_cast<size_t>(K), groups.empty() ? static_cast<double>(n) : 0.);
    for (int32_t g : groups) count[static_cast<size_t>(g)] += 1.;
    Rcpp::List out(K);
    if (r == "gram")
    {
      std::vector<CentredGram> const g = RowReduction::groupGrams(rows, o);
      for (int k = 0; k < K; ++k)
      {
        Rcpp::List s = summaryList(g[static_cast<size_t>(k)]);
        s["rows"] = count[static_cast<size_t>(k)];
        out[k] = s;
      }
    }
    else
    {
      std::vector<TriangularFactor> const f = RowReduction::groupFactors(rows, o);
      for (int k = 0; k < K; ++k)
      {
        Rcpp::List s = summaryList(f[static_cast<size_t>(k)]);
        s["rows"] = count[static_cast<size_t>(k)];
        out[k] = s;
      }
    }
    return out;
  });
}

extern "C" SEXP blockFit(SEXP blocks, SEXP options)
{
  return guarded([&]() -> SEXP {
    FitOptions const o = FitOptions::read(options);
    bool isGram = true;
    int32_t const p = summaryShape(blocks, isGram);
    checkBlockModel(o, p);
    ColumnChooser const chooser = blockChooser(o, p);
    TriangularFactor factor;
    ColumnChoice choice;
    // Weights rescaled to sum to the number of rows, as for rows in memory.
    double rows = 0.;
    for (double r : foldRows(blocks)) rows += r;
    bool const rescale = weighted(options);
    if (isGram)
    {
      CentredGram all(p);
      for (CentredGram const& g : mergeFolds<CentredGram>(blocks, p, gramOfList)) all.merge(g);
      if (rescale && all.weightSum() > 0.) all.scaleWeights(rows / all.weightSum());
      if (!chooser.reduce(all, factor, choice)) return refused();
    }
    else
    {
      TriangularFactor all(p);
      for (TriangularFactor const& f : mergeFolds<TriangularFactor>(blocks, p, factorOfList)) all.merge(f);
      if (rescale && all.weightSum() > 0.) all.scaleWeights(rows / all.weightSum());
      chooser.reduce(all, factor, choice);
    }
    if (factor.nbRow() < 2) throw std::invalid_argument("the blocks hold fewer than 2 rows");
    Problem const problem = Problem::fromFactor(factor, choice, blockControl(o), 0., o.intercept);
    Rcpp::List res = fitProblem(problem, o);
    res["nrow"] = static_cast<double>(factor.nbRow());
    return res;
  });
}

extern "C" SEXP blockCv(SEXP blocks, SEXP fractions, SEXP options)
{
  return guarded([&]() -> SEXP {
    FitOptions const o = FitOptions::read(options);
    if (!(Rf_isReal(fractions) || Rf_isInteger(fractions)))
      throw std::invalid_argument("fractions must be a numeric vector");
    std::vector<double> const grid = Rcpp::as<std::vector<double>>(fractions);
    bool isGram = true;
    int32_t const p = summaryShape(blocks, isGram);
    checkBlockModel(o, p);
    // Each fold chooses and normalizes its columns on its training rows,
    // as cvFit's folds do.
    ColumnChooser const chooser = blockChooser(o, p);
    std::shared_ptr<FoldFactors const> factors;
    std::vector<double> const rows = foldRows(blocks);
    std::vector<double> const rescale = weighted(options) ? rows : std::vector<double>();
    std::vector<int32_t> sizes;
    for (double r : rows) sizes.push_back(static_cast<int32_t>(r));
    if (isGram)
      factors = std::make_shared<FoldFactors const>(mergeFolds<CentredGram>(blocks, p, gramOfList), chooser, rescale,
                                                    o.intercept);
    else
      factors = std::make_shared<FoldFactors const>(mergeFolds<TriangularFactor>(blocks, p, factorOfList), chooser,
                                                    rescale, o.intercept);
    for (size_t k = 0; k < sizes.size(); ++k)
      if (sizes[k] < 1) throw std::invalid_argument("fold " + std::to_string(k + 1) + " has no rows");
    if (sizes.size() < 2) throw std::invalid_argument("there must be at least 2 folds");
    if (!factors->complete()) return refused();
    Cvlars cv(factors, sizes, grid, o.lars, o.cvGrid, o.normalize);
    cv.run();
    Matrix const& E = cv.foldErrors();
    Rcpp::NumericMatrix errors(E.nbRow(), E.nbCol());
    for (int32_t k = 1; k <= E.nbCol(); ++k)
      for (int32_t v = 1; v <= E.nbRow(); ++v) errors(v - 1, k - 1) = E(v, k);
    std::vector<double> const mean(cv.cv().data(), cv.cv().data() + cv.cv().size());
    std::vector<double> const error(cv.cvError().data(), cv.cvError().data() + cv.cvError().size());
    return Rcpp::List::create(Rcpp::Named("cv") = mean, Rcpp::Named("cvError") = error,
                              Rcpp::Named("foldErrors") = errors);
  });
}
