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
coef_matrix <- function(object, B, a0, s, mode, rows = rownames(B)) {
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
  dimnames(out) <- list(c("(Intercept)", rows), format(s, digits = 6))
  out
}

coef.lasso_path <- function(object, s, mode = c("fraction", "norm", "step", "lambda"),
                            type = c("coefficients", "nonzero"), relax = !missing(gamma), gamma = 0, ...) {
  mode <- match.arg(mode)
  if (match.arg(type) == "nonzero") return(nonzero_terms(object, if (missing(s)) NULL else s, mode))
  if (check_flag(relax, "relax")) return(relaxed_coef(object, if (missing(s)) NULL else s, mode, gamma))
  if (missing(s)) {
    out <- rbind(`(Intercept)` = object$a0, as.matrix(object$beta))
    return(out)
  }
  out <- coef_matrix(object, object$beta, object$a0, s, mode, object$names)
  if (length(s) == 1L) out[, 1L] else out
}

# The rows to predict as a matrix whose columns are those of the fit. Named
# columns are matched by name (others are ignored); unnamed ones by position.
check_newx <- function(object, newx) {
  if (missing(newx)) stop_arg("`newx` is missing: give the rows to predict")
  nm <- colnames(newx)
  if (!is.null(nm) && isTRUE(object$named) &&
      (is.matrix(newx) || is.data.frame(newx) || methods::is(newx, "Matrix"))) {
    at <- match(object$names, nm)
    if (anyNA(at)) {
      miss <- object$names[is.na(at)]
      stop_arg("`newx` has no column", if (length(miss) > 1L) "s", " named ",
               paste(utils::head(miss, 5L), collapse = ", "), if (length(miss) > 5L) ", ...",
               " (the fit's variables are matched by name)")
    }
    newx <- newx[, at, drop = FALSE]
  }
  newx <- check_design(newx, "newx")
  if (ncol(newx) != object$p)
    stop_arg("`newx` must have ", object$p, " columns like the data of the fit, not ", ncol(newx))
  newx
}

# The design of the rows to predict, from `newx` or, for a formula fit, from
# a data frame `newdata` (`newx` may also be such a data frame).
prediction_design <- function(object, newx, newdata) {
  formula_fit <- !is.null(object$formula_info)
  if (!missing(newdata) && !is.null(newdata)) {
    if (!formula_fit) stop_arg("`newdata` is for fits made with a formula; give `newx` for this fit")
    return(newdata_design(object, newdata))
  }
  if (missing(newx)) stop_arg("`newx` is missing: give the rows to predict")
  if (formula_fit && is.data.frame(newx)) return(newdata_design(object, newx))
  check_newx(object, newx)
}

predict.lasso_path <- function(object, newx, s, mode = c("fraction", "norm", "step", "lambda"),
                               type = c("response", "coefficients"), newdata, relax = !missing(gamma), gamma = 0,
                               ...) {
  mode <- match.arg(mode)
  type <- match.arg(type)
  coefs <- if (check_flag(relax, "relax")) as.matrix(relaxed_coef(object, if (missing(s)) NULL else s, mode, gamma))
           else if (missing(s)) coef(object) else as.matrix(coef_matrix(object, object$beta, object$a0, s, mode,
                                                                          object$names))
  if (type == "coefficients") return(if (ncol(coefs) == 1L) coefs[, 1L] else coefs)
  X <- prediction_design(object, newx, newdata)
  # a base matrix also for a sparse newx
  fit <- as.matrix(cbind(rep(1, nrow(X)), X) %*% coefs)
  if (ncol(fit) == 1L) {
    out <- drop(fit)
    names(out) <- rownames(X)
    out
  } else fit
}

# Fitted values and residuals on the data of the fit, at s (by default the
# end of the path).
fitted.lasso_path <- function(object, s, mode = c("fraction", "norm", "step", "lambda"), ...) {
  mode <- match.arg(mode)
  if (missing(s)) {
    s <- object$steps
    mode <- "step"
  }
  coefs <- coef_matrix(object, object$beta, object$a0, s, mode, object$names)
  out <- as.matrix(cbind(1, object$x) %*% coefs)
  rownames(out) <- rownames(object$x)
  if (ncol(out) == 1L) {
    v <- out[, 1L]
    names(v) <- rownames(object$x)
    v
  } else out
}

residuals.lasso_path <- function(object, s, mode = c("fraction", "norm", "step", "lambda"), ...) {
  mode <- match.arg(mode)
  f <- if (missing(s)) fitted(object) else fitted(object, s = s, mode = mode)
  object$y - f
}

# Residual sum of squares: at every breakpoint without s, else at s.
deviance.lasso_path <- function(object, s, mode = c("fraction", "norm", "step", "lambda"), ...) {
  mode <- match.arg(mode)
  if (missing(s)) return(setNames(object$rss, as.character(0:object$steps)))
  r <- residuals(object, s = s, mode = mode)
  if (is.matrix(r)) colSums(r^2) else sum(r^2)
}

nobs.lasso_path <- function(object, ...) object$n

# Names of the path's coefficients as the actions and plots show them: the
# variables, or for a fused fit the increments.
coef_labels <- function(object) {
  if (inherits(object, "fused_lasso_path")) increment_names(object$names) else object$names
}

# The action of each step as a lars user reads it: step k lists the variable
# that joins the active set at the start of its segment and the one that left
# it there. The core records a drop with the step whose segment ends where the
# coefficient reaches zero (breakpoint k); that variable leaves the active set
# for segment k + 1, so the drop is the action of step k + 1. A drop at the
# last breakpoint of a path cut by max_steps starts no segment and has no step.
step_actions <- function(object) {
  labels <- coef_labels(object)
  S <- object$steps
  vapply(seq_len(S), function(k) {
    a <- c(if (k > 1L && object$dropped[k - 1L] != 0L) paste0("-", labels[object$dropped[k - 1L]]),
           if (object$added[k] != 0L) paste0("+", labels[object$added[k]]))
    paste(a, collapse = " ")
  }, character(1))
}

# Steps at whose breakpoint a variable reaches zero: there the number of
# nonzero coefficients is one less than the active set lars counts.
zero_crossings <- function(object) which(object$dropped[seq_len(object$steps)] != 0L)

stop_reason <- function(object) {
  switch(if (is.null(object$stop)) "" else object$stop,
    "least squares" = if (isTRUE(object$lambda2 > 0)) "ridge fit on the active set reached (lambda = 0)"
                      else "least-squares fit on the active set reached",
    "zero correlation" = if (isTRUE(object$positive)) "no positive correlation left" else
      "correlations at rounding level",
    "no candidate" = "no candidate variable left",
    "step bound" = paste0("cut by max_steps = ", object$max_steps),
    "dfmax" = paste0("cut by dfmax = ", object$dfmax, " before one more variable would enter"),
    "lambda stop" = paste0("cut at lambda_stop = ", format(object$lambda_stop, digits = 6)),
    "precision" = "the next step could not be resolved in double precision",
    if (is.null(object$stop)) "unknown" else object$stop)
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
  # Mallows' Cp, counting the intercept among the parameters; the degrees of
  # freedom of a lasso fit are its nonzero coefficients (for the fused lasso,
  # its nonzero increments)
  cp <- if (is.na(sigma2)) rep(NA_real_, last) else object$rss / sigma2 - n + 2 * (df + 1)
  tab <- data.frame(step = 0:object$steps, action = c("", step_actions(object)), df = df,
                    norm = object$norm, fraction = object$fraction, lambda = object$lambda,
                    rss = object$rss, cp = cp, stringsAsFactors = FALSE)
  structure(list(table = tab, sigma2 = sigma2, stop = stop_reason(object), call = object$call,
                 fused = inherits(object, "fused_lasso_path"), zero_steps = zero_crossings(object)),
            class = "summary.lasso_path")
}

print.summary.lasso_path <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat("Call: ", paste(deparse(x$call), collapse = "\n"), "\n\n", sep = "")
  print(x$table, digits = digits, row.names = FALSE)
  cat("\ndf: ", if (isTRUE(x$fused)) "nonzero increments" else "nonzero coefficients",
      "; lambda: the penalty level; cp: Mallows' Cp\n", sep = "")
  z <- x$zero_steps
  if (length(z) && !isTRUE(x$fused)) {
    # lars counts the active set (and the intercept): one more at these steps
    writeLines(strwrap(paste0(
      "At step", if (length(z) > 1L) "s", " ", paste(z, collapse = ", "), " a coefficient reaches zero ",
      "(its variable leaves at the next step): df counts only nonzero coefficients, so lars's Df (active ",
      "set plus intercept) is df + 2 there and its Cp 2 larger; elsewhere Df = df + 1 and the Cp agree.")))
  }
  cat("sigma^2 for Cp: ", if (is.na(x$sigma2)) "undefined (no residual degrees of freedom, or an exact fit)" else
        format(x$sigma2, digits = digits), "\n", sep = "")
  if (!is.null(x$stop)) cat("Path ended: ", x$stop, "\n", sep = "")
  invisible(x)
}

# The model of a path in words: "Lasso path", "Least angle regression path",
# "Forward stagewise path" (of the increments, for a fused fit), and in
# parentheses what sets it apart (normalized columns, non-negative, weighted,
# without intercept, penalty factors).
path_kind <- function(x) {
  fused <- inherits(x, "fused_lasso_path")
  kind <- switch(if (is.null(x$type)) "lasso" else x$type,
                 lasso = if (fused) "Fused lasso path" else if (isTRUE(x$lambda2 > 0))
                   paste0("Elastic-net path (lambda2 = ", format(x$lambda2, digits = 6), ")") else "Lasso path",
                 lar = "Least angle regression path",
                 stagewise = if (fused) "Forward stagewise path of the increments" else "Forward stagewise path")
  notes <- c(if (isTRUE(x$normalize)) "columns normalized", if (isTRUE(x$positive)) "non-negative",
             if (!is.null(x$weights)) "weighted", if (isFALSE(x$intercept)) "no intercept",
             if (!is.null(x$factors)) "penalty factors")
  list(kind = kind, notes = if (length(notes)) paste0(" (", paste(notes, collapse = ", "), ")") else "")
}

print.lasso_path <- function(x, ...) {
  fused <- inherits(x, "fused_lasso_path")
  k <- path_kind(x)
  cat(k$kind, ": ", x$n, " observations, ", x$p, " variables, ", x$steps, " steps", k$notes, "\n", sep = "")
  cat("Call: ", paste(deparse(x$call), collapse = "\n"), "\n", sep = "")
  last <- x$steps + 1L
  cat("Last step: ", x$df[last], if (fused) " nonzero increments" else " nonzero coefficients",
      ", L1 norm ", format(x$norm[last], digits = 6), ", lambda ", format(x$lambda[last], digits = 6),
      "\n", sep = "")
  if (!fused) cat(lambda_scale_note(x), "\n", sep = "")
  cat("Path ended: ", stop_reason(x), "\n", sep = "")
  if (length(x$ignored)) cat("Set aside as colinear: ", paste(coef_labels(x)[x$ignored], collapse = ", "), "\n",
                             sep = "")
  if (length(x$constant)) cat("Left out as constant: ", paste(x$names[x$constant], collapse = ", "), "\n", sep = "")
  if (length(x$unpenalized)) cat("Unpenalized: ", paste(x$names[x$unpenalized], collapse = ", "), "\n", sep = "")
  if (length(x$excluded)) cat("Excluded: ", paste(x$names[x$excluded], collapse = ", "), "\n", sep = "")
  if (length(x$formula_info$na.action))
    cat("Rows left out for missing values: ", length(x$formula_info$na.action), "\n", sep = "")
  if (x$steps) {
    actions <- step_actions(x)
    actions <- actions[nzchar(actions)]
    shown <- seq_len(min(12L, length(actions)))
    cat("Entering and leaving: ", paste(actions[shown], collapse = ", "), if (length(actions) > 12L) ", ...",
        "\n", sep = "")
  }
  invisible(x)
}
