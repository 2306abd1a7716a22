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
  y <- stats::model.response(mf, "numeric")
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
  list(x = x, y = y,
       info = list(terms = stats::delete.response(tt), xlevels = stats::.getXlevels(tt, mf),
                   contrasts = contrasts, na.action = omitted))
}

# The user's call with only the arguments model.frame() takes.
model_frame_call <- function(call) {
  m <- match(c("formula", "data", "subset", "na.action"), names(call), 0L)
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

lasso_path.formula <- function(formula, data, subset, na.action, normalize = TRUE, max_steps = NULL,
                               eps = 2^-52, verbose = FALSE, threads = getOption("tolvar.threads", 1L), ...) {
  call <- match.call()
  no_extra_args(...)
  call[[1L]] <- as.name("lasso_path")
  d <- formula_design(model_frame_call(call), parent.frame())
  fit <- fit_path(d$x, d$y, normalize = normalize, max_steps = max_steps, eps = eps, verbose = verbose,
                  threads = threads, fused = FALSE, call = call)
  with_formula(fit, d$info)
}

fused_lasso_path.formula <- function(formula, data, subset, na.action, max_steps = NULL, eps = 2^-52,
                                     verbose = FALSE, threads = getOption("tolvar.threads", 1L), ...) {
  call <- match.call()
  no_extra_args(...)
  call[[1L]] <- as.name("fused_lasso_path")
  d <- formula_design(model_frame_call(call), parent.frame())
  fit <- fit_path(d$x, d$y, normalize = FALSE, max_steps = max_steps, eps = eps, verbose = verbose,
                  threads = threads, fused = TRUE, call = call)
  with_formula(fit, d$info)
}

cv_lasso_path.formula <- function(formula, data, subset, na.action, ...) {
  call <- match.call()
  call[[1L]] <- as.name("cv_lasso_path")
  d <- formula_design(model_frame_call(call), parent.frame())
  cv <- cv_path(d$x, d$y, fused = FALSE, call = call, ...)
  cv$fit <- with_formula(cv$fit, d$info)
  cv
}

cv_fused_lasso_path.formula <- function(formula, data, subset, na.action, ...) {
  call <- match.call()
  call[[1L]] <- as.name("cv_fused_lasso_path")
  d <- formula_design(model_frame_call(call), parent.frame())
  cv <- cv_path(d$x, d$y, fused = TRUE, call = call, ...)
  cv$fit <- with_formula(cv$fit, d$info)
  cv
}
