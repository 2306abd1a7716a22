# K-fold cross-validation of the lasso path over fractions of the final L1 norm.

cv_lasso_path <- function(x, y, nfolds = 10, fractions = seq(0, 1, by = 0.01), folds = NULL,
                          fold_generator = c("R", "clib"), normalize = TRUE, max_steps = NULL,
                          eps = 2^-52) {
  call <- match.call()
  fold_generator <- match.arg(fold_generator)
  x <- check_design(x)
  y <- check_response(y, nrow(x))
  n <- nrow(x)
  normalize <- check_flag(normalize, "normalize")
  if (!is.numeric(fractions) || anyNA(fractions) || any(fractions < 0 | fractions > 1))
    stop_arg("`fractions` must be numbers in [0, 1]")
  if (is.null(folds)) {
    nfolds <- check_count(nfolds, "nfolds", lower = 2)
    if (nfolds > n) stop_arg("`nfolds` = ", nfolds, " is larger than the number of observations (", n, ")")
    if (fold_generator == "R") folds <- sample(rep_len(seq_len(nfolds), n))
  } else {
    if (!is.numeric(folds) || anyNA(folds) || any(folds != round(folds)))
      stop_arg("`folds` must be a vector of whole fold numbers")
    if (length(folds) != n)
      stop_arg("`folds` must have one fold number per observation (", n, "), not ", length(folds))
    if (any(folds < 1)) stop_arg("`folds` must hold fold numbers 1, 2, ..., K")
    folds <- as.integer(folds)
    nfolds <- max(folds)
    if (nfolds < 2L) stop_arg("`folds` must define at least 2 folds")
    empty <- setdiff(seq_len(nfolds), folds)
    if (length(empty))
      stop_arg("`folds` leaves fold ", empty[1], " empty: fold numbers must run from 1 to K = ", nfolds)
  }
  set <- core_settings(n, ncol(x), max_steps, eps, FALSE)
  nz <- normalization(x, normalize)
  if (set$max_steps == 0L && is.null(folds)) folds <- sample(rep_len(seq_len(nfolds), n))
  res <- if (set$max_steps == 0L) empty_path_cv(y, folds, nfolds, fractions) else if (is.null(folds)) {
    .Call("cvlars", nz$xfit, y, n, ncol(nz$xfit), set$max_steps, set$eps, nfolds, as.double(fractions),
          PACKAGE = "tolvar")
  } else {
    .Call("cvlarsFolds", nz$xfit, y, n, ncol(nz$xfit), set$max_steps, set$eps, nfolds, as.double(fractions),
          folds, PACKAGE = "tolvar")
  }
  fit <- lasso_path(x, y, normalize = normalize, max_steps = set$max_steps, eps = set$eps)
  fit$call <- call
  best <- if (length(fractions)) which.min(res$cv) else integer(0)
  within <- if (length(best)) which(res$cv <= res$cv[best] + res$cvError[best]) else integer(0)
  structure(list(
    fractions = fractions,
    cv = res$cv,
    cv_error = res$cvError,
    fraction_min = if (length(best)) fractions[best] else NA_real_,
    fraction_1se = if (length(within)) min(fractions[within]) else NA_real_,
    folds = folds,
    nfolds = nfolds,
    fit = fit,
    call = call
  ), class = "cv_lasso_path")
}

print.cv_lasso_path <- function(x, ...) {
  cat(x$nfolds, "-fold cross-validation of the lasso path over ", length(x$fractions), " fractions",
      if (is.null(x$folds)) " (folds drawn by the C library generator)", "\n", sep = "")
  if (length(x$fractions)) {
    best <- which(x$fractions == x$fraction_min)[1]
    cat("Smallest error ", format(x$cv[best], digits = 6), " (standard error ", format(x$cv_error[best], digits = 4),
        ") at fraction ", format(x$fraction_min), "\n", sep = "")
    cat("Smallest fraction within one standard error: ", format(x$fraction_1se), "\n", sep = "")
  }
  invisible(x)
}

coef.cv_lasso_path <- function(object, s = c("fraction_1se", "fraction_min"), ...) {
  if (is.character(s)) s <- object[[match.arg(s)]]
  coef(object$fit, s = s, mode = "fraction")
}

predict.cv_lasso_path <- function(object, newx, s = c("fraction_1se", "fraction_min"), ...) {
  if (is.character(s)) s <- object[[match.arg(s)]]
  predict(object$fit, newx, s = s, mode = "fraction")
}
