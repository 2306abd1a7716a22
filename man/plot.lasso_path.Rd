\name{plot.lasso_path}
\alias{plot.lasso_path}
\title{Plot a Lasso Path}
\description{
  Draws the coefficients along the path, with the breakpoints marked and the variables labelled
  at the right margin.
}
\usage{
\method{plot}{lasso_path}(x, xvar = c("fraction", "norm", "step"), labels = TRUE,
     breakpoints = TRUE, main = NULL, col = NULL, ...)
}
\arguments{
  \item{x}{a \code{"lasso_path"} object.}
  \item{xvar}{the abscissa: fraction of the final L1 norm, the L1 norm, or the step number.}
  \item{labels}{label each variable at its final coefficient.}
  \item{breakpoints}{draw a vertical line at every breakpoint.}
  \item{main, col}{title and line colours.}
  \item{\dots}{passed to \code{\link{matplot}}.}
}
\details{
  With \code{normalize = TRUE} the coefficients drawn are those of the normalized variables, so that
  variables of different units can be compared; otherwise the coefficients themselves.
}
\value{\code{x}, invisibly.}
\seealso{\code{\link{lasso_path}}, \code{\link{plot.cv_lasso_path}}, \code{\link{plot.fused_lasso_path}}}
\examples{
fit <- lasso_path(diabetes[, 1:10], diabetes$y)
plot(fit)
plot(fit, xvar = "step")
}
\keyword{hplot}
