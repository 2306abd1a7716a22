#include "ActiveFactor.h"

#include <algorithm>

namespace Tolvar
{

ActiveFactor::ActiveFactor(Design const& design, int32_t nbRow, bool gram)
  : design_(&design), gram_(gram), qr_(nbRow)
{}

void ActiveFactor::reserve(int32_t nbCol)
{
  reserved_ = std::max(reserved_, nbCol);
  if (!gram_)
  {
    qr_.reserve(nbCol);
    return;
  }
  cholesky_.reserve(nbCol);
  columns_.reserve(nbCol);
  products_.reserve(static_cast<size_t>(std::max(nbCol, 0)));
}

void ActiveFactor::pushBackCol(Vector const& t, int32_t j)
{
  if (gram_)
  {
    int32_t const k = cholesky_.nbCol();
    products_.resize(static_cast<size_t>(k));
    design_->columnProducts(columns_, t, products_.data());
    double const squares = t.dot(t);
    double const rho2 = cholesky_.pushBackCol(products_.data(), squares);
    if (rho2 >= kGramGuard * squares && squares > 0.)
    {
      columns_.pushBack(j);
      return;
    }
    cholesky_.popBackCols(1);
    leaveGram();
  }
  qr_.pushBackCol(t);
}

void ActiveFactor::leaveGram()
{
  gram_ = false;
  qr_.reserve(std::max(reserved_, columns_.size() + 1));
  Vector column(design_->nbRow());
  for (int32_t q = 1; q <= columns_.size(); ++q)
  {
    design_->copyColumn(columns_[q], column);
    qr_.pushBackCol(column);
  }
  cholesky_ = GramCholesky();
  columns_ = List1D<int32_t>();
  products_ = std::vector<double>();
}

void ActiveFactor::popBackCols(int32_t count)
{
  if (!gram_)
  {
    qr_.popBackCols(count);
    return;
  }
  cholesky_.popBackCols(count);
  columns_.resize(columns_.size() - count);
}

void ActiveFactor::eraseCol(int32_t pos)
{
  if (!gram_)
  {
    qr_.eraseCol(pos);
    return;
  }
  cholesky_.eraseCol(pos);
  columns_.erase(pos);
}

void ActiveFactor::solveTransposed(double const* b, double* z) const
{
  if (gram_) cholesky_.solveTransposed(b, z);
  else qr_.solveTransposed(b, z);
}

void ActiveFactor::solve(double* x, int32_t m) const
{
  if (gram_) cholesky_.solve(x, m);
  else qr_.solve(x, m);
}

} // namespace Tolvar
