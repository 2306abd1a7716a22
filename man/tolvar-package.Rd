\name{tolvar-package}
\alias{tolvar-package}
\alias{tolvar}
\docType{package}
\title{Exact Lasso Paths by Least Angle Regression}
\description{
  \pkg{tolvar} fits the linear model \eqn{y \approx \mu + X\beta}{y ~ mu + X beta} by least angle
  regression with the lasso modification and records the whole regularization path: every
  breakpoint, from the empty model to the last step, not a grid of penalties. Between two
  breakpoints the coefficients are linear, so the path is known exactly everywhere.

  \itemize{
    \item \code{\link{lasso_path}} fits the path;
      \code{\link[=coef.lasso_path]{coef}}, \code{\link[=predict.lasso_path]{predict}},
      \code{\link[=summary.lasso_path]{summary}} and \code{\link[=plot.lasso_path]{plot}} read it at any point.
    \item \code{\link{cv_lasso_path}} cross-validates the path over fractions of its final L1 norm.
    \item \code{\link{fused_lasso_path}} fits the fused lasso of ordered variables,
      \code{\link{cv_fused_lasso_path}} cross-validates it.
  }

  Every function takes a numeric matrix or a formula with a data frame (factors expanded, rows with
  missing values left out). Nothing is written to the console unless \code{verbose = TRUE}.
  \code{vignette("getting-started", package = "tolvar")} walks through a first analysis.

  The compiled core keeps a QR factorization of the active columns and updates it by plane
  rotations as variables enter and leave, instead of factoring again at every step. Exactly
  colinear columns (duplicates, sums of other columns, constant columns) are detected from the
  factorization and set aside.
}
\seealso{\code{\link{diabetes}}, the data of the examples.}
\examples{
fit <- lasso_path(diabetes[, 1:10], diabetes$y)
fit
coef(fit, s = 0.5)
set.seed(1)
cv <- cv_lasso_path(diabetes[, 1:10], diabetes$y, nfolds = 5)
cv
plot(fit, xvar = "lambda")
}
\keyword{package}
