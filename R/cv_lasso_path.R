# K-fold cross-validation of a path (any model of lasso_path(), and the fused
# lasso path) over fractions of the final L1 norm or over penalty levels.
# Every fold is refitted with the same model, its columns normalized on its
# own training rows.

cv_lasso_path <- function(x, ...) UseMethod("cv_lasso_path")

cv_lasso_path.default <- function(x, y, nfolds = 10, fractions = seq(0, 1, by = 0.01), folds = NULL,
                                  fold_generator = c("R", "clib"), normalize = TRUE, max_steps = NULL,
                                  eps = 2^-52, threads = getOption("tolvar.threads", 1L), parallel = FALSE,
                                  foldid = NULL, type.measure = c("mse", "mae"), keep = FALSE,
                                  mode = c("fraction", "lambda"), lambda = NULL, nlambda = 100,
                                  lambda_min_ratio = NULL, type = c("lasso", "lar", "stagewise"), positive = FALSE,
                                  weights = NULL, penalty_factor = NULL, intercept = TRUE, dfmax = NULL,
                                  lambda_stop = NULL, lambda2 = 0, ...) {
  call <- match.call()
  call[[1L]] <- as.name("cv_lasso_path")
  if (length(lambda2) != 1L) {
    if (!identical(mode, c("fraction", "lambda")) && !identical(mode, "fraction"))
      stop_arg("several `lambda2` are compared over fractions: `mode = \"lambda\"` takes a single `lambda2`")
    return(cv_over_lambda2(x, y, lambda2, call = call, nfolds = nfolds, fractions = fractions, folds = folds,
                           fold_generator = fold_generator, normalize = normalize, max_steps = max_steps, eps = eps,
                           threads = threads, parallel = parallel, foldid = foldid, type.measure = type.measure,
                           keep = keep, type = type, positive = positive, weights = weights,
                           penalty_factor = penalty_factor, intercept = intercept, dfmax = dfmax,
                           lambda_stop = lambda_stop, ...))
  }
  cv_path(x, y, fused = FALSE, call = call, lambda2 = lambda2, nfolds = nfolds, fractions = fractions, folds = folds,
          fold_generator = fold_generator, normalize = normalize, max_steps = max_steps, eps = eps,
          threads = threads, parallel = parallel, foldid = foldid, type.measure = type.measure, keep = keep,
          mode = mode, lambda = lambda, nlambda = nlambda, lambda_min_ratio = lambda_min_ratio, type = type,
          positive = positive, weights = weights, penalty_factor = penalty_factor, intercept = intercept,
          dfmax = dfmax, lambda_stop = lambda_stop, ...)
}

cv_fused_lasso_path <- function(x, ...) UseMethod("cv_fused_lasso_path")

cv_fused_lasso_path.default <- function(x, y, nfolds = 10, fractions = seq(0, 1, by = 0.01), folds = NULL,
                                        max_steps = NULL, eps = 2^-52,
                                        threads = getOption("tolvar.threads", 1L), parallel = FALSE,
                                        foldid = NULL, type.measure = c("mse", "mae"), keep = FALSE,
                                        mode = c("fraction", "lambda"), lambda = NULL, nlambda = 100,
                                        lambda_min_ratio = NULL, type = c("lasso", "stagewise"), weights = NULL,
                                        intercept = TRUE, dfmax = NULL, lambda_stop = NULL, ...) {
  call <- match.call()
  call[[1L]] <- as.name("cv_fused_lasso_path")
  cv_path(x, y, fused = TRUE, call = call, nfolds = nfolds, fractions = fractions, folds = folds,
          normalize = FALSE, max_steps = max_steps, eps = eps, threads = threads, parallel = parallel,
          foldid = foldid, type.measure = type.measure, keep = keep, mode = mode, lambda = lambda,
          nlambda = nlambda, lambda_min_ratio = lambda_min_ratio, type = fused_type(type), weights = weights,
          intercept = intercept, dfmax = dfmax, lambda_stop = lambda_stop, ...)
}

# Fold numbers given by the user, checked: one per observation, 1..K, none empty.
check_folds <- function(folds, n, arg = "folds") {
  if (!is.numeric(folds) || anyNA(folds) || any(folds != round(folds)))
    stop_arg("`", arg, "` must be a vector of whole fold numbers")
  if (length(folds) != n)
    stop_arg("`", arg, "` must have one fold number per observation (", n, "), not ", length(folds))
  if (any(folds < 1)) stop_arg("`", arg, "` must hold fold numbers 1, 2, ..., K")
  folds <- as.integer(folds)
  K <- max(folds)
  if (K < 2L) stop_arg("`", arg, "` must define at least 2 folds")
  empty <- setdiff(seq_len(K), folds)
  if (length(empty))
    stop_arg("`", arg, "` leaves fold ", empty[1], " empty: fold numbers must run from 1 to K = ", K)
  folds
}

cv_path <- function(x, y, fused, call, nfolds = 10, fractions = seq(0, 1, by = 0.01), folds = NULL,
                    fold_generator = c("R", "clib"), normalize = TRUE, max_steps = NULL, eps = 2^-52,
                    threads = getOption("tolvar.threads", 1L), parallel = FALSE, foldid = NULL,
                    type.measure = c("mse", "mae"), keep = FALSE, mode = c("fraction", "lambda"), lambda = NULL,
                    nlambda = 100, lambda_min_ratio = NULL, type = "lasso", positive = FALSE, weights = NULL,
                    penalty_factor = NULL, intercept = TRUE, dfmax = NULL, lambda_stop = NULL, lambda2 = 0,
                    ...) {
  no_extra_args(...)
  fold_generator <- match.arg(fold_generator)
  type.measure <- match.arg(type.measure)
  keep <- check_flag(keep, "keep")
  mode <- match.arg(mode)
  named <- !is.null(colnames(x))
  x <- check_design(x)
  y <- check_response(y, nrow(x))
  n <- nrow(x)
  parallel <- check_flag(parallel, "parallel")
  if (mode == "fraction") {
    if (!is.numeric(fractions) || anyNA(fractions) || any(fractions < 0 | fractions > 1))
      stop_arg("`fractions` must be numbers in [0, 1]")
    fractions <- as.double(fractions)
  }
  if (!is.null(foldid)) {
    if (!is.null(folds)) stop_arg("give the folds either as `folds` or as `foldid`, not both")
    folds <- check_folds(foldid, n, "foldid")
  } else if (!is.null(folds)) {
    folds <- check_folds(folds, n)
  }
  if (is.null(folds)) {
    nfolds <- check_count(nfolds, "nfolds", lower = 2)
    if (nfolds > n) stop_arg("`nfolds` = ", nfolds, " is larger than the number of observations (", n, ")")
    if (fold_generator == "R") folds <- sample(rep_len(seq_len(nfolds), n))
  }
  model <- check_model(list(type = type, positive = positive, weights = weights, penalty_factor = penalty_factor,
                            intercept = intercept, dfmax = dfmax, lambda_stop = lambda_stop), x, fused)
  options <- core_options(n, ncol(x), max_steps, eps, FALSE, fused = fused, normalize = normalize,
                          threads = threads, lambda2 = lambda2, model = model)
  # check_design() has read every value of x: the core does not again
  options$x_checked <- TRUE
  # the held-out predictions, for the absolute error or to keep
  held_out <- keep || type.measure != "mse"
  # Tall rows whose folds the core reduces in one pass: the path of all the
  # rows comes from the merge of the folds' summaries, after the folds
  # (`whole`), or before them when the penalty grid is read from it
  # (`first`: the summaries are kept for the folds). Any model of
  # lasso_path() is a function of the folds' summaries (weights enter the
  # reduction, penalty factors choose the summaries' columns, without
  # intercept the rows are reduced as they are). The folds drawn by the C
  # library are balanced (their sizes known here); held-out predictions
  # read each fold's rows once more, after its fit from the summaries.
  # The folds' fits are then p x p problems, fitted in this session on
  # `threads` threads, even with `parallel = TRUE`: a worker would need
  # the whole design for them.
  used <- if (is.null(folds)) rep(ceiling(n / nfolds), nfolds) else if (is.null(model$weights)) tabulate(folds) else
    tabulate(folds[model$weights > 0], max(folds))
  tall <- !fused && isTRUE(lambda2 == 0) && !inherits(x, "dgCMatrix") && sum(used) - max(used) > ncol(x) + 1
  if (tall) parallel <- FALSE
  whole <- tall && (mode == "fraction" || !is.null(lambda))
  first <- tall && !whole && !is.null(folds)
  fit <- NULL
  if (first) {
    reduced <- tall_folds(x, y, folds, options)
    fit <- new_path(x, y, design_names(x), options, call, named, res = reduced$fit)
    # the held-out predictions need the rows: the folds from the core's cross-validation
    if (held_out) first <- FALSE
  } else if (!whole) {
    fit <- new_path(x, y, design_names(x), options, call, named)
  }
  grid <- if (mode == "fraction") fractions else
    lambda_grid(fit, lambda, nlambda, lambda_min_ratio, n, ncol(x))
  options$cv_grid <- mode
  if (held_out) options$keep <- TRUE
  drawn <- is.null(folds)
  if (drawn) {
    # folds drawn by the compiled core from the C library's generator
    res <- cv_clib(x, y, nfolds, grid, if (whole) c(options, with_fit = TRUE) else options)
    if (!is.null(res$fit)) fit <- new_path(x, y, design_names(x), options, call, named, res = res$fit)
    errors <- NULL
    preval <- res$predictions
    if (held_out) {
      folds <- res$folds
      errors <- res$foldErrors
    }
  } else {
    nfolds <- max(folds)
    out <- if (first) tall_fold_errors(x, y, folds, grid, options, reduced) else
      fold_errors(x, y, folds, grid, if (whole) c(options, with_fit = TRUE) else options, parallel)
    errors <- out$errors
    preval <- out$predictions
    res <- combine_folds(errors)
    if (!is.null(out$fit)) fit <- new_path(x, y, design_names(x), options, call, named, res = out$fit)
  }
  if (is.null(fit)) fit <- new_path(x, y, design_names(x), options, call, named)
  if (type.measure == "mae") {
    errors <- fold_measure(abs(y - preval), folds, nfolds, model$weights)
    res <- combine_folds(errors)
  }
  if (keep) dimnames(preval) <- list(rownames(x), format(grid, digits = 6))
  best <- if (length(grid)) which.min(res$cv) else integer(0)
  within <- if (length(best)) which(res$cv <= res$cv[best] + res$cvError[best]) else integer(0)
  # the simplest model within one standard error: the smallest fraction, the
  # largest penalty
  one_se <- if (!length(within)) integer(0) else if (mode == "fraction") within[which.min(grid[within])] else
    within[which.max(grid[within])]
  at <- function(i) if (length(i)) grid[i] else NA_real_
  out <- list(
    mode = mode,
    fractions = if (mode == "fraction") grid,
    lambda = if (mode == "lambda") grid,
    cv = res$cv,
    cv_error = res$cvError,
    fold_errors = errors,
    fraction_min = if (mode == "fraction") at(best) else NA_real_,
    fraction_1se = if (mode == "fraction") at(one_se) else NA_real_,
    lambda_min = if (mode == "lambda") at(best) else NA_real_,
    lambda_1se = if (mode == "lambda") at(one_se) else NA_real_,
    index_min = best,
    index_1se = one_se,
    folds = folds,
    nfolds = nfolds,
    drawn_folds = drawn,
    type.measure = type.measure,
    fit.preval = if (keep) preval,
    fit = fit,
    call = call
  )
  structure(out, class = if (fused) c("cv_fused_lasso_path", "cv_lasso_path") else "cv_lasso_path")
}

# The penalty grid of a cross-validation in lambda mode: given, or nlambda
# levels evenly spaced on the log scale from the path's first level down to
# lambda_min_ratio times it (1e-2 when there are fewer observations than
# variables, 1e-4 otherwise, as glmnet's); decreasing.
lambda_grid <- function(fit, lambda, nlambda, lambda_min_ratio, n, p) {
  if (!is.null(lambda)) {
    if (!is.numeric(lambda) || !length(lambda) || anyNA(lambda) || any(!is.finite(lambda)) || any(lambda < 0))
      stop_arg("`lambda` must be finite non-negative numbers")
    return(sort(as.double(lambda), decreasing = TRUE))
  }
  nlambda <- check_count(nlambda, "nlambda", lower = 1)
  if (is.null(lambda_min_ratio)) lambda_min_ratio <- if (n < p) 1e-2 else 1e-4
  if (!is.numeric(lambda_min_ratio) || length(lambda_min_ratio) != 1L || !is.finite(lambda_min_ratio) ||
      lambda_min_ratio <= 0 || lambda_min_ratio >= 1)
    stop_arg("`lambda_min_ratio` must be a single number in (0, 1)")
  top <- fit$lambda[1L]
  if (!(top > 0)) stop_arg("the path has no positive penalty level: there is no lambda grid to cross-validate")
  if (nlambda == 1L) return(top)
  exp(seq(log(top), log(top * lambda_min_ratio), length.out = nlambda))
}

# Fold errors, length(fractions) x K: from the core's cross-validation, or one
# fold per task through the future framework (the backend is the user's
# future::plan()). Both give the same numbers: each fold is fitted alone.
# With options$keep, also the n x length(fractions) held-out predictions.
fold_errors <- function(x, y, folds, fractions, options, parallel) {
  K <- max(folds)
  L <- length(fractions)
  if (!parallel) {
    res <- core_cv(x, y, folds, fractions, options)
    return(list(errors = matrix(res$foldErrors, L, K), predictions = res$predictions, fit = res$fit))
  }
  if (!requireNamespace("future.apply", quietly = TRUE))
    stop_arg("`parallel = TRUE` needs the future.apply package; install it or use `parallel = FALSE`")
  out <- future.apply::future_lapply(seq_len(K), fold_task, x = x, y = y, folds = folds,
                                     fractions = fractions, options = options)
  if (!isTRUE(options$keep)) return(list(errors = matrix(unlist(out, use.names = FALSE), L, K)))
  pred <- matrix(0, length(folds), L)
  for (k in seq_len(K)) pred[folds == k, ] <- out[[k]]$predictions
  list(errors = matrix(unlist(lapply(out, `[[`, "errors"), use.names = FALSE), L, K), predictions = pred)
}

fold_task <- function(fold, x, y, folds, fractions, options) core_fold(x, y, folds, fold, fractions, options)

# Tall rows: every fold reduced to its summary in one pass (Gram matrices,
# or factors where the Gram route refuses the whole), and the path of all
# the rows from their merge.
tall_folds <- function(x, y, folds, options, routes = c("gram", "qr")) {
  # the weights go with the rows, as those of row blocks
  w <- options$weights
  options$weights <- NULL
  options$block_weights <- !is.null(w)
  for (route in routes) {
    summaries <- .Call("blockReduce", x, y, w, as.integer(folds), as.integer(max(folds)),
                       list(route = route, threads = options$threads, centre = options$intercept),
                       PACKAGE = "tolvar")
    fit <- .Call("blockFit", list(summaries), options, PACKAGE = "tolvar")
    if (!isTRUE(fit$refused)) return(list(summaries = summaries, fit = fit, route = route))
  }
}

# The fold errors from the folds' summaries of tall_folds(); by factors
# where the Gram route refuses a training set.
tall_fold_errors <- function(x, y, folds, grid, options, reduced) {
  block_options <- options
  block_options$weights <- NULL
  block_options$block_weights <- !is.null(options$weights)
  res <- .Call("blockCv", list(reduced$summaries), grid, block_options, PACKAGE = "tolvar")
  if (isTRUE(res$refused))
    res <- .Call("blockCv", list(tall_folds(x, y, folds, options, "qr")$summaries), grid, block_options,
                 PACKAGE = "tolvar")
  list(errors = matrix(res$foldErrors, length(grid), max(folds)))
}

# Mean over the rows of each fold of a loss given per row and fraction
# (n x length(fractions)): the length(fractions) x K fold errors.
fold_measure <- function(loss, folds, K, weights = NULL) {
  # with observation weights, the weighted mean of the fold's rows
  matrix(vapply(seq_len(K), function(k) {
    rows <- folds == k
    if (is.null(weights)) colMeans(loss[rows, , drop = FALSE])
    else colSums(weights[rows] * loss[rows, , drop = FALSE]) / sum(weights[rows])
  }, numeric(ncol(loss))), ncol(loss), K)
}

# The error measure of a cross-validation in words.
measure_name <- function(object) {
  switch(if (is.null(object$type.measure)) "mse" else object$type.measure,
         mse = "mean squared error", mae = "mean absolute error")
}

# Mean error over the folds and its standard error, per fraction.
combine_folds <- function(errors) {
  K <- ncol(errors)
  cv <- rowMeans(errors)
  list(cv = cv, cvError = sqrt(rowSums((errors - cv)^2) / (K - 1) / K))
}

# Folds drawn by the compiled core from the C library's generator, seeded from
# the clock, as the original cross-validation draws them.
cv_clib <- function(x, y, nfolds, fractions, options) {
  if (options$fused) stop_arg("`fold_generator = \"clib\"` is only offered for the lasso path")
  .Call("cvFit", x, y, NULL, fractions, c(options, nfolds = as.integer(nfolds)), PACKAGE = "tolvar")
}

cv_mode <- function(object) if (is.null(object$mode)) "fraction" else object$mode

# The point of the fitted path meant by `s` for a cross-validation, as
# (s, mode) for coef() of the fit: one of its two choices by name, or numbers
# on the cross-validation's own grid (fractions, or penalty levels in lambda
# mode). "lambda_min" and "lambda_1se" (and glmnet's "lambda.min",
# "lambda.1se") are penalties: after a cross-validation over fractions they
# are the penalty levels of the path at the chosen fractions, the same
# models; "min" and "1se" are the choices on the grid of either mode.
cv_choice <- function(object, s) {
  mode <- cv_mode(object)
  if (!is.character(s)) return(list(s = s, mode = mode))
  which <- c(fraction_min = "min", fraction_1se = "1se", lambda_min = "min", lambda_1se = "1se",
             lambda.min = "min", lambda.1se = "1se", min = "min", `1se` = "1se")
  if (length(s) != 1L || !s %in% names(which))
    stop_arg("`s` must be \"lambda_min\", \"lambda_1se\", \"fraction_min\", \"fraction_1se\" or ",
             if (mode == "lambda") "penalty levels" else "fractions in [0, 1]")
  idx <- object[[paste0("index_", which[[s]])]]
  if (!length(idx)) stop_arg("the cross-validation has no grid to choose from")
  asks_lambda <- startsWith(s, "lambda")
  if (mode == "lambda") {
    if (startsWith(s, "fraction"))
      stop_arg("this cross-validation was made over penalty levels (mode = \"lambda\"): use s = \"lambda_min\" ",
               "or \"lambda_1se\"")
    return(list(s = object$lambda[idx], mode = "lambda"))
  }
  f <- object$fractions[idx]
  if (!asks_lambda) return(list(s = f, mode = "fraction"))
  # the penalty level of the path at that fraction
  fit <- object$fit
  pos <- path_position(fit, f, "fraction")[[1L]]
  k <- pos[1]; w <- pos[2]
  lam <- if (w == 0) fit$lambda[k] else (1 - w) * fit$lambda[k] + w * fit$lambda[k + 1]
  list(s = lam, mode = "lambda")
}

coef.cv_lasso_path <- function(object, s = "1se", ...) {
  ch <- cv_choice(object, s)
  coef(object$fit, s = ch$s, mode = ch$mode, ...)
}

predict.cv_lasso_path <- function(object, newx, s = "1se", type = c("response", "coefficients"),
                                  newdata, ...) {
  type <- match.arg(type)
  ch <- cv_choice(object, s)
  if (type == "coefficients") return(coef(object$fit, s = ch$s, mode = ch$mode, ...))
  predict(object$fit, newx = newx, s = ch$s, mode = ch$mode, type = "response", newdata = newdata, ...)
}

# The two choices of a cross-validation in a small table.
cv_table <- function(object) {
  fit <- object$fit
  idx <- c(object$index_min, object$index_1se)
  if (length(idx) < 2L) return(NULL)
  mode <- cv_mode(object)
  f <- if (mode == "lambda") object$lambda[idx] else object$fractions[idx]
  B <- coef(fit, s = f, mode = mode)
  nz <- if (inherits(fit, "fused_lasso_path")) {
    Matrix::colSums(coef(fit, s = f, mode = mode, coordinates = "theta")[-1L, , drop = FALSE] != 0)
  } else colSums(B[-1L, , drop = FALSE] != 0)
  steps <- if (mode == "lambda") vapply(f, function(v) sum(fit$lambda[-1L] >= v - 1e-12 * fit$lambda[1L]), numeric(1))
    else vapply(f, function(v) sum(fit$fraction[-1L] <= v + 1e-12), numeric(1))
  tab <- data.frame(at = f, steps = as.integer(steps), nonzero = as.integer(nz), error = object$cv[idx],
                    se = object$cv_error[idx], row.names = c("min", "1se"))
  names(tab)[1] <- if (mode == "lambda") "lambda" else "fraction"
  tab
}

print.cv_lasso_path <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  kind <- tolower(path_kind(x$fit)$kind)
  cat(x$nfolds, "-fold cross-validation of the ", kind, " over ",
      if (cv_mode(x) == "lambda") paste(length(x$lambda), "penalty levels") else paste(length(x$fractions), "fractions"),
      if (isTRUE(x$row_blocks)) " (folds of row blocks)"
      else if (isTRUE(x$drawn_folds) || is.null(x$folds)) " (folds drawn by the C library generator)", "\n",
      sep = "")
  cat("Call: ", paste(deparse(x$call), collapse = "\n"), "\n", sep = "")
  tab <- cv_table(x)
  if (!is.null(tab)) {
    cat("\nMeasure: ", measure_name(x), "\n\n", sep = "")
    print(tab, digits = digits)
  }
  if (!is.null(x$lambda2_table)) print_lambda2_table(x, digits)
  if (inherits(x$fit, "fused_lasso_path")) cat("\n(nonzero: nonzero increments)\n")
  invisible(x)
}

summary.cv_lasso_path <- function(object, ...) {
  structure(list(table = cv_table(object), nfolds = object$nfolds,
                 grid = if (cv_mode(object) == "lambda") "penalty levels" else "fractions",
                 fractions = if (cv_mode(object) == "lambda") object$lambda else object$fractions,
                 cv = object$cv, cv_error = object$cv_error, call = object$call, measure = measure_name(object),
                 fused = inherits(object, "cv_fused_lasso_path")),
            class = "summary.cv_lasso_path")
}

print.summary.cv_lasso_path <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat(x$nfolds, "-fold cross-validation of the ", if (x$fused) "fused lasso path" else "lasso path",
      "\nCall: ", paste(deparse(x$call), collapse = "\n"), "\n", sep = "")
  if (!is.null(x$table)) {
    cat("\nMeasure: ", x$measure, "\n\n", sep = "")
    print(x$table, digits = digits)
  }
  if (length(x$cv)) {
    r <- range(x$cv)
    cat("\nErrors over ", length(x$fractions), " ", if (is.null(x$grid)) "fractions" else x$grid, " from ",
        format(r[1], digits = digits), " to ",
        format(r[2], digits = digits), "\n", sep = "")
  }
  invisible(x)
}
