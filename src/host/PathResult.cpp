#include "PathResult.h"

namespace Tolvar
{

Rcpp::List pathResult(int32_t nbStep, double mu, Path const& path, std::vector<bool> const& toIgnore,
                      PathListOrder order, std::vector<int> const* columnOf)
{
  auto column = [columnOf](int v) { return columnOf == nullptr || v == 0 ? v : (*columnOf)[static_cast<size_t>(v - 1)]; };
  size_t const s = static_cast<size_t>(nbStep);
  std::vector<double> lambda(s + 1, 0.);
  std::vector<std::vector<int>> varIdx(s + 1);
  std::vector<std::vector<double>> varCoeff(s + 1);
  std::vector<int> evoAddIdx(s, 0), evoDropIdx(s, 0);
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
    lambda[i] = step.l1norm();
    evoAddIdx[i - 1] = column(path.evolution()[i - 1].added);
    evoDropIdx[i - 1] = column(path.evolution()[i - 1].dropped);
  }
  std::vector<int> ignored;
  for (size_t j = 0; j < toIgnore.size(); ++j)
    if (toIgnore[j]) ignored.push_back(column(static_cast<int>(j) + 1));

  using Rcpp::Named;
  if (order == PathListOrder::Lars)
    return Rcpp::List::create(Named("lambda") = lambda, Named("varIdx") = varIdx, Named("varCoeff") = varCoeff,
                              Named("evoDropIdx") = evoDropIdx, Named("evoAddIdx") = evoAddIdx,
                              Named("step") = nbStep, Named("mu") = mu, Named("ignored") = ignored);
  return Rcpp::List::create(Named("lambda") = lambda, Named("varIdx") = varIdx, Named("varCoeff") = varCoeff,
                            Named("step") = nbStep, Named("evoDropIdx") = evoDropIdx,
                            Named("evoAddIdx") = evoAddIdx, Named("mu") = mu, Named("ignored") = ignored);
}

} // namespace Tolvar
