/*
 * Uses the Gram matrices as a cheap filter before reading the data: check calls scan only when
 * isFinite meets a mean or an entry that is not finite. scan throws at the first such value in a
 * row that counts and otherwise returns, so finite data whose squares overflowed raise nothing
 * here.
 */
#include "FiniteRows.h"

#include <cmath>

#include "../linalg/Exception.h"

namespace Tolvar
{

bool FiniteRows::isFinite(CentredGram const& gram)
{
  for (int32_t j = 1; j <= gram.nbCol() + 1; ++j)
  {
    if (!std::isfinite(gram.means()[j])) return false;
    for (int32_t i = 1; i <= j; ++i)
      if (!std::isfinite(gram.C()(i, j))) return false;
  }
  return true;
}

void FiniteRows::scan(RowData const& rows)
{
  int32_t const p = rows.nbFitted();
  for (int32_t j = 1; j <= p; ++j)
  {
    int32_t const c = rows.columns.empty() ? j : rows.columns[static_cast<size_t>(j - 1)];
    double const* col = rows.x + static_cast<std::ptrdiff_t>(c - 1) * rows.ld;
    for (int64_t i = 0; i < rows.nbRow; ++i)
    {
      int64_t const r = rows.rowList ? rows.rowList[i] : i;
      // Written as a negation so that a NaN weight is skipped too, like 0 and negative ones.
      if (rows.weights && !(rows.weights[r] > 0.)) continue;
      if (!std::isfinite(col[r])) throw invalid_argument("FiniteRows", "", "the rows hold values that are not finite");
    }
  }
}

void FiniteRows::check(RowData const& rows, CentredGram const& gram)
{
  if (!isFinite(gram)) scan(rows);
}

void FiniteRows::check(RowData const& rows, std::vector<CentredGram> const& grams)
{
  for (CentredGram const& g : grams)
    if (!isFinite(g))
    {
      // One scan reads the rows of all groups, so the remaining matrices need no look.
      scan(rows);
      return;
    }
}

} // namespace Tolvar
