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
    penalty level lambda, or the number of nonzero coefficients. See Details for the last two.}
  \item{labels}{name the largest curves at the right margin.}
  \item{nlabels}{how many curves to name and colour (when there are at most 12 curves, all of
    them are coloured). The curves are ranked by final absolute coefficient, then by largest
    absolute coefficient along the path, then by order of entry, on the whole path: a variable
    has the same colour for every \code{xvar}.}
  \item{breakpoints}{draw a vertical line at every breakpoint; by default when there are at most 60.}
  \item{top_axis}{draw a top axis: the number of nonzero coefficients at the ticks of the bottom
    axis, or for \code{xvar = "df"} the step drawn at each count.}
  \item{main}{title.}
  \item{col}{colours of the curves (recycled); by default a qualitative palette legible on white
    for the named curves and grey for the others.}
  \item{\dots}{passed to \code{\link{plot.default}}.}
}
\details{
  With \code{normalize = TRUE} the coefficients drawn are those of the normalized variables, so that
  variables of different units can be compared; otherwise the coefficients themselves. For a fused
  fit the increments are drawn, named after their jumps.

  With \code{xvar = "lambda"} the axis is logarithmic, decreasing to the right, its ticks labelled
  each in its own form (\code{5}, \code{0.5}). The end of a path at the least-squares fit, where
  lambda is 0, has no place on a log scale: it is drawn past a break of the axis, labelled 0, and
  reached by dashed segments from the smallest positive lambda (that last stretch is not to scale).

  With \code{xvar = "df"} each count of nonzero coefficients is drawn once, at the last breakpoint
  that has it, so that the curves do not jump vertically where the count repeats (a variable
  leaving as another enters, steps of length zero); the other breakpoints with a repeated count
  are drawn as small circles at that count, and the top axis gives the step drawn at each count.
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
