\name{summary.lasso_path}
\alias{summary.lasso_path}
\alias{print.summary.lasso_path}
\alias{print.lasso_path}
\title{Summaries of a Lasso Path}
\description{
  \code{print} gives a compact description of a path; \code{summary} a table with one row per step.
}
\usage{
\method{summary}{lasso_path}(object, sigma2 = NULL, ...)

\method{print}{summary.lasso_path}(x, digits = max(3L, getOption("digits") - 3L), ...)

\method{print}{lasso_path}(x, ...)
}
\arguments{
  \item{object, x}{a \code{"lasso_path"} object, or its summary.}
  \item{sigma2}{error variance used in Mallows' Cp; by default the residual variance of the last
    step, \eqn{RSS / (n - df - 1)}, when that has degrees of freedom left.}
  \item{digits}{significant digits of the printed table.}
  \item{\dots}{not used.}
}
\value{
  \code{summary} returns an object of class \code{"summary.lasso_path"} whose \code{table} is a data
  frame with the columns \code{step} (from 0), \code{action} (\code{"+name"} for the variable that
  enters at the start of the step's segment and \code{"-name"} for one that leaves there, as
  \code{summary(lars(...))} and lars's \code{actions} read them: a coefficient that reaches zero
  at breakpoint \eqn{k} leaves at step \eqn{k + 1}), \code{df} (nonzero coefficients; nonzero
  increments for a fused fit), \code{norm},
  \code{fraction}, \code{lambda} (penalty level), \code{rss} and \code{cp}
  (\eqn{RSS/\sigma^2 - n + 2(df + 1)}{RSS/sigma2 - n + 2(df + 1)}, counting the intercept;
  \code{NA} when \eqn{\sigma^2}{sigma2} is undefined); \code{sigma2}, \code{stop} (how the path
  ended, in words), \code{call}, \code{fused} and \code{zero_steps} (the steps at whose breakpoint a
  coefficient reaches zero). \code{print} of a path shows its size, how its
  penalty level compares with glmnet's (see \code{\link{lasso_path}}), how it
  ended, the last step and the first actions.
}
\section{Degrees of freedom}{
  \code{df} counts the nonzero coefficients, the degrees of freedom of a lasso fit. lars's
  \code{Df} counts the active set and the intercept: it is \code{df + 1}, except at the
  breakpoints where a coefficient reaches zero (its variable is still active there, and leaves at
  the next step), where it is \code{df + 2}; there lars's Cp is larger by 2 too. The printed
  summary names these steps.
}
\seealso{\code{\link{lasso_path}}}
\examples{
fit <- lasso_path(diabetes[, 1:10], diabetes$y)
print(fit)
tab <- summary(fit)$table
tab[which.min(tab$cp), ]
}
\keyword{regression}
