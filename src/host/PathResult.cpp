#include "PathResult.h"

namespace Tolvar
{

PathLists::PathLists(int32_t nbStep, Path const& path, std::vector<bool> const& flags,
                     std::vector<int> const* columnOf)
{
  auto column = [columnOf](int v) { return columnOf == nullptr || v == 0 ? v : (*columnOf)[static_cast<size_t>(v - 1)]; };
  size_t const s = static_cast<size_t>(nbStep);
  norm.assign(s + 1, 0.);
  varIdx.resize(s + 1);
  varCoeff.resize(s + 1);
  evoAddIdx.assign(s, 0);
  evoDropIdx.assign(s, 0);
  for (size_t i = 1; i <= s; ++i)
  {
    PathStep const& step = path.steps()[i];
    CoefficientList const& coefs = step.coefficients();
    varIdx[i].resize(static_cast<size_t>(coefs.size()));
    varCoeff[i].resize(static_cast<size_t>(coefs.size()));
    for (int32_t q = 1; q <= coefs.size(); ++q)
    {
      varIdx[i][static_cast<size_t>(q - 1)] = column(coefs[q].index);
      varCoeff[i][static_cast<size_t>(q - 1)] = coefs[q].coefficient;
    }
    norm[i] = step.l1norm();
    evoAddIdx[i - 1] = column(path.evolution()[i - 1].added);
    evoDropIdx[i - 1] = column(path.evolution()[i - 1].dropped);
  }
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
