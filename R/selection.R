# Choosing a point of the path without cross-validation: the Gaussian
# log-likelihood, AIC, BIC and Mallows' Cp of the fits along the path.
#
# With a known noise variance sigma2 the log-likelihood of a fit with
# residual sum of squares RSS is
#   log L = -n/2 log(2 pi sigma2) - RSS / (2 sigma2),
# and the criteria are -2 log L + k df, k = 2 (AIC) or log(n) (BIC), with df
# the number of nonzero coefficients: an unbiased estimate of the degrees of
# freedom of a lasso fit (Zou, Hastie and Tibshirani, 2007). Neither the
# intercept nor sigma2 is counted, as in scikit-learn's LassoLarsIC: counting
# them would add the same constant at every point and change no choice.

# The noise variance of the criteria: the user's, or the residual variance
# of the least-squares fit with intercept, RSS / (n - rank), which needs more
# observations than parameters.
noise_variance <- function(object, sigma2 = NULL) {
  if (!is.null(sigma2)) {
    if (!is.numeric(sigma2) || length(sigma2) != 1L || !is.finite(sigma2) || sigma2 <= 0)
      stop_arg("`sigma2` must be a single positive number")
    return(list(value = as.double(sigma2), source = "given"))
  }
  n <- object$n
  p <- object$p
  if (n <= p + 1L)
    stop_arg("the noise variance cannot be estimated from the least-squares fit with ", n,
             " observations and ", p, " variables (it needs more observations than variables plus one): ",
             "give `sigma2`, for example the residual variance of a cross-validated fit")
  last <- object$steps + 1L
  if (!isTRUE(object$lambda2 > 0) &&
      (identical(object$stop, "least squares") || identical(object$stop, "zero correlation"))) {
    # the path ended at the least-squares fit, on as many columns as the
    # design's rank (colinear ones set aside)
    rss <- object$rss[last]
    rank <- object$df[[last]] + 1
  } else {
    X <- object$x
    if (!is.matrix(X)) X <- as.matrix(X)
    qx <- qr(cbind(1, X))
    rss <- sum(qr.resid(qx, object$y)^2)
    rank <- qx$rank
  }
  # residuals below 1e-10 of the response's spread are rounding of an exact fit
  if (n - rank < 1 || !(rss > 1e-20 * object$rss[1L]))
    stop_arg("the least-squares fit leaves no residual variance (an exact fit): give `sigma2`")
  list(value = rss / (n - rank), source = "least squares")
}

# Residual sums of squares and nonzero counts along the path (breakpoints) or
# at the positions s.
path_fit_sizes <- function(object, s, mode) {
  enet <- isTRUE(object$lambda2 > 0)
  if (is.null(s))
    return(list(rss = setNames(object$rss, as.character(0:object$steps)), df = if (enet) object$df_enet else object$df))
  B <- if (inherits(object, "fused_lasso_path")) object$theta else object$beta
  C <- coef_matrix(object, B, object$a0, s, mode)
  df <- if (enet) apply(C[-1L, , drop = FALSE] != 0, 2L, function(a) enet_df(object, which(a)))
        else colSums(C[-1L, , drop = FALSE] != 0)
  rss <- deviance(object, s = s, mode = mode)
  names(rss) <- names(df) <- format(s, digits = 6)
  list(rss = rss, df = df)
}

logLik.lasso_path <- function(object, s = NULL, mode = c("fraction", "norm", "step", "lambda"), sigma2 = NULL,
                              ...) {
  no_extra_args(...)
  mode <- match.arg(mode)
  sizes <- path_fit_sizes(object, s, mode)
  s2 <- noise_variance(object, sigma2)$value
  n <- object$n
  structure(-n / 2 * log(2 * pi * s2) - sizes$rss / (2 * s2), df = unname(sizes$df), nobs = n, sigma2 = s2,
            class = "logLik")
}

information_criterion <- function(object, k, s, mode, sigma2) {
  ll <- logLik(object, s = s, mode = mode, sigma2 = sigma2)
  -2 * unclass(ll)[seq_along(ll)] + k * attr(ll, "df")
}

AIC.lasso_path <- function(object, ..., k = 2, s = NULL, mode = c("fraction", "norm", "step", "lambda"),
                           sigma2 = NULL) {
  no_extra_args(...)
  information_criterion(object, k, s, match.arg(mode), sigma2)
}

BIC.lasso_path <- function(object, ..., s = NULL, mode = c("fraction", "norm", "step", "lambda"), sigma2 = NULL) {
  no_extra_args(...)
  information_criterion(object, log(object$n), s, match.arg(mode), sigma2)
}

# The breakpoint of the path that minimizes an information criterion.
select_path <- function(fit, criterion = c("bic", "aic", "cp"), sigma2 = NULL) {
  if (inherits(fit, "cv_lasso_path")) fit <- fit$fit
  if (!inherits(fit, "lasso_path")) stop_arg("`fit` must be a path from lasso_path() or fused_lasso_path()")
  criterion <- match.arg(criterion)
  noise <- noise_variance(fit, sigma2)
  s2 <- noise$value
  df <- if (isTRUE(fit$lambda2 > 0)) fit$df_enet else fit$df
  curve <- switch(criterion,
    bic = BIC(fit, sigma2 = s2),
    aic = AIC(fit, sigma2 = s2),
    # Mallows' Cp, the intercept counted among the parameters as in summary()
    cp = setNames(fit$rss / s2 - fit$n + 2 * (df + 1), names(df)))
  best <- which.min(curve)
  structure(list(
    step = unname(best) - 1L,
    lambda = fit$lambda[best],
    coefficients = c(`(Intercept)` = unname(fit$a0[best]), setNames(as.numeric(fit$beta[, best]), fit$names)),
    criterion = curve,
    name = criterion,
    df = df,
    fraction = fit$fraction[best],
    sigma2 = s2,
    sigma2_source = noise$source,
    fused = inherits(fit, "fused_lasso_path")
  ), class = "path_selection")
}

# Degrees of freedom of the elastic-net estimate on the active columns a:
# (1 + lambda2) tr(X_a (X_a'X_a + lambda2 I)^-1 X_a'), X the centred columns
# as fitted (normalized with normalize), from their singular values.
enet_df <- function(object, a) {
  if (!length(a)) return(0)
  X <- as.matrix(object$x[, a, drop = FALSE])
  X <- sweep(X, 2L, colMeans(X))
  if (isTRUE(object$normalize)) X <- sweep(X, 2L, object$scales[a], "/")
  d2 <- svd(X, nu = 0L, nv = 0L)$d^2
  (1 + object$lambda2) * sum(d2 / (d2 + object$lambda2))
}

criterion_label <- function(name) c(bic = "BIC", aic = "AIC", cp = "Mallows' Cp")[[name]]

print.path_selection <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  df <- x$df[[x$step + 1L]]
  cat(criterion_label(x$name), " choice: step ", x$step, " of ", length(x$criterion) - 1L, ", ",
      if (df == round(df)) df else paste("df", format(df, digits = digits), "with"),
      if (x$fused) " nonzero increments" else if (df == round(df)) " nonzero coefficients"
      else paste0(" ", sum(x$coefficients[-1L] != 0), " nonzero coefficients"),
      ", lambda ", format(x$lambda, digits = digits), ", fraction ", format(x$fraction, digits = digits), "\n",
      sep = "")
  cat("sigma^2: ", format(x$sigma2, digits = digits),
      if (x$sigma2_source == "given") " (given)" else " (residual variance of the least-squares fit)", "\n",
      sep = "")
  b <- x$coefficients
  b <- b[b != 0 | names(b) == "(Intercept)"]
  cat("Coefficients:\n")
  print(b, digits = digits)
  invisible(x)
}

plot.path_selection <- function(x, main = NULL, ...) {
  steps <- seq_along(x$criterion) - 1L
  label <- criterion_label(x$name)
  old <- graphics::par(mar = c(5, 4, 5.5, 2) + 0.1)
  on.exit(graphics::par(old))
  graphics::plot(steps, x$criterion, type = "b", pch = 20, xlab = "Step", ylab = label, main = "", ...)
  graphics::title(main = if (is.null(main)) paste(label, "along the path") else main, line = 3.3)
  graphics::abline(v = x$step, lty = 2, col = "#D55E00")
  ticks <- graphics::axTicks(1)
  ticks <- ticks[ticks >= 0 & ticks <= max(steps) & ticks == round(ticks)]
  graphics::axis(3, at = ticks, labels = x$df[ticks + 1L], cex.axis = 0.8, mgp = c(3, 0.5, 0), tcl = -0.3)
  graphics::mtext(if (x$fused) "Nonzero increments" else "Nonzero coefficients", side = 3, line = 1.7,
                  cex = 0.8)
  invisible(x)
}
