\name{coef.lasso_path}
\alias{coef.lasso_path}
\alias{predict.lasso_path}
\alias{fitted.lasso_path}
\alias{residuals.lasso_path}
\alias{deviance.lasso_path}
\alias{nobs.lasso_path}
\title{Coefficients, Predictions, Fitted Values and Residuals Along a Lasso Path}
\description{
  Reads a fitted path at any point: at its breakpoints or anywhere between them, where the
  coefficients are linear.
}
\usage{
\method{coef}{lasso_path}(object, s, mode = c("fraction", "norm", "step", "lambda"),
     type = c("coefficients", "nonzero"), relax = !missing(gamma), gamma = 0, ...)

\method{predict}{lasso_path}(object, newx, s, mode = c("fraction", "norm", "step", "lambda"),
        type = c("response", "coefficients"), newdata, relax = !missing(gamma), gamma = 0,
        ...)

\method{fitted}{lasso_path}(object, s, mode = c("fraction", "norm", "step", "lambda"), ...)

\method{residuals}{lasso_path}(object, s, mode = c("fraction", "norm", "step", "lambda"), ...)

\method{deviance}{lasso_path}(object, s, mode = c("fraction", "norm", "step", "lambda"), ...)

\method{nobs}{lasso_path}(object, ...)
}
\arguments{
  \item{object}{a \code{"lasso_path"} (or \code{"fused_lasso_path"}) object.}
  \item{s}{where to read the path, one or several values in the unit of \code{mode}; if missing,
    every step for \code{coef}, \code{predict} and \code{deviance}, the end of the path for
    \code{fitted} and \code{residuals}.}
  \item{mode}{\code{"fraction"}: fraction of the final L1 norm, in [0, 1];
    \code{"norm"}: the L1 norm itself (see \code{norm} in \code{\link{lasso_path}});
    \code{"step"}: step number from 0, fractional values lying between two steps;
    \code{"lambda"}: the penalty level, from its largest value (the empty model) down to its last.}
  \item{newx}{matrix or data frame of the rows to predict. If it has column names (and the data of
    the fit had them), its columns are matched to the fit's by name: extra columns, such as the
    response, are ignored and a missing one is an error. Without names the columns are taken in the
    order of the fit. For a formula fit, a data frame is read as \code{newdata}.}
  \item{newdata}{for a fit made with a formula: a data frame with the variables of the formula. The
    design is built with the fit's terms, factor levels and contrasts; a factor level the fit has
    not seen is an error, a row with a missing value gives \code{NA}.}
  \item{type}{for \code{predict}, \code{"response"} for fitted values, \code{"coefficients"} for the
    coefficients. For \code{coef}, \code{"coefficients"}, or \code{"nonzero"} for the column numbers
    of the nonzero coefficients (as \code{type = "nonzero"} of glmnet).}
  \item{relax}{if \code{TRUE}, the relaxed lasso: the least-squares fit on the active set at
    \code{s}, blended with the lasso fit by \code{gamma}. Giving \code{gamma} implies it.}
  \item{gamma}{weight of the lasso in the relaxed fit, in [0, 1]:
    \eqn{\gamma \hat\beta_{lasso} + (1 - \gamma) \hat\beta_{LS}}{gamma * b_lasso + (1 - gamma) * b_LS}, so
    that \code{gamma = 1} is the lasso and \code{gamma = 0} (the default) least squares on the
    active set, as \code{gamma} of glmnet's relaxed fits.}
  \item{\dots}{not used.}
}
\details{
  Between two breakpoints the coefficients, their L1 norm and the penalty level are all linear in
  the step length, so the four modes name the same points of the path and interpolation is exact.
  Values of \code{s} outside the path's range are an error.

  The relaxed fits come with the path: at every breakpoint the solver solves the least-squares
  problem on the active columns with the factorization it keeps of them
  (\eqn{b = R^{-1} Q^T y}{b = R^-1 Q'y}), and between two breakpoints the active set is constant, so
  the relaxed coefficients are piecewise constant along the path, not linear: inside a step they
  are the least-squares fit on the variables active during the step (those of the later
  breakpoint, and the leaving one when a variable leaves there). The active set of a breakpoint
  is its nonzero coefficients, except at the steps of length zero with which tied variables enter
  one by one, where the entrants already count.
}
\value{
  \code{coef}: the intercept followed by the coefficients, a named vector for one value of \code{s},
  otherwise a matrix with one column per value (every step when \code{s} is missing). With
  \code{type = "nonzero"}: the column numbers of the nonzero coefficients, named by the variables,
  a vector for one value of \code{s}, otherwise a list with one vector per value (per step, named
  by the step numbers, when \code{s} is missing).
  \code{predict}: fitted values, a vector for one value of \code{s}, otherwise a matrix with one
  column per value; with \code{type = "coefficients"}, what \code{coef} returns.
  \code{fitted}, \code{residuals}: the fitted values and residuals on the data of the fit (a vector
  for one value of \code{s}, otherwise a matrix); \code{fitted + residuals} is the response.
  \code{deviance}: the residual sum of squares, at every breakpoint when \code{s} is missing (the
  \code{rss} of the fit), otherwise at each value of \code{s}. \code{nobs}: the number of
  observations.
}
\seealso{\code{\link{lasso_path}}}
\examples{
fit <- lasso_path(diabetes[, 1:10], diabetes$y)
coef(fit, s = c(0.25, 0.5, 1))
coef(fit, s = fit$lambda[4], mode = "lambda")   # the breakpoint after three steps
predict(fit, diabetes[1:5, ], s = 0.5)   # columns matched by name, y ignored
r <- residuals(fit, s = 0.5)
all.equal(sum(r^2), deviance(fit, s = 0.5))
deviance(fit)                             # at every breakpoint
coef(fit, s = 0.5, type = "nonzero")      # which variables are in the model
coef(fit, s = 0.5, relax = TRUE)          # least squares on them
coef(fit, s = 0.5, gamma = 0.5)           # halfway between the two
}
\keyword{regression}
