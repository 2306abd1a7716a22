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

  static FitOptions read(SEXP options);
  /** The element `nfolds` of the list: the number of folds to draw. */
  static int nbFold(SEXP options);
};

} // namespace Tolvar

#endif
