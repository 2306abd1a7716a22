\name{plot.lasso_path}
\alias{plot.lasso_path}
\title{Plot a Lasso Path}
\description{
  Draws the coefficients along the path, with the breakpoints marked and the variables labelled
  at the right margin.
}
\usage{
\method{plot}{lasso_path}(x, xvar = c("fraction", "norm", "step", "lambda", "df"), labels = TRUE,
     nlabels = 10, breakpoints = NULL, top_axis = TRUE, main = NULL, col = NULL, ...)
}
\arguments{
  \item{x}{a \code{"lasso_path"} object.}
  \item{xvar}{the abscissa: fraction of the final L1 norm, the L1 norm, the step number, the
    penalty level lambda (log scale, decreasing to the right; steps where lambda is at rounding
    level are left out), or the number of nonzero coefficients.}
  \item{labels}{name the largest curves at the right margin.}
  \item{nlabels}{how many curves to name and colour, the largest by final absolute coefficient
    (when there are at most 12 curves, all of them are coloured).}
  \item{breakpoints}{draw a vertical line at every breakpoint; by default when there are at most 60.}
  \item{top_axis}{draw the number of nonzero coefficients on a top axis.}
  \item{main}{title.}
  \item{col}{colours of the curves (recycled); by default a qualitative palette legible on white
    for the named curves and grey for the others.}
  \item{\dots}{passed to \code{\link{plot.default}}.}
}
\details{
  With \code{normalize = TRUE} the coefficients drawn are those of the normalized variables, so that
  variables of different units can be compared; otherwise the coefficients themselves. For a fused
  fit the increments are drawn, named after their jumps.
}
\value{\code{x}, invisibly.}
\seealso{\code{\link{lasso_path}}, \code{\link{plot.cv_lasso_path}}, \code{\link{plot.fused_lasso_path}}}
\examples{
fit <- lasso_path(diabetes[, 1:10], diabetes$y)
plot(fit)
plot(fit, xvar = "step")
plot(fit, xvar = "lambda")
plot(fit, xvar = "df", nlabels = 4)
}
\keyword{hplot}
