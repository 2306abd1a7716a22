#ifndef TOLVAR_FITOPTIONS_H
#define TOLVAR_FITOPTIONS_H

#include <Rcpp.h>

#include <vector>

#include "../cv/Cvlars.h"
#include "../solver/LarsOptions.h"

namespace Tolvar
{

/** The options list the R functions pass to pathFit, cvFit and foldFit,
 *  read by name and checked (each failure names the option): how the path
 *  is followed, as the solver takes it (its control writes to R's console
 *  when verbose, nowhere otherwise, and checks for R's interrupt), and how
 *  the problem is made of the data. The elements of the first R functions
 *  (max_steps, eps, verbose, fused, normalize, threads) must be there; the
 *  models' (type, positive, dfmax, lambda_stop, intercept, weights,
 *  penalty_factor) and of the cross-validation (cv_grid, "fraction" or
 *  "lambda") default to the lasso's when absent or NULL. The lengths
 *  of weights and penalty_factor are checked against the data by the
 *  caller. */
struct FitOptions
{
  LarsOptions lars;
  bool fused = false;
  bool normalize = false;
  bool intercept = true;
  std::vector<double> weights;         // empty: none
  std::vector<double> penaltyFactors;  // empty: all 1
  CvGrid cvGrid = CvGrid::Fraction;     // how a cross-validation's grid reads
  /** The elastic net's ridge penalty (optional element `lambda2`, 0 when absent). */
  double lambda2 = 0.;
  /** The optional element `step_lists` (TRUE when absent): whether a path's
   *  result holds the coefficient list of every step (varIdx, varCoeff)
   *  besides its models. */
  bool stepLists = true;

  static FitOptions read(SEXP options);
  /** The element `nfolds` of the list: the number of folds to draw. */
  static int nbFold(SEXP options);
  /** The optional element `keep` of the list (FALSE when absent): whether a
   *  cross-validation returns its held-out predictions. */
  static bool keepPredictions(SEXP options);
  /** The optional element `x_checked` of the list (FALSE when absent): the
   *  R function has checked every value of a dense x. */
  static bool xChecked(SEXP options);
  /** The optional element `x_values_in_core` of the list (FALSE when
   *  absent): the R function has left the check of a dense x's values to
   *  the core: to the pass that reduces its rows or the one that copies
   *  them (each fails on a value that is not finite); pathFit scans them
   *  itself for the other models. */
  static bool valuesInCore(SEXP options);
  /** The optional element `with_fit` of the list (FALSE when absent): a
   *  cross-validation of tall data also returns the path of all the rows,
   *  from its folds' summaries. */
  static bool withFit(SEXP options);
};

} // namespace Tolvar

#endif
