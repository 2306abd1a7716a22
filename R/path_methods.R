# Methods of the path objects: positions along the path, coefficients,
# predictions, printing and the step table.

# Position of s along the path as (lower step, weight): the coefficients are
# (1 - w) * B[, k] + w * B[, k + 1] (columns counted from 1). Between two
# breakpoints the coefficients, their L1 norm and the penalty are all linear
# in the step length, so interpolating linearly in any of them gives the
# same point of the path.
path_position <- function(object, s, mode) {
  S <- object$steps
  if (!is.numeric(s) || anyNA(s)) stop_arg("`s` must be numeric without missing values")
  range <- switch(mode,
    fraction = c(0, 1),
    norm = c(0, object$norm[S + 1L]),
    step = c(0, S),
    lambda = range(object$lambda))
  tol <- 1e-12 * max(abs(range), 1)
  out <- s < range[1] - tol | s > range[2] + tol
  if (any(out))
    stop_arg("`s` must lie in [", format(range[1], digits = 6), ", ", format(range[2], digits = 6),
             "] for mode = \"", mode, "\"; ", format(s[out][1], digits = 6), " does not")
  s <- pmin(pmax(s, range[1]), range[2])
  lapply(s, function(v) {
    if (S == 0L) return(c(1, 0))
    if (mode == "step") {
      k <- min(floor(v), S - 1L)
      return(c(k + 1, v - k))
    }
    if (mode == "lambda") {
      # penalty levels do not increase along the path
      lam <- object$lambda
      if (v >= lam[1]) return(c(1, 0))
      k <- which(lam <= v)[1]
      return(c(k - 1, (lam[k - 1] - v) / (lam[k - 1] - lam[k])))
    }
    target <- if (mode == "fraction") v * object$norm[S + 1L] else v
    nrm <- object$norm
    if (target <= 0) return(c(1, 0))
    k <- which(nrm >= target)[1]
    c(k - 1, (target - nrm[k - 1]) / (nrm[k] - nrm[k - 1]))
  })
}

# Coefficient matrix (intercept first) at the positions of s, one column per value.
coef_matrix <- function(object, B, a0, s, mode) {
  pos <- path_position(object, s, mode)
  out <- vapply(pos, function(kw) {
    k <- kw[1]
    w <- kw[2]
    lo <- c(a0[k], as.numeric(B[, k]))
    if (w == 0) return(lo)
    hi <- c(a0[k + 1], as.numeric(B[, k + 1]))
    (1 - w) * lo + w * hi
  }, numeric(nrow(B) + 1L))
  out <- matrix(out, nrow = nrow(B) + 1L, ncol = length(s))
  dimnames(out) <- list(c("(Intercept)", object$names), format(s, digits = 6))
  out
}

coef.lasso_path <- function(object, s, mode = c("fraction", "norm", "step", "lambda"), ...) {
  mode <- match.arg(mode)
  if (missing(s)) {
    out <- rbind(`(Intercept)` = object$a0, as.matrix(object$beta))
    return(out)
  }
  out <- coef_matrix(object, object$beta, object$a0, s, mode)
  if (length(s) == 1L) out[, 1L] else out
}

check_newx <- function(object, newx) {
  if (missing(newx)) stop_arg("`newx` is missing: give the rows to predict")
  newx <- check_design(newx, "newx")
  if (ncol(newx) != object$p)
    stop_arg("`newx` must have ", object$p, " columns like the data of the fit, not ", ncol(newx))
  newx
}

predict.lasso_path <- function(object, newx, s, mode = c("fraction", "norm", "step", "lambda"),
                               type = c("response", "coefficients"), ...) {
  mode <- match.arg(mode)
  type <- match.arg(type)
  coefs <- if (missing(s)) coef(object) else as.matrix(coef_matrix(object, object$beta, object$a0, s, mode))
  if (type == "coefficients") return(if (ncol(coefs) == 1L) coefs[, 1L] else coefs)
  newx <- check_newx(object, newx)
  fit <- cbind(rep(1, nrow(newx)), newx) %*% coefs
  if (ncol(fit) == 1L) drop(fit) else fit
}

step_actions <- function(object) {
  minus <- "\u2212"
  vapply(seq_len(object$steps), function(k) {
    a <- c(if (object$added[k] != 0L) paste0("+", object$names[object$added[k]]),
           if (object$dropped[k] != 0L) paste0(minus, object$names[object$dropped[k]]))
    paste(a, collapse = " ")
  }, character(1))
}

summary.lasso_path <- function(object, sigma2 = NULL, ...) {
  n <- object$n
  df <- unname(object$df)
  last <- object$steps + 1L
  if (is.null(sigma2)) {
    resid_df <- n - df[last] - 1
    # undefined without residual degrees of freedom or with an exact fit
    sigma2 <- if (resid_df > 0 && object$rss[last] > 0) object$rss[last] / resid_df else NA_real_
  } else if (!is.numeric(sigma2) || length(sigma2) != 1L || !is.finite(sigma2) || sigma2 <= 0) {
    stop_arg("`sigma2` must be a single positive number")
  }
  # Mallows' Cp, counting the intercept among the parameters
  cp <- if (is.na(sigma2)) rep(NA_real_, last) else object$rss / sigma2 - n + 2 * (df + 1)
  tab <- data.frame(step = 0:object$steps, action = c("", step_actions(object)), df = df,
                    norm = object$norm, fraction = object$fraction, lambda = object$lambda,
                    rss = object$rss, cp = cp, stringsAsFactors = FALSE)
  structure(list(table = tab, sigma2 = sigma2, call = object$call), class = "summary.lasso_path")
}

print.summary.lasso_path <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat("Call: ", paste(deparse(x$call), collapse = "\n"), "\n\n", sep = "")
  print(x$table, digits = digits, row.names = FALSE)
  cat("\nsigma^2 for Cp: ", if (is.na(x$sigma2)) "undefined (no residual degrees of freedom, or an exact fit)" else
        format(x$sigma2, digits = digits), "\n", sep = "")
  invisible(x)
}

print.lasso_path <- function(x, ...) {
  kind <- if (inherits(x, "fused_lasso_path")) "Fused lasso path" else "Lasso path"
  cat(kind, ": ", x$n, " observations, ", x$p, " variables, ", x$steps, " steps",
      if (isTRUE(x$normalize)) " (columns normalized)", "\n", sep = "")
  cat("Call: ", paste(deparse(x$call), collapse = "\n"), "\n", sep = "")
  last <- x$steps + 1L
  cat("Last step: ", x$df[last], " nonzero coefficients, L1 norm ", format(x$norm[last], digits = 6),
      ", penalty ", format(x$lambda[last], digits = 6), "\n", sep = "")
  if (length(x$ignored)) cat("Set aside as colinear: ", paste(x$names[x$ignored], collapse = ", "), "\n", sep = "")
  if (length(x$constant)) cat("Left out as constant: ", paste(x$names[x$constant], collapse = ", "), "\n", sep = "")
  if (x$steps) {
    actions <- step_actions(x)
    actions <- actions[nzchar(actions)]
    shown <- seq_len(min(12L, length(actions)))
    cat("Entering and leaving: ", paste(actions[shown], collapse = ", "), if (length(actions) > 12L) ", ...",
        "\n", sep = "")
  }
  invisible(x)
}
