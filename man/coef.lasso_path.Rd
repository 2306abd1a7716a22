\name{coef.lasso_path}
\alias{coef.lasso_path}
\alias{predict.lasso_path}
\title{Coefficients and Predictions Along a Lasso Path}
\description{
  Reads a fitted path at any point: at its breakpoints or anywhere between them, where the
  coefficients are linear.
}
\usage{
\method{coef}{lasso_path}(object, s, mode = c("fraction", "norm", "step", "lambda"), ...)

\method{predict}{lasso_path}(object, newx, s, mode = c("fraction", "norm", "step", "lambda"),
        type = c("response", "coefficients"), ...)
}
\arguments{
  \item{object}{a \code{"lasso_path"} (or \code{"fused_lasso_path"}) object.}
  \item{s}{where to read the path, one or several values in the unit of \code{mode}; if missing,
    every step.}
  \item{mode}{\code{"fraction"}: fraction of the final L1 norm, in [0, 1];
    \code{"norm"}: the L1 norm itself (see \code{norm} in \code{\link{lasso_path}});
    \code{"step"}: step number from 0, fractional values lying between two steps;
    \code{"lambda"}: the penalty level, from its largest value (the empty model) down to its last.}
  \item{newx}{matrix or data frame with the columns of the data of the fit.}
  \item{type}{\code{"response"} for fitted values, \code{"coefficients"} for the coefficients.}
  \item{\dots}{not used.}
}
\details{
  Between two breakpoints the coefficients, their L1 norm and the penalty level are all linear in
  the step length, so the four modes name the same points of the path and interpolation is exact.
  Values of \code{s} outside the path's range are an error.
}
\value{
  \code{coef}: the intercept followed by the coefficients, a named vector for one value of \code{s},
  otherwise a matrix with one column per value (every step when \code{s} is missing).
  \code{predict}: fitted values, a vector for one value of \code{s}, otherwise a matrix with one
  column per value; with \code{type = "coefficients"}, what \code{coef} returns.
}
\seealso{\code{\link{lasso_path}}}
\examples{
fit <- lasso_path(diabetes[, 1:10], diabetes$y)
coef(fit, s = c(0.25, 0.5, 1))
coef(fit, s = fit$lambda[4], mode = "lambda")   # the breakpoint after three steps
predict(fit, diabetes[1:5, 1:10], s = 0.5)
}
\keyword{regression}
