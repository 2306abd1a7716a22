#include "Design.h"

#include <algorithm>

#include "Exception.h"

namespace Tolvar
{

Design::Design(Matrix&& raw) : X_(std::move(raw))
{
  X_.shift(1, 1);
  means_.resize(X_.nbCol());
  rawColNorms_.resize(X_.nbCol());
  int32_t const n = X_.nbRow();
  for (int32_t j = 1; j <= X_.nbCol(); ++j)
  {
    Vector col = X_.col(j);
    rawColNorms_[j] = col.norm();
    double const mean = col.sum() / static_cast<double>(n);
    means_[j] = mean;
    for (int32_t i = 1; i <= n; ++i) col[i] -= mean;
  }
}

void Design::replaceRows(Matrix&& rows)
{
  X_ = std::move(rows);
  X_.shift(1, 1);
}

void Design::copyColumn(int32_t j, Vector& out) const
{
  double const* col = X_.colData(j);
  std::copy(col, col + X_.nbRow(), out.data());
}

void Design::transposedProduct(Vector const& v, Vector& out) const
{
  if (v.size() != X_.nbRow()) throw runtime_error("MatrixByVectorProduct", "", "sizes mismatch");
  if (out.size() != X_.nbCol()) out.resize(X_.nbCol());
  int32_t const n = X_.nbRow();
  double const* in = v.data();
  double* dst = out.data();
  for (int32_t j = 1; j <= X_.nbCol(); ++j)
  {
    double const* col = X_.colData(j);
    double s0 = 0., s1 = 0.;
    int32_t i = 0;
    for (; i + 1 < n; i += 2) { s0 += col[i] * in[i]; s1 += col[i + 1] * in[i + 1]; }
    if (i < n) s0 += col[i] * in[i];
    dst[j - 1] = s0 + s1;
  }
}

void Design::transposedProducts(Vector const& v1, Vector const& v2, Vector& out1, Vector& out2) const
{
  if (v1.size() != X_.nbRow() || v2.size() != X_.nbRow())
    throw runtime_error("MatrixByVectorProduct", "", "sizes mismatch");
  if (out1.size() != X_.nbCol()) out1.resize(X_.nbCol());
  if (out2.size() != X_.nbCol()) out2.resize(X_.nbCol());
  int32_t const n = X_.nbRow();
  double const* a = v1.data();
  double const* b = v2.data();
  double* d1 = out1.data();
  double* d2 = out2.data();
  for (int32_t j = 1; j <= X_.nbCol(); ++j)
  {
    double const* col = X_.colData(j);
    double s0 = 0., s1 = 0., t0 = 0., t1 = 0.;
    int32_t i = 0;
    for (; i + 1 < n; i += 2)
    {
      s0 += col[i] * a[i]; s1 += col[i + 1] * a[i + 1];
      t0 += col[i] * b[i]; t1 += col[i + 1] * b[i + 1];
    }
    if (i < n) { s0 += col[i] * a[i]; t0 += col[i] * b[i]; }
    d1[j - 1] = s0 + s1;
    d2[j - 1] = t0 + t1;
  }
}

} // namespace Tolvar
