#ifndef TOLVAR_FITOPTIONS_H
#define TOLVAR_FITOPTIONS_H

#include <Rcpp.h>

namespace Tolvar
{

/** The options list the R functions pass to pathFit, cvFit and foldFit,
 *  read by name and checked; each failure names the option. */
struct FitOptions
{
  int maxSteps = 0;
  double eps = 2.220446049250313e-16;
  bool verbose = false;
  bool fused = false;
  bool normalize = false;
  int nbThread = 1;

  static FitOptions read(SEXP options);
};

} // namespace Tolvar

#endif
