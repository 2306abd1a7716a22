/*
 * Decides which data columns are fitted and by what each is divided, then cuts a triangular factor
 * down to them. Both public choose overloads turn their summary into centred and raw norms for the
 * private one, which sets constant columns aside first and applies the penalty factors to what is
 * left. reduce passes the result on through fittedColumns and divisors, which must list the
 * columns in the same order. Column numbers stored in the lists count from 1, while the vectors
 * are indexed from 0.
 */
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

ColumnChooser::ColumnChooser(int32_t nbCol, bool normalize, std::vector<double> factors)
  : nbCol_(nbCol), normalize_(normalize), factors_(std::move(factors))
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
  // A raw norm of 1e6 puts the limit at 1e-4. The 0 stored as scale must not become a divisor,
  // which is why the column stays out of columnOf.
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
  // Everything but the means is taken over; c keeps its own.
  c.scales = fixed->scales;
  c.factors = fixed->factors;
  c.columnOf = fixed->columnOf;
  c.unpenalized = fixed->unpenalized;
  c.constant = fixed->constant;
  c.excluded = fixed->excluded;
}

void ColumnChooser::applyFactors(ColumnChoice& c, std::vector<double> const& factors)
{
  if (factors.empty()) return;
  c.factors = factors;
  std::vector<int32_t> penalized;
  // Only columns still in columnOf are sorted, so a constant column stays constant whatever its
  // factor. Factors {0, 1, ∞, 2} on columns 1 to 4 leave columnOf = {2, 4}.
  for (int32_t j : c.columnOf)
  {
    double const f = factors[static_cast<size_t>(j - 1)];
    if (std::isinf(f)) c.excluded.push_back(j);
    else if (f == 0.) c.unpenalized.push_back(j);
    else penalized.push_back(j);
  }
  c.columnOf = penalized;
}

std::vector<double> ColumnChooser::rescaledFactors(std::vector<double> const& factors)
{
  double sum = 0.;
  // Summed as it is, an ∞ would make r 0 and turn the finite factors into unpenalized ones. For
  // {0, 1, 3} the sum is 4, r is 3/4 and the result {0, 0.75, 2.25}.
  for (double f : factors) sum += std::isinf(f) ? 1. : f;
  if (std::all_of(factors.begin(), factors.end(), [](double f) { return f == 1.; })) return {};
  double const r = sum > 0. ? static_cast<double>(factors.size()) / sum : 1.;
  std::vector<double> out;
  for (double f : factors) out.push_back(std::isinf(f) ? f : f * r);
  return out;
}

std::vector<int32_t> ColumnChooser::fittedColumns(ColumnChoice const& c)
{
  std::vector<int32_t> columns = c.unpenalized;
  columns.insert(columns.end(), c.columnOf.begin(), c.columnOf.end());
  return columns;
}

std::vector<double> ColumnChooser::divisors(ColumnChoice const& c)
{
  // The 1 is set here because divisor() would give scale × 0 = 0 for a factor of 0.
  std::vector<double> d(c.unpenalized.size(), 1.);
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
  applyFactors(c, factors_);
  return c;
}

ColumnChoice ColumnChooser::choose(CentredGram const& gram) const
{
  std::vector<double> centred(static_cast<size_t>(nbCol_)), raw(static_cast<size_t>(nbCol_));
  for (int32_t j = 1; j <= nbCol_; ++j)
  {
    double const c = std::max(0., gram.C()(j, j)), mean = gram.means()[j];
    centred[static_cast<size_t>(j - 1)] = std::sqrt(c);
    // The raw sum of squares is the centred one plus weight sum × mean²: 9 + 4·2² = 25 gives a raw
    // norm of 5 against a centred one of 3.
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
    // Out of range, the choice comes back empty, whereas a refusal by factor() below leaves it
    // filled.
    choice = ColumnChoice();
    return false;
  }
  choice = choose(gram);
  GramCheck check;
  return gram.selectColumns(fittedColumns(choice), divisors(choice)).factor(out, check);
}

void ColumnChooser::reduce(TriangularFactor const& all, TriangularFactor& out, ColumnChoice& choice) const
{
  choice = choose(all);
  out = all.selectColumns(fittedColumns(choice), divisors(choice));
}

} // namespace Tolvar
