\name{select_path}
\alias{select_path}
\alias{logLik.lasso_path}
\alias{AIC.lasso_path}
\alias{BIC.lasso_path}
\alias{print.path_selection}
\alias{plot.path_selection}
\title{Information Criteria Along a Lasso Path and the Point They Choose}
\description{
  The Gaussian log-likelihood, AIC, BIC and Mallows' Cp of the fits along a path, and
  \code{select_path}, the breakpoint that minimizes one of them: a choice of the penalty without
  cross-validation.
}
\usage{
select_path(fit, criterion = c("bic", "aic", "cp"), sigma2 = NULL)

\method{logLik}{lasso_path}(object, s = NULL, mode = c("fraction", "norm", "step", "lambda"),
       sigma2 = NULL, ...)

\method{AIC}{lasso_path}(object, ..., k = 2, s = NULL, mode = c("fraction", "norm", "step", "lambda"),
    sigma2 = NULL)

\method{BIC}{lasso_path}(object, ..., s = NULL, mode = c("fraction", "norm", "step", "lambda"),
    sigma2 = NULL)

\method{print}{path_selection}(x, digits = max(3L, getOption("digits") - 3L), ...)

\method{plot}{path_selection}(x, main = NULL, ...)
}
\arguments{
  \item{fit, object}{a path from \code{\link{lasso_path}} or \code{\link{fused_lasso_path}}; for
    \code{select_path} also a cross-validation, whose path is used.}
  \item{criterion}{\code{"bic"}, \code{"aic"} or \code{"cp"} (Mallows' Cp).}
  \item{sigma2}{the noise variance \eqn{\sigma^2}{sigma2}. By default the residual variance of the
    least-squares fit with intercept, \eqn{RSS_{LS} / (n - r)}{RSS_LS / (n - r)} with \eqn{r}{r} the
    rank of the design with its intercept column; this needs \eqn{n > p + 1}{n > p + 1}, and
    otherwise (or when the least-squares fit is exact) \code{sigma2} must be given.}
  \item{s, mode}{where to evaluate, as in \code{\link[=coef.lasso_path]{coef}}; by default at every
    breakpoint.}
  \item{k}{the penalty per degree of freedom of AIC.}
  \item{x}{the result of \code{select_path}.}
  \item{digits}{significant digits printed.}
  \item{main}{title of the plot.}
  \item{\dots}{not used (for \code{plot}, graphical parameters).}
}
\details{
  With the noise variance known, the log-likelihood of a fit with residual sum of squares
  \eqn{RSS}{RSS} is
  \deqn{\log L = -\frac{n}{2}\log(2\pi\sigma^2) - \frac{RSS}{2\sigma^2},}{log L = -n/2 log(2 pi sigma2) - RSS / (2 sigma2),}
  and
  \deqn{AIC = n\log(2\pi\sigma^2) + RSS/\sigma^2 + 2\,df, \qquad BIC = n\log(2\pi\sigma^2) + RSS/\sigma^2 + \log(n)\,df,}{AIC = n log(2 pi sigma2) + RSS/sigma2 + 2 df,   BIC = n log(2 pi sigma2) + RSS/sigma2 + log(n) df,}
  where \eqn{df}{df}, the degrees of freedom of the lasso fit, is its number of nonzero
  coefficients (Zou, Hastie and Tibshirani, 2007; nonzero increments for a fused fit). Neither the
  intercept nor \eqn{\sigma^2}{sigma2} is counted: the values are those of scikit-learn's
  \code{LassoLarsIC} (with the same noise variance, which it estimates with the divisor
  \eqn{n - p - 1}{n - p - 1}, the same for a design of full rank), and counting them would add the
  same constant everywhere. The \code{"df"} attribute of \code{logLik} is that count, so that
  \code{stats::AIC} of the log-likelihood gives the same values. Mallows' Cp is
  \eqn{RSS/\sigma^2 - n + 2(df + 1)}{RSS/sigma2 - n + 2(df + 1)}, as in
  \code{\link[=summary.lasso_path]{summary}}.

  \code{select_path} takes the first breakpoint of smallest criterion: between two breakpoints the
  number of nonzero coefficients is constant and the residual sum of squares decreases, so the
  criteria along a path are smallest at breakpoints.
}
\value{
  \code{logLik}: an object of class \code{"logLik"}, one value per breakpoint (or per value of
  \code{s}), with attributes \code{df}, \code{nobs} and \code{sigma2}. \code{AIC}, \code{BIC}: a named
  vector, one value per breakpoint (names the step numbers) or per value of \code{s}.

  \code{select_path}: an object of class \code{"path_selection"}, a list with \code{step} (the
  chosen breakpoint, counted from 0), \code{lambda} (its penalty level), \code{coefficients} (the
  intercept and the coefficients there, on the scale of \code{x}), \code{criterion} (the criterion
  at every breakpoint), \code{name} (of the criterion), \code{df} (nonzero coefficients of every
  breakpoint), \code{fraction}, \code{sigma2} and \code{sigma2_source} (\code{"least squares"} or
  \code{"given"}). \code{plot} draws the criterion against the step with the choice marked.
}
\references{
  H. Zou, T. Hastie and R. Tibshirani (2007). On the "degrees of freedom" of the lasso.
  \emph{Annals of Statistics} 35(5), 2173--2192.
}
\seealso{\code{\link{cv_lasso_path}} to choose by cross-validation, \code{\link{lasso_path}}.}
\examples{
fit <- lasso_path(diabetes[, 1:10], diabetes$y)
sel <- select_path(fit)          # BIC
sel
plot(sel)
select_path(fit, "aic")$step
BIC(fit, s = c(0.25, 0.5))       # at points between breakpoints
logLik(fit, s = 0.5)

# a wide design needs the noise variance
set.seed(1)
x <- matrix(rnorm(30 * 60), 30, 60)
y <- x[, 1] - x[, 2] + rnorm(30)
select_path(lasso_path(x, y), sigma2 = 1)$step
}
\keyword{regression}
