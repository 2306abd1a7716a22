// The interrupt check of a RunControl: called between the steps of a path
// and between the folds of a cross-validation, its exception ends the run
// and leaves nothing behind (the sanitizer build checks for leaks), and
// nothing of an interrupted run changes the next one.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "TestHelpers.h"
#include "cv/Cvlars.h"
#include "fusion/Fusion.h"
#include "solver/Lars.h"
#include "solver/RunControl.h"

using namespace Tolvar;

namespace
{
double const eps52 = Testing::eps52;

/** A control that writes nothing and checks nothing. */
RunControl quiet()
{
  RunControl control;
  control.out = nullptr;
  return control;
}

/** A control whose check counts its calls and throws at call `throwAt`
 *  (never with 0). */
RunControl counting(int& calls, int throwAt = 0)
{
  RunControl control;
  control.out = nullptr;
  control.interruptCheck = [&calls, throwAt]() {
    if (++calls == throwAt) throw Interrupted("interrupted by the user");
  };
  return control;
}

std::vector<double> norms(Path const& path)
{
  std::vector<double> out;
  for (PathStep const& s : path.steps()) out.push_back(s.l1norm());
  return out;
}

struct Data
{
  Matrix X;
  Vector y;
};

Data wide(uint32_t seed)
{
  std::mt19937 gen(seed);
  return {Testing::randomMatrix(15, 30, gen), Testing::randomVector(15, gen)};
}
} // namespace

TEST(Interrupt, IsARuntimeErrorOfTheCore)
{
  EXPECT_EQ(Testing::messageOf([] { throw Interrupted("interrupted by the user"); }), "interrupted by the user");
  try { throw Interrupted("x"); }
  catch (runtime_error const&) { SUCCEED(); }
}

TEST(Interrupt, LarsChecksBeforeEveryStep)
{
  Data d = wide(1);
  int calls = 0;
  Testing::Fit fit(d.X, d.y, Testing::larsOptions(100, eps52, false, counting(calls)));
  Lars& lars = fit.lars;
  lars.run();
  ASSERT_GT(lars.nbStep(), 5);
  EXPECT_GE(calls, lars.nbStep());
  EXPECT_LE(calls, lars.nbStep() + 2);
}

TEST(Interrupt, AnInterruptedLarsRunLeavesTheNextOneUnchanged)
{
  Data d = wide(2);
  Testing::Fit fit(d.X, d.y, Testing::larsOptions(100, eps52, false, quiet()));
  Lars& reference = fit.lars;
  reference.run();
  for (int at : {1, 2, reference.nbStep() / 2, reference.nbStep()})
  {
    int calls = 0;
    Testing::Fit interrupted(d.X, d.y, Testing::larsOptions(100, eps52, false, counting(calls, at)));
    EXPECT_THROW(interrupted.lars.run(), Interrupted) << "at call " << at;
    EXPECT_EQ(calls, at);
    Testing::Fit again(d.X, d.y, Testing::larsOptions(100, eps52, false, quiet()));
    again.lars.run();
    EXPECT_EQ(again.lars.nbStep(), reference.nbStep());
    EXPECT_EQ(norms(again.lars.path()), norms(reference.path()));
  }
}

TEST(Interrupt, CrossValidationChecksBetweenFoldsAndStops)
{
  Data d = wide(3);
  std::vector<int32_t> partition;
  for (int32_t i = 0; i < d.X.nbRow(); ++i) partition.push_back(i % 3);
  std::vector<double> const grid{0., 0.25, 0.5, 1.};
  Cvlars reference(Testing::builderOf(d.X, d.y), partition, 3, grid, Testing::larsOptions(100, eps52, false, quiet()));
  reference.run();

  int total = 0;
  Cvlars counted(Testing::builderOf(d.X, d.y), partition, 3, grid, Testing::larsOptions(100, eps52, false, counting(total)));
  counted.run();
  // one call before each fold and at least one per step of its path
  EXPECT_GT(total, 3 * 5);
  for (int32_t v = 1; v <= 4; ++v) EXPECT_EQ(counted.cv()[v], reference.cv()[v]);

  for (int at : {1, total / 2, total})
  {
    int calls = 0;
    Cvlars cv(Testing::builderOf(d.X, d.y), partition, 3, grid, Testing::larsOptions(100, eps52, false, counting(calls, at)));
    EXPECT_THROW(cv.run(), Interrupted) << "at call " << at;
    EXPECT_EQ(calls, at);
  }
  Cvlars again(Testing::builderOf(d.X, d.y), partition, 3, grid, Testing::larsOptions(100, eps52, false, quiet()));
  again.run();
  for (int32_t v = 1; v <= 4; ++v) EXPECT_EQ(again.cv()[v], reference.cv()[v]);
}

TEST(Interrupt, FusionPassesTheCheckToItsSolver)
{
  Data d = wide(4);
  Fusion reference(Testing::builderOf(d.X, d.y), Testing::larsOptions(100, eps52, false, quiet()));
  reference.run();
  int calls = 0;
  Fusion counted(Testing::builderOf(d.X, d.y), Testing::larsOptions(100, eps52, false, counting(calls)));
  counted.run();
  EXPECT_GE(calls, counted.nbStep());
  int stopped = 0;
  Fusion fusion(Testing::builderOf(d.X, d.y), Testing::larsOptions(100, eps52, false, counting(stopped, 3)));
  EXPECT_THROW(fusion.run(), Interrupted);
  Fusion again(Testing::builderOf(d.X, d.y), Testing::larsOptions(100, eps52, false, quiet()));
  again.run();
  EXPECT_EQ(norms(again.path()), norms(reference.path()));
}
