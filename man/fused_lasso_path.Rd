\name{fused_lasso_path}
\alias{fused_lasso_path}
\alias{fused_lasso_path.default}
\alias{fused_lasso_path.formula}
\alias{coef.fused_lasso_path}
\alias{plot.fused_lasso_path}
\title{The Fused Lasso Path of Ordered Variables}
\description{
  Fits the path of the fused lasso, whose penalty
  \eqn{|\beta_1| + \sum_{i \ge 2} |\beta_i - \beta_{i-1}|}{|b_1| + sum |b_i - b_(i-1)|} favours
  coefficients that are piecewise constant along the order of the columns.
}
\usage{
fused_lasso_path(x, ...)

\method{fused_lasso_path}{default}(x, y, max_steps = NULL, eps = 2^-52, verbose = FALSE,
                 threads = getOption("tolvar.threads", 1L),
                 type = c("lasso", "stagewise"), weights = NULL, intercept = TRUE,
                 dfmax = NULL, lambda_stop = NULL, ...)

\method{fused_lasso_path}{formula}(formula, data, subset, na.action, weights,
                 max_steps = NULL, eps = 2^-52, verbose = FALSE,
                 threads = getOption("tolvar.threads", 1L),
                 type = c("lasso", "stagewise"), intercept = TRUE, dfmax = NULL,
                 lambda_stop = NULL, ...)

\method{coef}{fused_lasso_path}(object, s, mode = c("fraction", "norm", "step", "lambda"),
     coordinates = c("beta", "theta"), ...)

\method{plot}{fused_lasso_path}(x, type = c("profile", "path"), s = 1,
     mode = c("fraction", "norm", "step", "lambda"), main = NULL, ...)
}
\arguments{
  \item{x, y, formula, data, subset, na.action, max_steps, eps, verbose, threads}{as in \code{\link{lasso_path}} (the columns are not
    normalized: the penalty compares neighbouring coefficients); for the methods, \code{x} is the
    fit.}
  \item{weights, intercept, dfmax, lambda_stop}{the model, as in \code{\link{lasso_path}}.}
  \item{object}{a \code{"fused_lasso_path"} object.}
  \item{s, mode}{where to read the path, as in \code{\link{coef.lasso_path}}.}
  \item{coordinates}{\code{"beta"}, the coefficients of the columns of \code{x}; or
    \code{"theta"}, the increments \eqn{\theta_1 = \beta_1}{theta_1 = b_1},
    \eqn{\theta_i = \beta_i - \beta_{i-1}}{theta_i = b_i - b_(i-1)} that the solver fits.}
  \item{type}{for \code{fused_lasso_path}, the path of the increments: \code{"lasso"} or
    \code{"stagewise"} (forward stagewise, as in \code{\link{lasso_path}}); \code{"lar"} is an
    error, since the fused path needs the lasso's drops. For \code{plot}, \code{"profile"} draws
    \eqn{\beta}{beta} against the variable index at \code{s} as a step function; \code{"path"}
    draws the path as \code{\link{plot.lasso_path}} does.}
  \item{main}{plot title.}
  \item{\dots}{for \code{plot}, passed to \code{\link{plot.lasso_path}} or the plotting function;
    for the generic, the arguments of the methods; otherwise unused.}
}
\details{
  Column \eqn{i} of the design is replaced by the sum of columns \eqn{i, \dots, p}{i, ..., p}: then
  \eqn{X\beta = X'\theta}{X b = X' theta} and an ordinary lasso on \eqn{\theta}{theta} is the fused
  lasso on \eqn{\beta}{beta}. The L1 norm along which the path is parametrized is that of
  \eqn{\theta}{theta}, and so is the penalty level \code{lambda}.

  The degrees of freedom of a fused lasso fit are its nonzero increments, not its nonzero
  coefficients: \code{df}, \code{summary} and its Mallows' Cp count increments. The actions of
  \code{print} and \code{summary} and the labels of the path plot name the increments: the first is
  the level of the first variable (\code{"V1"}), the others the jump between two neighbours
  (\code{"V2|V3"}: from \code{V2} to \code{V3}). A single column (p = 1) is a plain lasso.

  \code{\link{cv_fused_lasso_path}} cross-validates the fused path.
}
\value{
  An object of class \code{c("fused_lasso_path", "lasso_path")}, with the components of
  \code{\link{lasso_path}} (\code{beta} holding \eqn{\beta}{beta}; \code{df}, \code{added},
  \code{dropped}, \code{norm}, \code{lambda} and \code{ignored} refer to the increments) and
  \code{theta}, the sparse path of the increments. \code{predict} and \code{summary} work as for \code{\link{lasso_path}}.
}
\seealso{\code{\link{lasso_path}}, \code{\link{cv_fused_lasso_path}}}
\examples{
set.seed(2)
x <- matrix(rnorm(80 * 30), 80)
beta <- rep(c(0, 2, -1), each = 10)
y <- drop(x \%*\% beta) + rnorm(80)
fit <- fused_lasso_path(x, y)
plot(fit, s = 0.7)
round(coef(fit, s = 0.7), 2)
coef(fit, s = 0.7, coordinates = "theta")[1:6]
summary(fit)$table[1:6, ]     # df: nonzero increments
plot(fit, type = "path")      # the increments, named after their jumps
}
\keyword{regression}
