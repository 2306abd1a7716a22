#include "TallCompression.h"

#include <string>

#include "Exception.h"

namespace Tolvar
{

TallCompression::TallCompression(Matrix&& X, Vector const& y, Options const& options)
{
  Matrix owned(std::move(X));
  compress(owned, y, options);
}

TallCompression::TallCompression(Matrix const& X, Vector const& y, Options const& options)
{
  compress(X, y, options);
}

void TallCompression::compress(Matrix const& X, Vector const& y, Options const& options)
{
  int32_t const n = X.nbRow(), p = X.nbCol();
  if (y.size() != n) throw runtime_error("TallCompression", "", "sizes mismatch");
  if (n < p)
    throw invalid_argument("TallCompression", std::to_string(n) + "," + std::to_string(p),
                           "fewer rows than columns");
  nbRow_ = n;
  RowData rows;
  rows.nbRow = n;
  rows.nbCol = p;
  rows.y = y.data();
  if (p > 0)
  {
    // Column j of X starts at base + (j − 1)·ld; a view keeps its parent's ld.
    rows.x = X.colData(X.cols().first());
    rows.ld = p >= 2 ? X.colData(X.cols().first() + 1) - rows.x : n;
  }
  RowReduction::Options o;
  o.route = options.route;
  o.nbThread = options.nbThread;
  o.pool = options.pool;
  o.blockRows = options.blockRows;
  o.interruptCheck = options.interruptCheck;
  // X and y are taken as they are (centred by the caller, or fitted
  // without an intercept): RᵀR = XᵀX, not the centred cross products.
  o.centre = false;
  RowReduction reduction(rows, o);
  TriangularFactor const& f = reduction.factor();
  R_ = f.columnFactor();
  z_ = f.rotatedResponse();
  outsideRss_ = f.outsideRss();
  nbBlock_ = reduction.nbBlock();
  usedGram_ = reduction.route() == RowReduction::Route::Gram;
}

} // namespace Tolvar
