#ifndef TOLVAR_PROBLEMFIT_H
#define TOLVAR_PROBLEMFIT_H

#include <Rcpp.h>

#include "../problem/Problem.h"
#include "FitOptions.h"

namespace Tolvar
{

/** The path of `problem` as pathFit returns it: the solver run with the
 *  options, its lists with the column choice, the models in the data's
 *  units and the relaxed fits. Also the path of row blocks, whose problem
 *  is made of their merged factor. */
Rcpp::List fitProblem(Problem const& problem, FitOptions const& options);

} // namespace Tolvar

#endif
