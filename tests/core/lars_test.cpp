/*
 * Checks the regression solver's recorded path, its console output and its predictions, on random
 * data and on the diabetes data. Each run starts from a Testing::Fit, which holds the problem and
 * its solver; run() extends the path, which predict() and coefficientsAt() then read by a fraction
 * of the final L1 norm. steps()[0] is the empty start, so steps() has one entry more than
 * evolution(), and evolution()[k - 1] describes the move into steps()[k]. Expected values are
 * mostly recomputed from the raw data with dense() and fitted().
 */
#include <cmath>
#include <fstream>
#include <sstream>
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "solver/Lars.h"

using namespace Tolvar;

namespace
{
/** The shipped diabetes data: 442 rows, 10 variables and the response. */
void readDiabetes(Matrix& X, Vector& y)
{
  std::ifstream in(std::string(TOLVAR_DATA_DIR) + "/diabetes.csv");
  // ASSERT macros return from the enclosing function without a value, so this helper has to stay
  // void and hand its results back through the references.
  ASSERT_TRUE(in.good());
  std::string line;
  // The first line is read and discarded: it is not a data row.
  std::getline(in, line);
  std::vector<std::vector<double>> rows;
  while (std::getline(in, line))
  {
    std::vector<double> row;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, ',')) row.push_back(std::stod(cell));
    rows.push_back(row);
  }
  int32_t const n = static_cast<int32_t>(rows.size());
  X.resize(n, 10);
  y.resize(n);
  for (int32_t i = 1; i <= n; ++i)
  {
    // The matrix counts from 1 and the parsed cells from 0, so cells 0 to 9 become columns 1 to 10
    // and cell 10 is the response.
    for (int32_t j = 1; j <= 10; ++j) X(i, j) = rows[i - 1][j - 1];
    y[i] = rows[i - 1][10];
  }
}

/** Runs the solver and returns what it wrote on standard output. */
std::string runCapturing(Lars& lars)
{
  // Capture must begin before run() and be ended by GetCapturedStdout(), which also keeps the
  // messages out of the test log.
  testing::internal::CaptureStdout();
  lars.run();
  return testing::internal::GetCapturedStdout();
}

/** Dense coefficients of path step k. */
std::vector<double> dense(Path const& path, size_t k, int32_t p)
{
  std::vector<double> b(static_cast<size_t>(p), 0.);
  CoefficientList const& c = path.steps()[k].coefficients();
  // A step lists just the variables in the model, numbered from 1: an entry with index 3 lands in
  // b[2], and variables not listed keep 0.
  for (int32_t q = 1; q <= c.size(); ++q) b[static_cast<size_t>(c[q].index - 1)] = c[q].coefficient;
  return b;
}

/** The correlations Xᵀy of the centred data, in the data's units. */
Vector correlations(Problem const& problem)
{
  Vector c;
  problem.design().transposedProduct(problem.response(), c);
  // Design and response are each held divided by their own scale, so their product needs both
  // factors to return to the data's units.
  c.scale(problem.scaleX() * problem.scaleY());
  return c;
}

/** Fitted value of row i of X for dense coefficients b. */
double fitted(Problem const& problem, Matrix const& X, int32_t i, std::vector<double> const& b)
{
  // Starting from mu and using x minus its column mean avoids computing a separate intercept.
  double f = problem.mu();
  for (int32_t j = 1; j <= X.nbCol(); ++j) f += (X(i, j) - problem.meanX()[j]) * b[static_cast<size_t>(j - 1)];
  return f;
}
} // namespace

TEST(Lars, DefaultsAndCentring)
{
  std::mt19937 gen(1);
  Matrix X = Testing::randomMatrix(10, 4, gen);
  for (int32_t i = 1; i <= 10; ++i) X(i, 3) = 2.5;  // a constant column
  Vector y = Testing::randomVector(10, gen);
  Testing::Fit fit(X, y);
  Lars const& lars = fit.lars;
  EXPECT_EQ(lars.nbStep(), 0);
  EXPECT_EQ(lars.path().steps().size(), 1u);
  EXPECT_DOUBLE_EQ(lars.mu(), y.sum() / 10.);
  EXPECT_DOUBLE_EQ(fit.problem.meanX()[3], 2.5);
  EXPECT_DOUBLE_EQ(fit.problem.meanX()[1], X.col(1).sum() / 10.);
  for (bool f : lars.setAside()) EXPECT_FALSE(f);
  // The constant column is centred to 0: its correlation vanishes. Columns
  // are not normalised: scaling one scales its correlation.
  Vector c = correlations(fit.problem);
  // 2.5 and its small multiples are exact in binary, so exact equality can be asked for here
  // instead of a tolerance.
  EXPECT_EQ(c[3], 0.);
  Matrix X2 = X;
  X2.col(2).scale(10.);
  Testing::Fit scaled(X2, y);
  EXPECT_NEAR(correlations(scaled.problem)[2], 10. * c[2], 1e-12);
}

TEST(Lars, AResponseOfAnotherRangeIsRefused)
{
  std::mt19937 gen(2);
  Matrix X = Testing::randomMatrix(6, 2, gen);
  Vector y(5);
  // Five responses against six rows: the mismatch surfaces while the builder is being made, before
  // any build() or run().
  EXPECT_EQ(Testing::messageOf([&] { Testing::builderOf(X, y); }),
            "Error in MatrixByVectorProduct()\nWhat: sizes mismatch");
}

TEST(Lars, OneVariableGoesStraightToLeastSquares)
{
  std::mt19937 gen(3);
  Matrix X = Testing::randomMatrix(7, 1, gen);
  Vector y = Testing::randomVector(7, gen);
  Testing::Fit fit(X, y);
  Lars& lars = fit.lars;
  lars.run();
  ASSERT_EQ(lars.nbStep(), 1);
  EXPECT_EQ(lars.nbActive(), 1);
  // The simple regression slope worked out by hand, centred cross products over centred squares;
  // with a single variable the first step must end there.
  double xy = 0., xx = 0.;
  double const mx = X.col(1).sum() / 7., my = y.sum() / 7.;
  for (int32_t i = 1; i <= 7; ++i) { xy += (X(i, 1) - mx) * (y[i] - my); xx += (X(i, 1) - mx) * (X(i, 1) - mx); }
  EXPECT_NEAR(lars.path().lastStep().coefficients()[1].coefficient, xy / xx, 1e-14);
}

TEST(Lars, ConstantResponseAndSingleRowStopAtOnce)
{
  std::mt19937 gen(4);
  Matrix X = Testing::randomMatrix(5, 3, gen);
  Vector y(5, 4.2);
  Testing::Fit fit(X, y);
  Lars& lars = fit.lars;
  // A constant response is zero once centred, so no variable correlates with it and none can
  // enter; the path keeps just its empty start.
  EXPECT_EQ(runCapturing(lars), "Correlation max is equal to 0.");
  EXPECT_EQ(lars.nbStep(), 0);
  EXPECT_EQ(lars.path().steps().size(), 1u);

  // A single row equals its own column means, so design and response both centre to zero and mu is
  // that row's response.
  Matrix one = Testing::randomMatrix(1, 3, gen);
  Vector y1(1, 2.);
  Testing::Fit single(one, y1);
  runCapturing(single.lars);
  EXPECT_EQ(single.lars.nbStep(), 0);
  EXPECT_DOUBLE_EQ(single.lars.mu(), 2.);
}

TEST(Lars, StepBoundAndPathLength)
{
  Matrix X;
  Vector y;
  readDiabetes(X, y);
  for (int32_t maxSteps : {-3, 0, 1, 4})
  {
    Testing::Fit fit(X, y, Testing::larsOptions(maxSteps));
    Lars& lars = fit.lars;
    lars.run();
    // Bounds below 1 act as 1: -3 and 0 both give one step, while 4 gives four steps, five path
    // entries and four transitions.
    EXPECT_EQ(lars.nbStep(), std::max(maxSteps, 1));
    EXPECT_EQ(lars.path().steps().size(), static_cast<size_t>(lars.nbStep()) + 1);
    EXPECT_EQ(lars.path().evolution().size(), static_cast<size_t>(lars.nbStep()));
  }
}

TEST(Lars, WideDesignNeverExceedsNMinusOneActive)
{
  std::mt19937 gen(5);
  // Centring takes one dimension away, so nine rows support at most eight independent columns,
  // however many of the 40 are offered.
  Matrix X = Testing::randomMatrix(9, 40, gen);
  Vector y = Testing::randomVector(9, gen);
  Testing::Fit run(X, y);
  Lars& lars = run.lars;
  lars.run();
  // The maximum is taken over the whole path, since the final step alone would not show a larger
  // model earlier on.
  size_t most = 0;
  for (PathStep const& s : lars.path().steps()) most = std::max(most, static_cast<size_t>(s.coefficients().size()));
  EXPECT_EQ(most, 8u);
  EXPECT_EQ(lars.nbActive(), 8);
  // the last step interpolates the data: residual correlations vanish
  Vector fit(9);
  lars.predict(Testing::rowsOf(X), 1., fit);
  for (int32_t i = 1; i <= 9; ++i) EXPECT_NEAR(fit[i], y[i], 1e-10);
}

TEST(Lars, IdenticalColumnsWithATolerance)
{
  std::mt19937 gen(6);
  Matrix X = Testing::randomMatrix(12, 3, gen);
  // An exact copy ties with column 1 in correlation, so both are added in step 1 before the second
  // is found collinear and dropped.
  X.col(2).copyFrom(X.col(1));
  Vector y(12);
  for (int32_t i = 1; i <= 12; ++i) y[i] = 2. * X(i, 1) + 0.1 * X(i, 3);
  Testing::Fit fit(X, y, Testing::larsOptions(9, 1e-10, true));
  Lars& lars = fit.lars;
  std::string const out = runCapturing(lars);
  EXPECT_NE(out.find("Step 1 : Variable 1 added\nStep 1 : Variable 2 added\n"
                     "Step 1 : Variable 2 dropped (colinearity)\n"), std::string::npos);
  // The flags count from 0: entry 1 is variable 2, the copy, and entry 0 is variable 1, which
  // stays in use.
  EXPECT_TRUE(lars.setAside()[1]);
  EXPECT_FALSE(lars.setAside()[0]);
}

TEST(Lars, DropMessageCarriesTheNextStepNumber)
{
  Matrix X;
  Vector y;
  readDiabetes(X, y);
  Testing::Fit fit(X, y, Testing::larsOptions(30, Testing::eps52, true));
  Lars& lars = fit.lars;
  std::string const out = runCapturing(lars);
  // variable 1 leaves at the end of step 8 of the raw diabetes path
  ASSERT_EQ(lars.path().evolution()[7].dropped, 1);
  // The drop belongs to the eighth transition, evolution()[7], yet its message is printed under
  // the number of the step that follows.
  EXPECT_NE(out.find("Step 8 : Variable 2 added\nStep 9 : Variable 1 dropped\n"), std::string::npos);
  EXPECT_NE(out.find("\nNumber of steps: 18\nNumber of active variables: 10\n"), std::string::npos);
}

TEST(LarsPredict, FractionsAgainstADenseInterpolation)
{
  Matrix X;
  Vector y;
  readDiabetes(X, y);
  Testing::Fit fit(X, y);
  Lars& lars = fit.lars;
  lars.run();
  Path const& path = lars.path();
  size_t const S = path.steps().size();
  // Fractions passed to predict() are shares of this final norm.
  double const last = path.steps()[S - 1].l1norm();
  Matrix rows = X.sub(IndexRange(1, 25), IndexRange(1, 10));
  Matrix newX = rows;
  DataColumns const newRows = Testing::rowsOf(newX);
  Vector pred(25);

  lars.predict(newRows, 0., pred);
  // At fraction 0 no coefficient contributes, so the prediction equals mu exactly.
  for (int32_t i = 1; i <= 25; ++i) EXPECT_EQ(pred[i], lars.mu());

  lars.predict(newRows, 1., pred);
  std::vector<double> const bLast = dense(path, S - 1, 10);
  for (int32_t i = 1; i <= 25; ++i) EXPECT_NEAR(pred[i], fitted(fit.problem, newX, i, bLast), 1e-9);

  // exactly on a recorded step, and strictly between two
  for (size_t k : {size_t(3), size_t(9)})
  {
    double const f = path.steps()[k].l1norm() / last;
    lars.predict(newRows, f, pred);
    std::vector<double> const b = dense(path, k, 10);
    for (int32_t i = 1; i <= 25; ++i) EXPECT_NEAR(pred[i], fitted(fit.problem, newX, i, b), 1e-9) << "step " << k;
  }
  for (double f : {0.013, 0.37, 0.5, 0.91})
  {
    double const target = f * last;
    // Starts at 1 because step 0 has norm 0, below each target, and stops in range because the
    // fractions are below 1. Afterwards norm(k - 1) < target <= norm(k), so hi - lo cannot be 0.
    size_t k = 1;
    while (path.steps()[k].l1norm() < target) ++k;
    double const lo = path.steps()[k - 1].l1norm(), hi = path.steps()[k].l1norm();
    std::vector<double> const a = dense(path, k - 1, 10), b = dense(path, k, 10);
    std::vector<double> mid(10);
    // Coefficients move linearly in the L1 norm between two steps: a target a quarter of the way
    // from lo to hi takes a quarter of each change.
    for (size_t j = 0; j < 10; ++j) mid[j] = a[j] + (target - lo) / (hi - lo) * (b[j] - a[j]);
    lars.predict(newRows, f, pred);
    for (int32_t i = 1; i <= 25; ++i) EXPECT_NEAR(pred[i], fitted(fit.problem, newX, i, mid), 1e-9) << "fraction " << f;
  }
  // a row at the column means predicts the intercept at every fraction
  Matrix means(1, 10);
  for (int32_t j = 1; j <= 10; ++j) means(1, j) = fit.problem.meanX()[j];
  DataColumns const meanRow = Testing::rowsOf(means);
  Vector one(1);
  for (double f : {0., 0.3, 1.})
  {
    lars.predict(meanRow, f, one);
    EXPECT_NEAR(one[1], lars.mu(), 1e-9);
  }
}

TEST(LarsPredict, LeavingVariableIsZeroAtTheUpperEnd)
{
  Matrix X;
  Vector y;
  readDiabetes(X, y);
  Testing::Fit fit(X, y);
  Lars& lars = fit.lars;
  lars.run();
  Path const& path = lars.path();
  CoefficientList out;
  double const last = path.lastStep().l1norm();
  lars.coefficientsAt(path.steps()[8].l1norm() / last, out);  // step 8 ends with variable 1 leaving
  ASSERT_EQ(path.evolution()[7].dropped, 1);
  // Without this flag the loop would pass unnoticed if variable 1 were absent; it must be listed,
  // with a coefficient of about 0.
  bool seen = false;
  for (int32_t q = 1; q <= out.size(); ++q)
    if (out[q].index == 1) { seen = true; EXPECT_NEAR(out[q].coefficient, 0., 1e-12); }
  EXPECT_TRUE(seen);
}

TEST(LarsPredict, PathWithoutStepsGivesTheIntercept)
{
  std::mt19937 gen(8);
  Matrix X = Testing::randomMatrix(6, 2, gen);
  // The constant response leaves a path whose final norm is 0, so a fraction has nothing to scale;
  // even 2, beyond the end, must give the mean.
  Vector y(6, 1.5);
  Testing::Fit fit(X, y);
  Lars& lars = fit.lars;
  runCapturing(lars);
  Vector pred(6);
  DataColumns const rows = Testing::rowsOf(X);
  for (double f : {0., 0.5, 1., 2.})
  {
    lars.predict(rows, f, pred);
    for (int32_t i = 1; i <= 6; ++i) EXPECT_EQ(pred[i], 1.5);
  }
}
