#include "ColumnChooser.h"

#include <algorithm>
#include <cmath>

namespace Tolvar
{

namespace
{
// A column whose centred values are rounding noise of its raw values is
// constant for every purpose of the fit.
double const constantFloor = 1e-10;
} // namespace

ColumnChooser::ColumnChooser(int32_t nbCol, bool normalize)
  : nbCol_(nbCol), normalize_(normalize)
{}

ColumnChoice ColumnChooser::start(int32_t nbCol)
{
  ColumnChoice c;
  c.means.assign(static_cast<size_t>(nbCol), 0.);
  c.scales.assign(static_cast<size_t>(nbCol), 1.);
  return c;
}

void ColumnChooser::normalizeColumn(ColumnChoice& c, int32_t j, double centredNorm, double rawNorm)
{
  if (centredNorm == 0. || centredNorm <= constantFloor * rawNorm)
  {
    c.scales[static_cast<size_t>(j)] = 0.;
    c.constant.push_back(j + 1);
    return;
  }
  c.scales[static_cast<size_t>(j)] = centredNorm;
  c.columnOf.push_back(j + 1);
}

double ColumnChooser::constantColumnFloor()
{
  return constantFloor;
}

void ColumnChooser::takeFixed(ColumnChoice& c, ColumnChoice const* fixed)
{
  if (!fixed) return;
  c.scales = fixed->scales;
  c.factors = fixed->factors;
  c.columnOf = fixed->columnOf;
  c.unpenalized = fixed->unpenalized;
  c.constant = fixed->constant;
  c.excluded = fixed->excluded;
}

std::vector<double> ColumnChooser::divisors(ColumnChoice const& c)
{
  std::vector<double> d;
  for (int32_t j : c.columnOf) d.push_back(c.divisor(j));
  return d;
}

ColumnChoice ColumnChooser::choose(Vector const& means, std::vector<double> const& centred,
                                   std::vector<double> const& raw) const
{
  ColumnChoice c = start(nbCol_);
  for (int32_t j = 0; j < nbCol_; ++j)
  {
    c.means[static_cast<size_t>(j)] = means[j + 1];
    if (!normalize_) { c.columnOf.push_back(j + 1); continue; }
    normalizeColumn(c, j, centred[static_cast<size_t>(j)], raw[static_cast<size_t>(j)]);
  }
  return c;
}

ColumnChoice ColumnChooser::choose(CentredGram const& gram) const
{
  std::vector<double> centred(static_cast<size_t>(nbCol_)), raw(static_cast<size_t>(nbCol_));
  for (int32_t j = 1; j <= nbCol_; ++j)
  {
    double const c = std::max(0., gram.C()(j, j)), mean = gram.means()[j];
    centred[static_cast<size_t>(j - 1)] = std::sqrt(c);
    raw[static_cast<size_t>(j - 1)] = std::sqrt(c + gram.weightSum() * mean * mean);
  }
  return choose(gram.means(), centred, raw);
}

ColumnChoice ColumnChooser::choose(TriangularFactor const& factor) const
{
  std::vector<double> centred(static_cast<size_t>(nbCol_)), raw(static_cast<size_t>(nbCol_));
  for (int32_t j = 1; j <= nbCol_; ++j)
  {
    centred[static_cast<size_t>(j - 1)] = factor.centredNorm(j);
    raw[static_cast<size_t>(j - 1)] = factor.rawNorm(j);
  }
  return choose(factor.means(), centred, raw);
}

bool ColumnChooser::reduce(CentredGram const& gram, TriangularFactor& out, ColumnChoice& choice) const
{
  if (!gram.isInRange())
  {
    choice = ColumnChoice();
    return false;
  }
  choice = choose(gram);
  GramCheck check;
  return gram.selectColumns(choice.columnOf, divisors(choice)).factor(out, check);
}

void ColumnChooser::reduce(TriangularFactor const& all, TriangularFactor& out, ColumnChoice& choice) const
{
  choice = choose(all);
  out = all.selectColumns(choice.columnOf, divisors(choice));
}

} // namespace Tolvar
