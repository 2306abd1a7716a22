\name{lasso_path}
\alias{lasso_path}
\title{The Full Lasso Path by Least Angle Regression}
\description{
  Computes the lasso path of a linear regression by least angle regression with the lasso
  modification. Every breakpoint of the path is recorded: the coefficients after each step, the
  variable that entered or left, the L1 norm and the penalty level.
}
\usage{
lasso_path(x, y, normalize = TRUE, max_steps = NULL, eps = 2^-52, verbose = FALSE)
}
\arguments{
  \item{x}{numeric matrix of predictors, one row per observation, or a data frame of numeric
    columns (factors are refused: code them first, for example with \code{model.matrix}).}
  \item{y}{numeric response, one value per row of \code{x}.}
  \item{normalize}{if \code{TRUE}, each centred column is scaled to unit Euclidean norm before the
    fit, as is usual for the lasso, and the coefficients are reported on the original scale.
    Constant columns are left out with a message. If \code{FALSE} the columns are only centred
    and the penalty weighs the coefficients in the variables' own units.}
  \item{max_steps}{largest number of steps; by default \code{3 * min(nrow(x), ncol(x))}. A lasso
    path usually ends well before. \code{0} gives the empty path (the intercept alone).}
  \item{eps}{tolerance of the solver's comparisons, relative to the scale of the data
    (correlation ties, colinearity), between 0 and \code{1e-6}. Larger values are refused: on
    designs with nearly duplicated columns a tolerance of \code{1e-5} already gives paths that
    break the lasso conditions, and large ones set every variable aside. The same bound holds in
    \code{cv_lasso_path} and \code{fused_lasso_path}.}
  \item{verbose}{if \code{TRUE}, the compiled core writes a trace of the steps and timings on the
    process's standard output (visible in a terminal, not in every R console).}
}
\details{
  The model always carries an intercept: \code{y} and every column are centred. At each step the
  active variables are those whose absolute correlation with the residual,
  \eqn{|x_j^T r|}{|t(x_j) r|}, is largest; their coefficients move along the equiangular direction
  until another variable reaches the same correlation (it enters) or an active coefficient reaches
  zero (it leaves, the lasso modification). The path ends at the least-squares fit, at
  \code{min(n - 1, p)} active variables, or when the remaining correlations are rounding noise.

  Ties (several variables reaching the maximum together) enter as successive steps of length zero,
  so that every step has at most one entering and one leaving variable. Columns that are
  numerically linear combinations of the active ones are set aside (\code{ignored}).
}
\value{
  An object of class \code{"lasso_path"}, a list with
  \item{beta}{sparse \eqn{p \times (s+1)}{p x (s+1)} matrix (class \code{"dgCMatrix"}) of the
    coefficients on the scale of \code{x} after steps \eqn{0, \dots, s}{0, ..., s}.}
  \item{a0}{intercepts of the steps, on the scale of \code{x}.}
  \item{norm}{L1 norm of the fitted coefficients at each step (of the normalized variables when
    \code{normalize = TRUE}): the parameter along which the path is interpolated.}
  \item{fraction}{\code{norm} divided by its final value.}
  \item{lambda}{penalty level at each step: the largest absolute correlation of a variable with
    the residual (shared by every active variable).}
  \item{rss}{residual sum of squares at each step.}
  \item{df}{number of nonzero coefficients at each step.}
  \item{added, dropped}{for each step \eqn{1, \dots, s}{1, ..., s}, the column number of the variable
    that entered or left, 0 for none.}
  \item{steps}{\eqn{s}, the number of steps.}
  \item{means, scales}{column means of \code{x} and the scales used (1 without normalization).}
  \item{ignored}{columns set aside as colinear with the active ones.}
  \item{constant}{columns left out by \code{normalize} as constant.}
  \item{names, n, p, normalize, call}{column names, dimensions, the setting and the call.}
}
\references{
  B. Efron, T. Hastie, I. Johnstone and R. Tibshirani (2004). Least angle regression.
  \emph{Annals of Statistics} 32(2), 407--499.
}
\seealso{
  \code{\link[=coef.lasso_path]{coef}} and \code{\link[=predict.lasso_path]{predict}} to read the path,
  \code{\link[=summary.lasso_path]{summary}}, \code{\link[=plot.lasso_path]{plot}},
  \code{\link{cv_lasso_path}} to choose a point of the path.
}
\examples{
fit <- lasso_path(diabetes[, 1:10], diabetes$y)
fit
summary(fit)
coef(fit, s = 0.4)               # at 40\% of the final L1 norm
coef(fit, s = 3, mode = "step")  # after three steps

# without normalization: the raw units, a different (equally valid) path
raw <- lasso_path(diabetes[, 1:10], diabetes$y, normalize = FALSE)
raw$steps
}
\keyword{regression}
