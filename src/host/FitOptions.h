#ifndef TOLVAR_FITOPTIONS_H
#define TOLVAR_FITOPTIONS_H

#include <Rcpp.h>

#include "../solver/LarsOptions.h"

namespace Tolvar
{

/** The options list the R functions pass to pathFit, cvFit and foldFit,
 *  read by name and checked (each failure names the option): how the path
 *  is followed, as the solver takes it (its control writes to R's console
 *  when verbose, nowhere otherwise, and checks for R's interrupt), and how
 *  the problem is made of the data. */
struct FitOptions
{
  LarsOptions lars;
  bool fused = false;
  bool normalize = false;
  /** The elastic net's ridge penalty (optional element `lambda2`, 0 when absent). */
  double lambda2 = 0.;

  static FitOptions read(SEXP options);
  /** The element `nfolds` of the list: the number of folds to draw. */
  static int nbFold(SEXP options);
  /** The optional element `keep` of the list (FALSE when absent): whether a
   *  cross-validation returns its held-out predictions. */
  static bool keepPredictions(SEXP options);
};

} // namespace Tolvar

#endif
