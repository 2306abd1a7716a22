/*
 * Turns a solver's Path into the R list handed back to the caller. The PathLists constructor walks
 * the steps once, filling R vectors in place and renumbering variables on the way; pathResult then
 * only names those vectors and picks their order. The path must hold nbStep + 1 steps and at least
 * nbStep transitions.
 */
#include "PathResult.h"

namespace Tolvar
{

PathLists::PathLists(int32_t nbStep, Path const& path, std::vector<bool> const& flags,
                     std::vector<int> const* columnOf, bool coefficientLists)
{
  // Variable numbers start at 1, so v = 3 reads (*columnOf)[2]; 0 passes through unchanged, as it
  // has no entry in the map.
  auto column = [columnOf](int v) { return columnOf == nullptr || v == 0 ? v : (*columnOf)[static_cast<size_t>(v - 1)]; };
  R_xlen_t const s = nbStep;
  norm = Rcpp::NumericVector(s + 1);
  evoAddIdx = Rcpp::IntegerVector(s);
  evoDropIdx = Rcpp::IntegerVector(s);
  Rcpp::List indices, values;
  if (coefficientLists)
  {
    indices = Rcpp::List(s + 1);
    values = Rcpp::List(s + 1);
    indices[0] = Rcpp::IntegerVector(0);
    values[0] = Rcpp::NumericVector(0);
  }
  // Starts at 1 because element 0 is the empty start, whose norm stays at the 0 that Rcpp fills
  // in. Transition i - 1 leads to step i: with s = 2, steps 1 and 2 pair with transitions 0 and 1.
  for (R_xlen_t i = 1; i <= s; ++i)
  {
    PathStep const& step = path.steps()[static_cast<size_t>(i)];
    if (coefficientLists)
    {
      CoefficientList const& coefs = step.coefficients();
      Rcpp::IntegerVector idx(coefs.size());
      Rcpp::NumericVector coef(coefs.size());
      int* const pi = idx.begin();
      double* const pc = coef.begin();
      for (int32_t q = 1; q <= coefs.size(); ++q)
      {
        pi[q - 1] = column(coefs[q].index);
        pc[q - 1] = coefs[q].coefficient;
      }
      indices[i] = idx;
      values[i] = coef;
    }
    norm[i] = step.l1norm();
    Transition const& t = path.evolution()[static_cast<size_t>(i - 1)];
    evoAddIdx[i - 1] = column(t.added);
    evoDropIdx[i - 1] = column(t.dropped);
  }
  if (coefficientLists)
  {
    varIdx = indices;
    varCoeff = values;
  }
  // Flag j stands for variable j + 1, so a flag at position 0 reports variable 1.
  for (size_t j = 0; j < flags.size(); ++j)
    if (flags[j]) setAside.push_back(column(static_cast<int>(j) + 1));
}

Rcpp::List pathResult(int32_t nbStep, double mu, Path const& path, std::vector<bool> const& setAside,
                      PathListOrder order)
{
  PathLists const l(nbStep, path, setAside);
  using Rcpp::Named;
  if (order == PathListOrder::Lars)
    return Rcpp::List::create(Named("lambda") = l.norm, Named("varIdx") = l.varIdx, Named("varCoeff") = l.varCoeff,
                              Named("evoDropIdx") = l.evoDropIdx, Named("evoAddIdx") = l.evoAddIdx,
                              Named("step") = nbStep, Named("mu") = mu, Named("ignored") = l.setAside);
  return Rcpp::List::create(Named("lambda") = l.norm, Named("varIdx") = l.varIdx, Named("varCoeff") = l.varCoeff,
                            Named("step") = nbStep, Named("evoDropIdx") = l.evoDropIdx,
                            Named("evoAddIdx") = l.evoAddIdx, Named("mu") = mu, Named("ignored") = l.setAside);
}

} // namespace Tolvar
