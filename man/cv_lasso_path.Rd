\name{cv_lasso_path}
\alias{cv_lasso_path}
\alias{cv_lasso_path.default}
\alias{cv_lasso_path.formula}
\alias{cv_fused_lasso_path}
\alias{cv_fused_lasso_path.default}
\alias{cv_fused_lasso_path.formula}
\alias{print.cv_lasso_path}
\alias{summary.cv_lasso_path}
\alias{print.summary.cv_lasso_path}
\alias{coef.cv_lasso_path}
\alias{predict.cv_lasso_path}
\alias{plot.cv_lasso_path}
\title{Cross-Validation of a Lasso Path or of a Fused Lasso Path}
\description{
  Estimates by K-fold cross-validation the prediction error of the lasso path (or of the fused
  lasso path, or of any model of \code{\link{lasso_path}}) as a function of the fraction of its
  final L1 norm or of the penalty level, and chooses a point of the path. Every fold is refitted
  with the same model.
}
\usage{
cv_lasso_path(x, ...)

\method{cv_lasso_path}{default}(x, y, nfolds = 10, fractions = seq(0, 1, by = 0.01), folds = NULL,
              fold_generator = c("R", "clib"), normalize = TRUE, max_steps = NULL,
              eps = 2^-52, threads = getOption("tolvar.threads", 1L), parallel = FALSE,
              foldid = NULL, type.measure = c("mse", "mae"), keep = FALSE,
              mode = c("fraction", "lambda"), lambda = NULL, nlambda = 100,
              lambda_min_ratio = NULL, type = c("lasso", "lar", "stagewise"),
              positive = FALSE, weights = NULL, penalty_factor = NULL, intercept = TRUE,
              dfmax = NULL, lambda_stop = NULL, lambda2 = 0, ...)

\method{cv_lasso_path}{formula}(formula, data, subset, na.action, weights, ...)

cv_fused_lasso_path(x, ...)

\method{cv_fused_lasso_path}{default}(x, y, nfolds = 10, fractions = seq(0, 1, by = 0.01),
                    folds = NULL, max_steps = NULL, eps = 2^-52,
                    threads = getOption("tolvar.threads", 1L), parallel = FALSE,
                    foldid = NULL, type.measure = c("mse", "mae"), keep = FALSE,
                    mode = c("fraction", "lambda"), lambda = NULL, nlambda = 100,
                    lambda_min_ratio = NULL, type = c("lasso", "stagewise"),
                    weights = NULL, intercept = TRUE, dfmax = NULL, lambda_stop = NULL,
                    ...)

\method{cv_fused_lasso_path}{formula}(formula, data, subset, na.action, weights, ...)

\method{print}{cv_lasso_path}(x, digits = max(3L, getOption("digits") - 3L), ...)

\method{summary}{cv_lasso_path}(object, ...)

\method{print}{summary.cv_lasso_path}(x, digits = max(3L, getOption("digits") - 3L), ...)

\method{coef}{cv_lasso_path}(object, s = "1se", ...)

\method{predict}{cv_lasso_path}(object, newx, s = "1se",
        type = c("response", "coefficients"), newdata, ...)

\method{plot}{cv_lasso_path}(x, top_axis = TRUE, main = "Cross-validated prediction error", ...)
}
\arguments{
  \item{x, y, formula, data, subset, na.action, normalize, max_steps, eps, threads}{as in
    \code{\link{lasso_path}}; for the methods, \code{x} is the cross-validation.}
  \item{positive, weights, penalty_factor, intercept, dfmax, lambda_stop}{the model, as in
    \code{\link{lasso_path}} (\code{\link{fused_lasso_path}} for the fused lasso): the path of the
    whole data and every fold's are fitted with it. With \code{weights} a fold's error is the
    weighted mean of its rows' errors.}
  \item{mode}{\code{"fraction"} cross-validates over \code{fractions} of each path's final L1
    norm; \code{"lambda"} over a grid of penalty levels (\code{lambda}), each fold's exact path
    read at the grid and stopped at its smallest level, as \code{cv.glmnet} does.}
  \item{lambda}{with \code{mode = "lambda"}, the penalty levels, on the scale of the whole data's
    path (\code{fit$lambda}); by default \code{nlambda} levels evenly spaced on the log scale
    from the path's first level down to \code{lambda_min_ratio} times it.}
  \item{nlambda}{number of levels of the default grid.}
  \item{lambda_min_ratio}{smallest level of the default grid relative to the first: by default
    \code{1e-2} with fewer observations than variables, \code{1e-4} otherwise, as glmnet's.}
  \item{nfolds}{number of folds, from 2 to the number of observations.}
  \item{fractions}{grid of fractions of the final L1 norm, in [0, 1], in any order.}
  \item{folds}{optional vector giving the fold (1, 2, \dots, K, none empty) of each observation; it
    overrides \code{nfolds}.}
  \item{foldid}{another name for \code{folds} (glmnet's).}
  \item{fold_generator}{how folds are drawn when \code{folds} is \code{NULL}: \code{"R"} draws
    balanced folds with R's random generator, so \code{set.seed} makes the result reproducible;
    \code{"clib"} lets the compiled core draw them with the C library's generator seeded from the
    clock in whole seconds, which R's seed does not influence (the folds are then not returned, nor
    the fold errors, unless \code{keep = TRUE} or \code{type.measure = "mae"}, which need them).}
  \item{type.measure}{the error measured on each held-out fold, as in glmnet's
    \code{cv.glmnet}: \code{"mse"}, the mean squared error, or \code{"mae"}, the mean absolute
    error (less sensitive to a few large residuals). The choice of \code{fraction_min} and
    \code{fraction_1se}, the printed table and the plot's axis follow it.}
  \item{lambda2}{the elastic net's ridge penalty (see \code{\link{lasso_path}}), or several values:
    each is cross-validated on the same folds (drawn in R, or given), and the result is that of
    the value whose best fraction has the smallest error, with \code{lambda2},
    \code{lambda2_table} (for each value its \code{fraction_min}, \code{cv_min}, \code{cv_error}
    and \code{fraction_1se}) and \code{cv_lambda2} (the error curves, one column per value).}
  \item{keep}{if \code{TRUE}, the held-out predictions are returned as \code{fit.preval} (as
    \code{cv.glmnet(keep = TRUE)} does), so that any other measure can be computed from them.
    They take \code{nrow(x) * length(fractions)} numbers.}
  \item{parallel}{if \code{TRUE}, the folds are fitted as independent tasks through
    \code{future.apply::future_lapply}, on the backend chosen with \code{future::plan()} (several R
    sessions, a cluster, a batch scheduler). The results are identical to the sequential ones.
    Tall dense data (every training set with more rows than columns), whose folds are fitted
    from their triangular factors, ignore it: the folds' fits are then problems of p rows, fitted
    in this session (on \code{threads} threads), and a worker would need the whole design for
    them.}
  \item{object}{a \code{"cv_lasso_path"} object.}
  \item{s}{the point of the path to use: \code{"1se"} (the default) or \code{"min"}, the two
    choices of the cross-validation in either mode; \code{"lambda_min"}, \code{"lambda_1se"}
    (and glmnet's spellings \code{"lambda.min"}, \code{"lambda.1se"}), which are penalty levels:
    the grid's choice in lambda mode, and in fraction mode the penalty level of the path at the
    chosen fraction (the same model); \code{"fraction_min"}, \code{"fraction_1se"} in fraction
    mode; or numbers on the cross-validation's grid (fractions, or penalty levels in lambda
    mode).}
  \item{newx, newdata}{rows to predict, as in \code{\link{predict.lasso_path}}.}
  \item{type}{for \code{cv_lasso_path} and \code{cv_fused_lasso_path}, the path, as in
    \code{\link{lasso_path}} and \code{\link{fused_lasso_path}}; for \code{predict},
    \code{"response"} for predictions, \code{"coefficients"} for the coefficients.}
  \item{top_axis}{draw the number of nonzero coefficients of the full-data path on a top axis.}
  \item{digits}{significant digits of the printed table.}
  \item{main}{plot title.}
  \item{\dots}{for \code{cv_lasso_path} and \code{cv_fused_lasso_path}, the arguments of the default
    method (formula interface); for \code{coef} and \code{predict}, passed on to the methods of the
    path (for example \code{coordinates} for a fused fit); for \code{plot}, to the plotting
    function.}
}
\details{
  Each fold's path is fitted on the other folds; the error of a fold at a fraction is the mean
  squared (or, with \code{type.measure = "mae"}, absolute) error of its predictions, and \code{cv} is the mean over the folds, \code{cv_error} its
  standard error (standard deviation over the folds divided by \eqn{\sqrt{K}}{sqrt(K)}). With
  \code{normalize = TRUE} the columns of every fold are scaled by their norms on all the data.

  \code{print} and \code{summary} show, at the minimum and at one standard error, the fraction, the
  number of steps of the full-data path up to it, the number of nonzero coefficients (nonzero
  increments for the fused lasso), the error and its standard error.
}
\value{
  An object of class \code{"cv_lasso_path"} (also \code{"cv_fused_lasso_path"} for the fused
  lasso): a list with
  \item{mode}{\code{"fraction"} or \code{"lambda"}.}
  \item{fractions}{the grid of fractions (\code{NULL} in lambda mode).}
  \item{lambda}{the grid of penalty levels, decreasing (\code{NULL} in fraction mode).}
  \item{lambda_min, lambda_1se}{in lambda mode, the level of smallest error and the largest level
    whose error is within one standard error of it (\code{NA} in fraction mode).}
  \item{cv, cv_error}{mean error over the folds and its standard error, per fraction.}
  \item{fold_errors}{the \code{length(fractions)} \eqn{\times}{x} K matrix of each fold's error in
    the measure chosen (\code{NULL} with \code{fold_generator = "clib"}, unless the held-out
    predictions were needed).}
  \item{type.measure}{the measure, \code{"mse"} or \code{"mae"}.}
  \item{fit.preval}{with \code{keep = TRUE}, the \code{nrow(x)} \eqn{\times}{x}
    \code{length(fractions)} matrix of held-out predictions: row \eqn{i}, column \eqn{v} is the
    prediction for observation \eqn{i} at fraction \code{fractions[v]} of the path fitted without
    its fold (\code{folds[i]}); otherwise \code{NULL}. The mean over a fold's rows of
    \code{(y - fit.preval)^2} is its column of \code{fold_errors} (for \code{"mse"}).}
  \item{drawn_folds}{\code{TRUE} when the core drew the folds (\code{fold_generator = "clib"}).}
  \item{fraction_min, index_min}{the fraction of smallest error (\code{NA} in lambda mode) and the
    position of the smallest error in the grid.}
  \item{fraction_1se, index_1se}{the smallest fraction whose error is within one standard error of
    that minimum (\code{NA} in lambda mode), and the position of the choice in the grid.}
  \item{folds, nfolds}{the folds and their number (with \code{fold_generator = "clib"}, the folds
    the core drew when the held-out predictions were needed, \code{NULL} otherwise).}
  \item{fit}{the path of all the data (\code{\link{lasso_path}} or \code{\link{fused_lasso_path}}).}
  \item{call}{the call.}
}
\seealso{\code{\link{lasso_path}}, \code{\link{fused_lasso_path}}}
\examples{
set.seed(1)
cv <- cv_lasso_path(diabetes[, 1:10], diabetes$y, nfolds = 5)
cv
coef(cv)                      # at fraction_1se
coef(cv, s = "fraction_min")
predict(cv, diabetes[1:3, ], s = "fraction_min")
plot(cv)

# over penalty levels, as cv.glmnet: s = "lambda.min" is a penalty level
set.seed(1)
cvl <- cv_lasso_path(diabetes[, 1:10], diabetes$y, nfolds = 5, mode = "lambda")
cvl
cvl$lambda_min
coef(cvl, s = "lambda.min")

# any model, refitted on every fold
set.seed(1)
cv_lasso_path(diabetes[, 1:10], diabetes$y, nfolds = 5, positive = TRUE, weights = diabetes$age)

# the mean absolute error, and the held-out predictions for a measure of one's own
cva <- cv_lasso_path(diabetes[, 1:10], diabetes$y, nfolds = 5, type.measure = "mae", keep = TRUE)
cva
dim(cva$fit.preval)
median_abs <- apply(abs(diabetes$y - cva$fit.preval), 2, median)
cva$fractions[which.min(median_abs)]

# a fused lasso of a piecewise-constant signal, cross-validated
set.seed(2)
x <- matrix(rnorm(60 * 12), 60)
y <- drop(x \%*\% rep(c(0, 2, -1), each = 4)) + rnorm(60)
cvf <- cv_fused_lasso_path(x, y, nfolds = 5)
cvf
round(coef(cvf, s = "fraction_min"), 2)

\dontrun{
# the folds on four R sessions
future::plan(future::multisession, workers = 4)
cv <- cv_lasso_path(diabetes[, 1:10], diabetes$y, parallel = TRUE)
}
}
\keyword{regression}
