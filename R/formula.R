# The formula interface: from a data frame (factors, missing values) to a
# design matrix, and the same design again for new data at prediction time.

# Model frame and design of a formula call. `mf_call` is the user's call
# reduced to the arguments of model.frame(); it is evaluated where the user
# called. Returns the design (no intercept column: the path fits its own
# intercept), the response and what predict() needs to rebuild the design.
formula_design <- function(mf_call, env) {
  mf_call[[1L]] <- quote(stats::model.frame)
  mf_call$drop.unused.levels <- TRUE
  if (is.null(mf_call$na.action)) mf_call$na.action <- quote(stats::na.omit)
  mf <- eval(mf_call, env)
  tt <- attr(mf, "terms")
  # a factor response is left to check_response(), which decides what it means
  y <- stats::model.response(mf)
  if (is.null(y)) stop_arg("the formula has no response: write it as `y ~ x1 + x2` or `y ~ .`")
  x <- stats::model.matrix(tt, mf)
  contrasts <- attr(x, "contrasts")
  assign <- attr(x, "assign")
  keep <- colnames(x) != "(Intercept)"
  x <- x[, keep, drop = FALSE]
  attr(x, "assign") <- assign[keep]
  if (!ncol(x)) stop_arg("the formula gives no variables to fit")
  omitted <- attr(mf, "na.action")
  if (length(omitted))
    message(length(omitted), " row", if (length(omitted) > 1L) "s", " with missing values left out (",
            "na.", class(omitted)[1], ")")
  # weights, like lm's, are evaluated in the data (with the same rows kept)
  list(x = x, y = y, weights = stats::model.weights(mf),
       info = list(terms = stats::delete.response(tt), full_terms = tt, xlevels = stats::.getXlevels(tt, mf),
                   contrasts = contrasts, na.action = omitted))
}

# The user's call with only the arguments model.frame() takes.
model_frame_call <- function(call) {
  m <- match(c("formula", "data", "subset", "na.action", "weights"), names(call), 0L)
  call[c(1L, m[m > 0L])]
}

# Attaches the formula's design information to a path object.
with_formula <- function(fit, info) {
  fit$formula_info <- info
  fit
}

# Design of new data for a formula fit: the fit's terms, factor levels and
# contrasts, so that the columns are those of the fit. Rows with missing
# values give NA predictions (na.pass).
newdata_design <- function(object, newdata) {
  info <- object$formula_info
  if (!is.data.frame(newdata) && !is.list(newdata))
    stop_arg("`newdata` must be a data frame with the variables of the formula")
  mf <- tryCatch(
    stats::model.frame(info$terms, newdata, na.action = stats::na.pass, xlev = info$xlevels),
    error = function(e) {
      msg <- conditionMessage(e)
      if (grepl("new level", msg)) stop_arg("`newdata` has a level the fit has not seen: ", msg)
      stop_arg("`newdata` does not give the variables of the formula: ", msg)
    })
  x <- stats::model.matrix(info$terms, mf, contrasts.arg = info$contrasts)
  x[, colnames(x) != "(Intercept)", drop = FALSE]
}

lasso_path.formula <- function(formula, data, subset, na.action, weights, normalize = TRUE, max_steps = NULL,
                               eps = 2^-52, verbose = FALSE, threads = getOption("tolvar.threads", 1L),
                               type = c("lasso", "lar", "stagewise"), positive = FALSE, penalty_factor = NULL,
                               intercept = TRUE, dfmax = NULL, lambda_stop = NULL, lambda2 = 0, ...) {
  call <- match.call()
  no_extra_args(...)
  call[[1L]] <- as.name("lasso_path")
  d <- formula_design(model_frame_call(call), parent.frame())
  fit <- fit_path(d$x, d$y, normalize = normalize, max_steps = max_steps, eps = eps, verbose = verbose,
                  threads = threads, fused = FALSE, call = call, lambda2 = lambda2,
                  model = list(type = type, positive = positive, weights = d$weights, penalty_factor = penalty_factor,
                               intercept = intercept, dfmax = dfmax, lambda_stop = lambda_stop))
  with_formula(fit, d$info)
}

fused_lasso_path.formula <- function(formula, data, subset, na.action, weights, max_steps = NULL, eps = 2^-52,
                                     verbose = FALSE, threads = getOption("tolvar.threads", 1L),
                                     type = c("lasso", "stagewise"), intercept = TRUE, dfmax = NULL,
                                     lambda_stop = NULL, ...) {
  call <- match.call()
  no_extra_args(...)
  call[[1L]] <- as.name("fused_lasso_path")
  d <- formula_design(model_frame_call(call), parent.frame())
  fit <- fit_path(d$x, d$y, normalize = FALSE, max_steps = max_steps, eps = eps, verbose = verbose,
                  threads = threads, fused = TRUE, call = call,
                  model = list(type = fused_type(type), weights = d$weights, intercept = intercept, dfmax = dfmax,
                               lambda_stop = lambda_stop))
  with_formula(fit, d$info)
}

cv_lasso_path.formula <- function(formula, data, subset, na.action, weights, ...) {
  call <- match.call()
  call[[1L]] <- as.name("cv_lasso_path")
  d <- formula_design(model_frame_call(call), parent.frame())
  cv <- cv_path(d$x, d$y, fused = FALSE, call = call, weights = d$weights, ...)
  cv$fit <- with_formula(cv$fit, d$info)
  cv
}

cv_fused_lasso_path.formula <- function(formula, data, subset, na.action, weights, ...) {
  call <- match.call()
  call[[1L]] <- as.name("cv_fused_lasso_path")
  d <- formula_design(model_frame_call(call), parent.frame())
  cv <- cv_path(d$x, d$y, fused = TRUE, call = call, weights = d$weights, ...)
  cv$fit <- with_formula(cv$fit, d$info)
  cv
}

# The methods of lm's formula interface. terms() and formula() give the
# model's terms and formula with the response (a formula with `.` expanded,
# so that update() can add or remove variables from it); model.matrix() the
# design with an intercept column as lm's, although the path fits its
# intercept apart (predict() ignores that column of a design given as newx).
formula_info <- function(object, what) {
  fit <- if (inherits(object, "cv_lasso_path")) object$fit else object
  info <- fit$formula_info
  if (is.null(info))
    stop_arg("this fit was made from a matrix, not a formula: it has no ", what,
             " (its design is `", if (inherits(object, "cv_lasso_path")) "fit$fit$x" else "fit$x", "`)")
  info
}

terms.lasso_path <- function(x, ...) formula_info(x, "terms")$full_terms

formula.lasso_path <- function(x, ...) stats::formula(formula_info(x, "formula")$full_terms)

formula.cv_lasso_path <- function(x, ...) stats::formula(formula_info(x, "formula")$full_terms)

terms.cv_lasso_path <- function(x, ...) formula_info(x, "terms")$full_terms

model.matrix.lasso_path <- function(object, ...) {
  info <- formula_info(object, "model matrix")
  X <- object$x
  out <- cbind(`(Intercept)` = rep(1, nrow(X)), X)
  rownames(out) <- rownames(X)
  attr(out, "assign") <- c(0L, attr(X, "assign"))
  if (!is.null(info$contrasts)) attr(out, "contrasts") <- info$contrasts
  out
}
