\name{tidy.lasso_path}
\alias{tidy.lasso_path}
\alias{glance.lasso_path}
\alias{tidy.cv_lasso_path}
\alias{glance.cv_lasso_path}
\title{Tidy Data Frames of a Path and of a Cross-Validation}
\description{
  Methods for the generics \code{tidy} and \code{glance} of the \pkg{generics} package (those of
  \pkg{broom}), registered when that package is loaded. They return plain data frames.
}
\usage{
\method{tidy}{lasso_path}(x, return_zeros = FALSE, ...)

\method{glance}{lasso_path}(x, ...)

\method{tidy}{cv_lasso_path}(x, ...)

\method{glance}{cv_lasso_path}(x, ...)
}
\arguments{
  \item{x}{a path from \code{\link{lasso_path}} or \code{\link{fused_lasso_path}}, or a
    cross-validation from \code{\link{cv_lasso_path}}.}
  \item{return_zeros}{if \code{TRUE}, a row for every variable at every step; by default only the
    nonzero coefficients (and the intercept).}
  \item{\dots}{not used.}
}
\value{
  \code{tidy} of a path: one row per step and term, with columns \code{step} (from 0), \code{term}
  (\code{"(Intercept)"} first, then the variables), \code{estimate} (on the scale of \code{x}),
  \code{lambda} and \code{fraction}. \code{glance} of a path: one row with \code{nobs},
  \code{nvars}, \code{steps}, and at the last step \code{df}, \code{lambda}, \code{norm}, \code{rss},
  then \code{null_rss} (the centred total sum of squares), \code{stop} (why the path ended) and
  \code{normalize}.

  \code{tidy} of a cross-validation: one row per fraction, with \code{fraction}, \code{estimate}
  (the mean squared error over the folds), \code{std.error}, \code{conf.low} and \code{conf.high}
  (one standard error either side) and \code{nzero} (nonzero coefficients of the full path there).
  \code{glance}: \code{fraction_min}, \code{fraction_1se}, \code{nfolds} and \code{nobs}.
}
\examples{
fit <- lasso_path(diabetes[, 1:10], diabetes$y)
if (requireNamespace("generics", quietly = TRUE)) {
  head(generics::tidy(fit))
  generics::glance(fit)
}
}
\keyword{regression}
