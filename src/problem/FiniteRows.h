#ifndef TOLVAR_FINITEROWS_H
#define TOLVAR_FINITEROWS_H

#include <vector>

#include "../linalg/CentredGram.h"
#include "../linalg/RowReduction.h"

namespace Tolvar
{

/** Whether rows reduced to Gram matrices hold values that are not finite,
 *  told from their Gram matrices: one holds such a value then (NaN, or ±∞
 *  in a sum of squares), and only then are the rows read again, to tell it
 *  from finite values whose squares leave the range of double precision.
 *  Rows of weight 0 take no part (they are not judged); columns the fit
 *  leaves out (constant, excluded) are judged too, as for rows at hand. */
class FiniteRows
{
  public:
    /** Fails (invalid_argument) when a value of the rows is not finite;
     *  `grams` are the Gram matrices of their groups (of all of them when
     *  they have none). */
    static void check(RowData const& rows, std::vector<CentredGram> const& grams);
    static void check(RowData const& rows, CentredGram const& gram);

  private:
    static bool isFinite(CentredGram const& gram);
    static void scan(RowData const& rows);
};

} // namespace Tolvar

#endif
