/*
 * Forms a matrix-vector product by adding up the columns of A scaled by x, so the inner loop runs
 * along one column's storage.
 */
#include "Products.h"

#include "Exception.h"

namespace Tolvar
{

namespace
{
void prepareOutput(Vector& y, IndexRange const& range)
{
  if (y.range() == range) return;
  if (y.isRef()) throw runtime_error("MatrixByVectorProduct", "", "sizes mismatch");
  y.resize(range);
}
} // namespace

void multiply(Matrix const& A, Vector const& x, Vector& y)
{
  if (x.range() != A.cols()) throw runtime_error("MatrixByVectorProduct", "", "sizes mismatch");
  prepareOutput(y, A.rows());
  // x must not share storage with y, which is cleared before x is read.
  y.fill(0.);
  int32_t const m = A.nbRow();
  double* out = y.data();
  for (int32_t j = A.cols().first(); j <= A.cols().last(); ++j)
  {
    double const xj = x[j];
    // A zero in x skips its column, even one that holds NaN or infinity.
    if (xj == 0.) continue;
    double const* col = A.colData(j);
    for (int32_t i = 0; i < m; ++i) out[i] += col[i] * xj;
  }
}

} // namespace Tolvar
