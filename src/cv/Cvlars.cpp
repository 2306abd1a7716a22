#include "Cvlars.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "../linalg/Products.h"
#include "../solver/Lars.h"

namespace Tolvar
{

Cvlars::Cvlars(Matrix const& X, Vector const& y, int32_t nbFold, std::vector<double> const& fraction,
               int32_t maxSteps, double eps, RunControl const& control)
  : X_(&X), y_(&y), partition_(static_cast<size_t>(X.nbRow()), 0),
    foldSize_(static_cast<size_t>(nbFold > 0 ? nbFold : 0), 0), fraction_(fraction),
    foldErrors_(static_cast<int32_t>(fraction.size()), nbFold), cv_(static_cast<int32_t>(fraction.size())),
    cvError_(static_cast<int32_t>(fraction.size())), nbFold_(nbFold), n_(X.nbRow()), p_(X.nbCol()),
    maxSteps_(maxSteps), eps_(eps), control_(control.silent())
{
  makePartition();
}

Cvlars::Cvlars(Matrix const& X, Vector const& y, int32_t nbFold, int32_t maxSteps, double eps,
               RunControl const& control)
  : Cvlars(X, y, nbFold, defaultGrid(), maxSteps, eps, control)
{}

Cvlars::Cvlars(Matrix const& X, Vector const& y, std::vector<int32_t> const& partition, int32_t nbFold,
               std::vector<double> const& fraction, int32_t maxSteps, double eps, RunControl const& control)
  : X_(&X), y_(&y), partition_(partition), foldSize_(static_cast<size_t>(nbFold), 0), fraction_(fraction),
    foldErrors_(static_cast<int32_t>(fraction.size()), nbFold), cv_(static_cast<int32_t>(fraction.size())),
    cvError_(static_cast<int32_t>(fraction.size())), nbFold_(nbFold), n_(X.nbRow()), p_(X.nbCol()),
    maxSteps_(maxSteps), eps_(eps), control_(control.silent())
{
  for (int32_t f : partition_) ++foldSize_[static_cast<size_t>(f)];
}

std::vector<double> Cvlars::defaultGrid()
{
  std::vector<double> grid(101);
  for (int k = 0; k <= 100; ++k) grid[static_cast<size_t>(k)] = k / 100.0;
  return grid;
}

void Cvlars::makePartition()
{
  if (nbFold_ < 1) return;
  for (int32_t i = 0; i < n_; ++i)
  {
    partition_[static_cast<size_t>(i)] = i % nbFold_;
    ++foldSize_[static_cast<size_t>(i % nbFold_)];
  }
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  for (int32_t i = 1; i < n_; ++i)
  {
    int32_t const j = std::rand() % (i + 1);
    std::swap(partition_[static_cast<size_t>(i)], partition_[static_cast<size_t>(j)]);
  }
}

void Cvlars::run()
{
  int32_t const K = nbFold_;
  if (K < 1) return;
  for (int32_t k = 0; k < K; ++k)
  {
    control_.checkInterrupt();
    runFold(k);
  }

  Vector const ones(K, 1.);
  multiply(foldErrors_, ones, cv_);
  cv_.scale(1.0 / K);
  int32_t const L = foldErrors_.nbRow();
  Matrix squares(foldErrors_);
  for (int32_t k = 1; k <= K; ++k)
  {
    double* col = squares.colData(k);
    for (int32_t v = 1; v <= L; ++v)
    {
      double const d = col[v - 1] - cv_[v];
      col[v - 1] = d * d;
    }
  }
  multiply(squares, ones, cvError_);
  for (int32_t v = 1; v <= L; ++v) cvError_[v] = std::sqrt(cvError_[v] * (1.0 / (K - 1)) * (1.0 / K));
}

void Cvlars::runFold(int32_t k)
{
  int32_t const m = foldSize_[static_cast<size_t>(k)];
  Matrix trainX(n_ - m, p_), testX(m, p_);
  Vector trainY(n_ - m), testY(m), pred(m);
  int32_t nTrain = 0, nTest = 0;
  for (int32_t i = 1; i <= n_; ++i)
  {
    bool const isTest = partition_[static_cast<size_t>(i - 1)] == k;
    Matrix& dst = isTest ? testX : trainX;
    int32_t const row = isTest ? ++nTest : ++nTrain;
    for (int32_t j = 1; j <= p_; ++j) dst(row, j) = (*X_)(i, j);
    (isTest ? testY : trainY)[row] = (*y_)[i];
  }
  Lars lars(trainX, trainY, maxSteps_, eps_, false, control_);
  lars.run();
  for (int32_t v = 1; v <= static_cast<int32_t>(fraction_.size()); ++v)
  {
    lars.predict(testX, fraction_[static_cast<size_t>(v - 1)], pred);
    double e = 0.;
    for (int32_t t = 1; t <= m; ++t)
    {
      double const r = pred[t] - testY[t];
      e += r * r;
    }
    foldErrors_(v, k + 1) = e / static_cast<double>(m);
  }
}

} // namespace Tolvar
