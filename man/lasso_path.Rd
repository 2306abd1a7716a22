\name{lasso_path}
\alias{lasso_path}
\alias{lasso_path.default}
\alias{lasso_path.formula}
\title{The Full Lasso Path by Least Angle Regression}
\description{
  Computes the lasso path of a linear regression by least angle regression with the lasso
  modification. Every breakpoint of the path is recorded: the coefficients after each step, the
  variable that entered or left, the L1 norm and the penalty level. The same exact solver fits
  least angle regression itself and the forward stagewise path (\code{type}), the lasso with
  non-negative coefficients (\code{positive}), observation weights (\code{weights}), penalty
  factors with unpenalized and excluded variables (\code{penalty_factor}), the model without
  intercept (\code{intercept = FALSE}), and stops early on the number of nonzero coefficients
  (\code{dfmax}) or on a penalty level (\code{lambda_stop}).
}
\usage{
lasso_path(x, ...)

\method{lasso_path}{default}(x, y, normalize = TRUE, max_steps = NULL, eps = 2^-52,
           verbose = FALSE, threads = getOption("tolvar.threads", 1L),
           type = c("lasso", "lar", "stagewise"), positive = FALSE, weights = NULL,
           penalty_factor = NULL, intercept = TRUE, dfmax = NULL, lambda_stop = NULL,
           lambda2 = 0, ...)

\method{lasso_path}{formula}(formula, data, subset, na.action, weights, normalize = TRUE,
           max_steps = NULL, eps = 2^-52, verbose = FALSE,
           threads = getOption("tolvar.threads", 1L),
           type = c("lasso", "lar", "stagewise"), positive = FALSE, penalty_factor = NULL,
           intercept = TRUE, dfmax = NULL, lambda_stop = NULL, lambda2 = 0, ...)
}
\arguments{
  \item{x}{numeric matrix of predictors, one row per observation, a data frame of numeric
    columns (for factors, use the formula interface), or a matrix of the \pkg{Matrix} package.
    Every sparse class is accepted (\code{"dgCMatrix"}, triplet \code{"dgTMatrix"}, row-compressed
    \code{"dgRMatrix"}, symmetric \code{"dsCMatrix"}, triangular, diagonal, \dots): it is converted
    to compressed columns (\code{"dgCMatrix"}) without a dense copy, and the core works on the
    nonzeros. Logical and pattern classes (\code{"lgCMatrix"}, \code{"ngCMatrix"}, \dots) count
    as 0/1, as a base logical matrix does (a pattern matrix has 1 at its stored entries). Dense
    \pkg{Matrix} classes (\code{"dgeMatrix"}, \dots) are used as base matrices. Other objects
    are refused with an error naming their class.}
  \item{y}{numeric response, one value per row of \code{x}: a vector, or a matrix or data frame of
    one column (more columns are an error: one response is fitted). The fit is always the
    least-squares lasso: a response of only 0 and 1 (numbers or logical) is fitted as such, a
    linear probability model, with a message saying so; a factor of two levels is fitted the same
    way as 0 for its first level and 1 for its second, with that message; a factor of more levels
    is refused, since its codes are no measurements.}
  \item{formula}{a model formula such as \code{y ~ .} or \code{y ~ a + b}: the design is built by
    \code{\link[stats]{model.matrix}} without its intercept column (the path fits its own), factors
    expanded by their contrasts.}
  \item{data}{data frame holding the variables of \code{formula}.}
  \item{subset}{optional expression selecting the rows to use.}
  \item{na.action}{what to do with rows that have missing values; by default
    \code{\link[stats]{na.omit}}, with a message saying how many rows were left out.}
  \item{normalize}{if \code{TRUE}, each centred column is scaled to unit Euclidean norm for the
    fit, as is usual for the lasso (the design is not copied: the core scales it), and the
    coefficients are reported on the original scale. Constant columns are left out with a message.
    If \code{FALSE} the columns are only centred and the penalty weighs the coefficients in the
    variables' own units.}
  \item{max_steps}{largest number of steps; by default \code{8 * min(nrow(x) - 1, ncol(x))},
    enough for every ordinary path to end by itself. A path cut by this bound gives a warning.
    \code{0} gives the empty path (the intercept alone).}
  \item{eps}{tolerance of the solver's comparisons, relative to the scale of the data
    (correlation ties, colinearity), between 0 and \code{1e-6}. Larger values are refused: on
    designs with nearly duplicated columns a tolerance of \code{1e-5} already gives paths that
    break the lasso conditions, and large ones set every variable aside. The same bound holds in
    \code{cv_lasso_path} and \code{fused_lasso_path}.}
  \item{verbose}{if \code{TRUE}, a trace of the steps is written to the R console (so that
    \code{\link[utils]{capture.output}} and \code{\link{sink}} see it). With \code{FALSE} nothing
    at all is written.}
  \item{threads}{number of threads the compiled core may use; results do not depend on it.}
  \item{type}{the path: \code{"lasso"} (least angle regression with the lasso modification, the
    default), \code{"lar"} (least angle regression: no variable ever leaves, a coefficient may
    cross zero) or \code{"stagewise"} (the infinitesimal forward stagewise path: every
    coefficient moves the way of its correlation, and an active variable whose coefficient
    would have to move against it stops and keeps its value). Their objectives are in Details.}
  \item{positive}{if \code{TRUE}, only non-negative coefficients: the lasso with
    \eqn{\beta_j \ge 0}{b_j >= 0}. Variables enter on a positive correlation only, and the penalty
    level is the largest signed correlation. Only for \code{type = "lasso"}: least angle
    regression and forward stagewise never drop a variable, and non-negative coefficients need
    the lasso's drops (it is an error, as in scikit-learn). Not combined with unpenalized
    variables (\code{penalty_factor} 0), whose least-squares coefficients are unconstrained.}
  \item{weights}{optional non-negative observation weights, one per row (for the formula method,
    a variable of \code{data} or an expression, as for \code{lm}). They are rescaled to sum to
    the number of rows, as glmnet does; rows of weight 0 take no part. The fit minimizes the
    weighted sum of squares, with the means (intercept, centring) and, with \code{normalize}, the
    column norms weighted too.}
  \item{penalty_factor}{optional non-negative multipliers of each coefficient's penalty, one per
    column of \code{x} (or a vector named by column, the others 1), as glmnet's
    \code{penalty.factor}. They are rescaled to sum to the number of columns (an excluded column
    counting as 1), as glmnet does, so that \code{lambda} is on glmnet's scale; the path itself
    does not depend on a common multiple. A factor \code{0} leaves a variable unpenalized: it is
    in the model from the start, its coefficient the least-squares one given the others at every
    point. \code{Inf} excludes the variable (its coefficient is 0).}
  \item{intercept}{if \code{FALSE}, no intercept: neither \code{x} nor \code{y} is centred, the
    normalization divides by the norm of the raw columns, and the active set can hold as many
    variables as there are rows.}
  \item{dfmax}{optional bound on the number of nonzero coefficients (unpenalized ones counted):
    the path stops at the breakpoint where one more variable would enter beyond it.}
  \item{lambda_stop}{optional penalty level at which the path stops, its last step cut exactly
    there (on the scale of \code{lambda}; glmnet users know the idea as \code{lambda.min.ratio},
    scikit-learn users as \code{alpha_min}).}
  \item{lambda2}{the ridge penalty \eqn{\lambda_2 \ge 0}{lambda2 >= 0} of the elastic net (see
    Details); 0, the default, is the lasso. It combines with \code{positive}, \code{weights},
    \code{penalty_factor} and \code{intercept = FALSE}, not with \code{type = "lar"} or
    \code{"stagewise"} (an error: those paths have no ridge term).}
  \item{\dots}{for the generic, the arguments of the methods; otherwise unused (an error if given).}
}
\details{
  By default the model carries an intercept: \code{y} and every column are centred. At each step the
  active variables are those whose absolute correlation with the residual,
  \eqn{|x_j^T r|}{|t(x_j) r|}, is largest; their coefficients move along the equiangular direction
  until another variable reaches the same correlation (it enters) or an active coefficient reaches
  zero (it leaves, the lasso modification). The path ends at the least-squares fit on the active
  set (at most \code{min(n - 1, p)} variables), when the remaining correlations are rounding noise,
  when no variable is left to enter, or at \code{max_steps}; \code{stop} says which.

  \strong{The elastic net.} With \code{lambda2} \eqn{= \lambda_2 > 0}{= lambda2 > 0} the path is that
  of the elastic net for that fixed ridge penalty (Zou and Hastie, 2005): at each penalty level
  \eqn{\lambda}{lambda} the naive elastic-net coefficients
  \deqn{b = \arg\min_b \frac{1}{2}\|y - \bar y - \tilde X b\|_2^2 + \frac{\lambda_2}{2}\|b\|_2^2 + \lambda\|b\|_1}{b = argmin 1/2 ||y - mean(y) - Xt b||^2 + lambda2/2 ||b||^2 + lambda ||b||_1}
  are piecewise linear in \eqn{\lambda}{lambda}, and the path records at each breakpoint the
  elastic-net estimate \eqn{(1 + \lambda_2)\, b}{(1 + lambda2) b} (on the scale of \code{x}), as
  \code{beta.pure} of \code{enet(x, y, lambda = lambda2)} in the \pkg{elasticnet} package with the same
  \code{normalize}: \eqn{\lambda_2}{lambda2} weighs the coefficients of the normalized columns with
  \code{normalize = TRUE}, those of the raw columns otherwise. The core solves it as the lasso of
  the design augmented with \eqn{\sqrt{\lambda_2} I}{sqrt(lambda2) I} without forming that design: the
  correlations are \eqn{\tilde X^T r - \lambda_2 b}{t(Xt) r - lambda2 b} and the factor of the active
  columns gains one row per entering variable. The path can hold more than \eqn{n}{n} variables and
  ends at the ridge fit on every variable (\code{lambda} 0); on wide data that takes many steps
  and a factor of up to \eqn{(n + m) \times m}{(n + m) x m} for \eqn{m}{m} active variables, so the
  default \code{max_steps} (\code{8 * min(n - 1, p)}) usually cuts it, with the warning. \code{lambda}
  is the penalty level of the objective above; \code{rss} and \code{df} are those of the estimate,
  and \code{df_enet} (the trace of its hat matrix) is what the information criteria count. glmnet
  fits the naive coefficients \eqn{b}{b} with \code{alpha} \eqn{= \lambda_g' / \lambda_g}{= lambda_g' / lambda_g},
  \eqn{\lambda_g = \lambda_2 + \lambda_g'}{lambda_g = lambda2 + lambda_g'} where
  \eqn{\lambda_g' = \lambda / \sqrt{n}}{lambda_g' = lambda / sqrt(n)} (\code{normalize = TRUE},
  \code{standardize = TRUE}), or with \eqn{\lambda_g = (\lambda_2 + \lambda) / n}{lambda_g = (lambda2 +
  lambda) / n} and \code{alpha} \eqn{= \lambda / (\lambda_2 + \lambda)}{= lambda / (lambda2 + lambda)}
  (\code{normalize = FALSE}, \code{standardize = FALSE}); since glmnet standardizes the response of a
  Gaussian fit internally, the two agree for a response of unit variance (divisor \eqn{n}{n}).
  Relaxed fits are for the lasso only.

  With the models' arguments the naive coefficients minimize
  \deqn{\frac{1}{2}\sum_i w_i (y_i - \mu - \tilde x_i^T b)^2 + \frac{\lambda_2}{2}\sum_j f_j b_j^2 + \lambda\sum_j f_j |b_j|}{1/2 sum_i w_i (y_i - mu - xt_i b)^2 + lambda2/2 sum_j f_j b_j^2 + lambda sum_j f_j |b_j|}
  (with \eqn{b \ge 0}{b >= 0} when \code{positive}): the weights \eqn{w_i}{w_i} (rescaled to sum to
  \eqn{n}{n}) weigh the squares only, the ridge term is on the same normalized coefficients as the
  lasso's and each penalty factor \eqn{f_j}{f_j} (rescaled) multiplies both parts of its variable's
  penalty, as in glmnet; an unpenalized variable (\eqn{f_j = 0}{f_j = 0}) has neither, and without an
  intercept nothing is centred (\eqn{\mu = 0}{mu = 0}). The path records the estimate
  \eqn{(1 + \lambda_2 f_j)\, b_j}{(1 + lambda2 f_j) b_j} of each penalized variable (the lasso's on
  orthogonal columns, as \eqn{(1 + \lambda_2) b}{(1 + lambda2) b} is without factors); the unpenalized
  coefficients and the intercept are least squares given those. This is the lasso of the design
  augmented with the rows \eqn{\sqrt{\lambda_2 f_j}\, e_j^T}{sqrt(lambda2 f_j) e_j'} (a zero response),
  the weighted rows multiplied by \eqn{\sqrt{w_i}}{sqrt(w_i)}. glmnet, with the same
  \code{weights}, \code{penalty.factor} and \code{lower.limits = 0} for \code{positive}, fits the naive
  coefficients at the \eqn{\lambda_g}{lambda_g} and \code{alpha} above, the response of unit weighted
  variance; without an intercept glmnet still standardizes the columns by their centred standard
  deviations where \code{normalize} divides by their raw norms, so the two agree there with
  \code{normalize = FALSE}, \code{standardize = FALSE} (the response of unit weighted mean square).

  \strong{The penalty level and glmnet's.} Writing \eqn{\tilde X}{Xt} for the centred design (each
  column divided by its Euclidean norm with \code{normalize = TRUE}), the coefficients at penalty
  level \code{lambda} minimize
  \deqn{\frac{1}{2}\|y - \bar y - \tilde X \tilde\beta\|_2^2 + \lambda \|\tilde\beta\|_1,}{1/2 ||y - mean(y) - Xt bt||^2 + lambda ||bt||_1,}
  and \code{lambda} is the largest absolute correlation \eqn{|\tilde x_j^T r|}{|t(xt_j) r|} with the
  residual. In the variables' own units the penalty is
  \eqn{\lambda \sum_j \|x_j - \bar x_j\|_2 |\beta_j|}{lambda sum_j ||x_j - mean(x_j)|| |b_j|}
  with normalization and \eqn{\lambda \sum_j |\beta_j|}{lambda sum_j |b_j|} without. glmnet
  minimizes
  \deqn{\frac{1}{2n}\|y - \beta_0 - X\beta\|_2^2 + \lambda_{glmnet} \sum_j v_j |\beta_j|,}{(1/2n) ||y - b0 - X b||^2 + lambda_glmnet sum_j v_j |b_j|,}
  with \eqn{v_j}{v_j} the standard deviation of column \eqn{j}{j} (divisor \eqn{n}{n}) when
  \code{standardize = TRUE} and 1 otherwise. Since \eqn{\|x_j - \bar x_j\|_2 = \sqrt{n}\, v_j}{||x_j -
  mean(x_j)|| = sqrt(n) v_j}, the same fit has \eqn{\lambda_{glmnet} = \lambda / \sqrt{n}}{lambda_glmnet
  = lambda / sqrt(n)} for \code{normalize = TRUE} against \code{standardize = TRUE}, and
  \eqn{\lambda_{glmnet} = \lambda / n}{lambda_glmnet = lambda / n} for \code{normalize = FALSE} against
  \code{standardize = FALSE}; \code{print} gives the first of glmnet's values. (scikit-learn's
  \code{alpha} is \eqn{\lambda / n}{lambda / n} on the design it is given.)

  \strong{The models.} With observation weights \eqn{w_i}{w_i} (rescaled to sum to \eqn{n}{n}),
  penalty factors \eqn{f_j}{f_j} (rescaled to sum to \eqn{p}{p}) and the normalization divisors
  \eqn{s_j}{s_j} (the weighted norms of the centred columns, 1 without \code{normalize}), the
  lasso path is, for every \eqn{\lambda}{lambda} from the largest correlation down to 0, the
  minimizer of
  \deqn{\frac{1}{2}\sum_i w_i (y_i - \beta_0 - x_i^T\beta)^2 + \lambda \sum_j f_j s_j |\beta_j|}{1/2 sum_i w_i (y_i - b0 - x_i'b)^2 + lambda sum_j f_j s_j |b_j|}
  (\eqn{\beta_0}{b0} unpenalized, absent with \code{intercept = FALSE}; a variable with
  \eqn{f_j = 0}{f_j = 0} unpenalized; one with \eqn{f_j = \infty}{f_j = Inf} fixed at 0). With
  \code{positive = TRUE} the minimum is over \eqn{\beta \ge 0}{b >= 0}. Along the path every
  active variable has \eqn{|c_j| = \lambda f_j}{|c_j| = lambda f_j} (in the fitted units
  \eqn{x_j / (s_j f_j)}), where \eqn{c_j}{c_j} is its weighted correlation with the residual,
  every inactive one \eqn{|c_j| \le \lambda f_j}{|c_j| <= lambda f_j} (positive:
  \eqn{c_j \le \lambda f_j}{c_j <= lambda f_j}), and the unpenalized ones
  \eqn{c_j = 0}{c_j = 0}. \code{type = "lar"} follows the same equiangular directions without
  the drops: every variable that has entered stays active (its correlation at \eqn{\pm\lambda}),
  whatever its coefficient's sign. \code{type = "stagewise"} is the limit of forward stagewise
  regression with infinitely small steps (the least angle regression paper's stagewise
  modification): along each step the largest absolute correlation falls as fast as it can while
  every coefficient moves the way of its correlation; the direction comes from a non-negative
  least-squares fit on the active set (the variables the cone of their signed columns cannot
  use stop, keeping their coefficients, and can enter again later). Its coefficients are
  monotone between entries, its L1 norm not necessarily so: read it by \code{mode = "lambda"}
  or \code{"step"} rather than by fraction.

  Ties (several variables reaching the maximum together) enter as successive steps of length zero,
  so that every step has at most one entering and one leaving variable. Columns that are
  numerically linear combinations of the active ones are set aside (\code{ignored}).
}
\value{
  An object of class \code{"lasso_path"}, a list with
  \item{beta}{sparse \eqn{p \times (s+1)}{p x (s+1)} matrix (class \code{"dgCMatrix"}) of the
    coefficients on the scale of \code{x} after steps \eqn{0, \dots, s}{0, ..., s}.}
  \item{a0}{intercepts of the steps, on the scale of \code{x}.}
  \item{norm}{L1 norm of the fitted coefficients at each step (of the normalized variables when
    \code{normalize = TRUE}): the parameter along which the path is interpolated.}
  \item{fraction}{\code{norm} divided by its final value.}
  \item{lambda}{penalty level at each step: the largest absolute correlation of a variable with
    the residual (shared by every active variable), on the scale of the fit (normalized variables
    when \code{normalize = TRUE}).}
  \item{rss}{residual sum of squares at each step (step 0: the centred total sum of squares).}
  \item{df}{number of nonzero coefficients at each step (the intercept not counted). At a
    breakpoint where a coefficient reaches zero this is one less than the active set: lars's
    \code{Df}, which counts the active set and the intercept, is \code{df + 2} there and
    \code{df + 1} elsewhere.}
  \item{added, dropped}{for each step \eqn{1, \dots, s}{1, ..., s}, the column number of the variable
    that entered at the start of the step's segment, and of the one whose coefficient reached zero
    at its end (breakpoint \eqn{k}), 0 for none. A variable dropped at breakpoint \eqn{k} leaves
    the active set for segment \eqn{k + 1}: \code{summary()} and \code{print()} show it as the
    action of step \eqn{k + 1}, as lars does.}
  \item{steps}{\eqn{s}, the number of steps.}
  \item{stop}{why the path ended: \code{"least squares"} (the least-squares fit on the active set
    was reached), \code{"zero correlation"} (the largest correlation fell to rounding level),
    \code{"no candidate"} (no variable left to enter), \code{"step bound"} (cut by
    \code{max_steps}), \code{"dfmax"} (one more variable would have entered beyond \code{dfmax}),
    \code{"lambda stop"} (the penalty reached \code{lambda_stop}) or \code{"precision"} (the next
    step would have raised the residual sum
    of squares: with columns whose scales differ by most of the range of double precision, the
    correlations of the large ones are rounding noise at the level the small ones have still to
    reach, and the path ends rather than take a wrong step).}
  \item{mu}{(weighted) mean of \code{y}, the intercept of the centred problem the core solves (0
    without intercept).}
  \item{means, scales}{(weighted) column means of \code{x} and the normalization divisors of the
    columns (1 without normalization, 0 for a column left out).}
  \item{factors}{the penalty factors as rescaled (\code{NULL} without \code{penalty_factor}).}
  \item{ignored}{columns set aside as colinear with the active ones.}
  \item{constant}{columns left out by \code{normalize} as constant.}
  \item{unpenalized, excluded}{columns with penalty factor 0 and \code{Inf}.}
  \item{type, positive, intercept, weights, dfmax, lambda_stop}{the model of the fit.}
  \item{names}{column names (\code{V1}, \code{V2}, \dots when \code{x} has none).}
  \item{named}{whether \code{x} had column names: \code{predict} then matches the columns of
    \code{newx} by name.}
  \item{n, p}{number of observations and of variables.}
  \item{normalize, max_steps, eps}{the settings of the fit.}
  \item{x, y}{the design and the response of the fit, for \code{fitted} and \code{residuals}
    (not a copy: the same objects as the caller's).}
  \item{formula_info}{for a formula fit, the terms (without and with the response), factor
    levels, contrasts and the rows left out (\code{na.action}), with which \code{predict(newdata = )}
    builds the same design and \code{\link[=terms.lasso_path]{terms}}, \code{formula},
    \code{model.matrix} and \code{update} work as for \code{lm}.}
  \item{lambda2}{the ridge penalty of the fit (0 for the lasso).}
  \item{df_enet}{for the elastic net, its degrees of freedom at each step:
    \eqn{(1 + \lambda_2)\,\mathrm{tr}(X_A (X_A^T X_A + \lambda_2 I)^{-1} X_A^T)}{(1 + lambda2) tr(X_A (X_A'X_A + lambda2 I)^-1 X_A')}
    on the active columns (normalized, and weighted, as fitted), from the solver's factor; with
    penalty factors \eqn{\mathrm{tr}(F (X_A^T X_A + \lambda_2 D)^{-1} X_A^T X_A)}{tr(F (X_A'X_A + lambda2 D)^-1 X_A'X_A)},
    \eqn{D = \mathrm{diag}(f_j)}{D = diag(f_j)}, \eqn{F = I + \lambda_2 D}{F = I + lambda2 D}, on the
    columns with the unpenalized ones projected out, plus one per unpenalized variable.}
  \item{relaxed}{the least-squares fits on the active sets, read by \code{coef(relax = TRUE)}:
    \code{beta} and \code{a0} at every breakpoint, and \code{drop_beta}, \code{drop_a0} for the
    steps \code{drop_steps} that end with a variable leaving.}
  \item{call}{the call.}
}
\references{
  B. Efron, T. Hastie, I. Johnstone and R. Tibshirani (2004). Least angle regression.
  \emph{Annals of Statistics} 32(2), 407--499.

  H. Zou and T. Hastie (2005). Regularization and variable selection via the elastic net.
  \emph{Journal of the Royal Statistical Society B} 67(2), 301--320.
}
\seealso{
  \code{\link[=coef.lasso_path]{coef}} and \code{\link[=predict.lasso_path]{predict}} to read the path,
  \code{\link[=fitted.lasso_path]{fitted}}, \code{\link[=residuals.lasso_path]{residuals}},
  \code{\link[=deviance.lasso_path]{deviance}},
  \code{\link[=summary.lasso_path]{summary}}, \code{\link[=plot.lasso_path]{plot}},
  \code{\link[=terms.lasso_path]{terms}}, \code{formula}, \code{model.matrix} and \code{update}
  for formula fits,
  \code{\link{cv_lasso_path}} and \code{\link{select_path}} to choose a point of the path.
}
\examples{
fit <- lasso_path(diabetes[, 1:10], diabetes$y)
fit
summary(fit)
coef(fit, s = 0.4)               # at 40\% of the final L1 norm
coef(fit, s = 3, mode = "step")  # after three steps

# without normalization: the raw units, a different (equally valid) path
raw <- lasso_path(diabetes[, 1:10], diabetes$y, normalize = FALSE)
raw$steps

# a formula with a data frame: rows with missing values are left out
aq <- lasso_path(Ozone ~ ., data = airquality)
aq
predict(aq, newdata = airquality[1:5, ], s = 0.5)

# the other models on the same solver
lasso_path(diabetes[, 1:10], diabetes$y, type = "lar")
lasso_path(diabetes[, 1:10], diabetes$y, type = "stagewise")
lasso_path(diabetes[, 1:10], diabetes$y, positive = TRUE)
lasso_path(diabetes[, 1:10], diabetes$y, penalty_factor = c(age = 0, sex = Inf))
lasso_path(diabetes[, 1:10], diabetes$y, weights = diabetes$age, dfmax = 5)

# a sparse design of any Matrix class, kept sparse
library(Matrix)
xs <- as(as(Matrix(as.matrix(diabetes[, 1:10]), sparse = TRUE), "TsparseMatrix"), "generalMatrix")
class(xs)
lasso_path(xs, diabetes$y)$steps

# the elastic net for the ridge penalty lambda2 = 1
en <- lasso_path(diabetes[, 1:10], diabetes$y, lambda2 = 1)
en
}
\keyword{regression}
