\name{cv_lasso_path}
\alias{cv_lasso_path}
\alias{print.cv_lasso_path}
\alias{coef.cv_lasso_path}
\alias{predict.cv_lasso_path}
\alias{plot.cv_lasso_path}
\title{Cross-Validation of a Lasso Path}
\description{
  Estimates by K-fold cross-validation the prediction error of the lasso path as a function of
  the fraction of its final L1 norm, and chooses a fraction.
}
\usage{
cv_lasso_path(x, y, nfolds = 10, fractions = seq(0, 1, by = 0.01), folds = NULL,
              fold_generator = c("R", "clib"), normalize = TRUE, max_steps = NULL,
              eps = 2^-52)

\method{print}{cv_lasso_path}(x, ...)

\method{coef}{cv_lasso_path}(object, s = c("fraction_1se", "fraction_min"), ...)

\method{predict}{cv_lasso_path}(object, newx, s = c("fraction_1se", "fraction_min"), ...)

\method{plot}{cv_lasso_path}(x, main = "Cross-validated prediction error", ...)
}
\arguments{
  \item{x, y, normalize, max_steps, eps}{as in \code{\link{lasso_path}}; for the methods, \code{x}
    is the cross-validation.}
  \item{nfolds}{number of folds, from 2 to the number of observations.}
  \item{fractions}{grid of fractions of the final L1 norm, in [0, 1], in any order.}
  \item{folds}{optional vector giving the fold of each observation; it overrides \code{nfolds}.}
  \item{fold_generator}{how folds are drawn when \code{folds} is \code{NULL}: \code{"R"} draws
    balanced folds with R's random generator, so \code{set.seed} makes the result reproducible;
    \code{"clib"} lets the compiled core draw them with the C library's generator seeded from the
    clock in whole seconds, which R's seed does not influence (two calls within the same second get
    the same folds; the folds are then not returned).}
  \item{object}{a \code{"cv_lasso_path"} object.}
  \item{s}{which chosen fraction to use, or a fraction.}
  \item{newx}{rows to predict, as in \code{\link{predict.lasso_path}}.}
  \item{main}{plot title.}
  \item{\dots}{passed on to the plotting function; otherwise not used.}
}
\details{
  Each fold's path is fitted on the other folds; the error of a fold at a fraction is the mean
  squared error of its predictions, and \code{cv} is the mean over the folds, \code{cv_error} its
  standard error (standard deviation over the folds divided by \eqn{\sqrt{K}}{sqrt(K)}). With
  \code{normalize = TRUE} the columns are scaled once, by their norms on all the data, before the
  folds are formed.
}
\value{
  An object of class \code{"cv_lasso_path"}: a list with \code{fractions}, \code{cv},
  \code{cv_error}, \code{fraction_min} (the fraction of smallest error), \code{fraction_1se} (the
  smallest fraction whose error is within one standard error of that minimum), \code{folds},
  \code{nfolds}, \code{fit} (the \code{\link{lasso_path}} of all the data) and \code{call}.
}
\seealso{\code{\link{lasso_path}}}
\examples{
set.seed(1)
cv <- cv_lasso_path(diabetes[, 1:10], diabetes$y, nfolds = 5)
cv
coef(cv)                      # at fraction_1se
plot(cv)
}
\keyword{regression}
