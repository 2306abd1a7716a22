# The relaxed lasso: least squares on the active set of each point of the
# path, blended with the lasso fit there,
#   b(gamma) = gamma * b_lasso + (1 - gamma) * b_LS(active set),
# gamma = 1 the lasso, gamma = 0 least squares on the active set (glmnet's
# relax). The least-squares fits come from the solver's own factor of the
# active columns, one per breakpoint, and one more for each step that ends
# with a variable leaving (between two breakpoints the active set is the
# step's: the later breakpoint's list, or when a variable leaves there, the
# earlier list with the step's entrant).

# The relaxed fits of a core result, in the units of x: the core maps the
# least-squares fits on the fitted columns to the data's units as it maps the
# path (divisors, unpenalized variables, intercepts, the increments of a
# fused fit). NULL when the path has none (forward stagewise).
relaxed_path <- function(res, names) {
  r <- res$relaxed
  if (!length(r)) return(NULL)
  S <- res$step
  p <- length(names)
  slots <- function(m, cols) csc_matrix(i = m$i, p = m$p, x = m$x, Dim = c(p, length(cols)),
                                     Dimnames = list(names, cols))
  steps <- r$drop_steps
  list(beta = slots(r$model, as.character(0:S)), a0 = r$model$a0, drop_steps = steps,
       drop_beta = slots(r$drop, as.character(steps)), drop_a0 = r$drop$a0)
}

check_gamma <- function(gamma) {
  if (!is.numeric(gamma) || length(gamma) != 1L || is.na(gamma) || gamma < 0 || gamma > 1)
    stop_arg("`gamma` must be a single number in [0, 1] (1: the lasso, 0: least squares on the active set)")
  as.double(gamma)
}

# The intercept and the least-squares coefficients on the active set at the
# positions of s (every breakpoint when s is NULL), one column per value.
relaxed_ls_matrix <- function(object, s, mode) {
  R <- object$relaxed
  if (isTRUE(object$lambda2 > 0))
    stop_arg("relaxed fits are offered for lasso paths (lambda2 = 0), not for the elastic net")
  if (is.null(R)) stop_arg("this fit has no relaxed fits: fit it again with this version of tolvar")
  if (is.null(s)) return(rbind(`(Intercept)` = R$a0, as.matrix(R$beta)))
  pos <- path_position(object, s, mode)
  out <- vapply(pos, function(kw) {
    k <- kw[1]
    w <- kw[2]
    if (w == 0) return(c(R$a0[k], as.numeric(R$beta[, k])))
    if (w == 1) return(c(R$a0[k + 1], as.numeric(R$beta[, k + 1])))
    # inside step k (from breakpoint k - 1 to k, counted from 0)
    d <- match(k, R$drop_steps)
    if (is.na(d)) c(R$a0[k + 1], as.numeric(R$beta[, k + 1])) else c(R$drop_a0[d], as.numeric(R$drop_beta[, d]))
  }, numeric(object$p + 1L))
  out <- matrix(out, nrow = object$p + 1L, ncol = length(s))
  dimnames(out) <- list(c("(Intercept)", object$names), format(s, digits = 6))
  out
}

# gamma * lasso + (1 - gamma) * least squares, as coef() returns it.
relaxed_coef <- function(object, s, mode, gamma) {
  gamma <- check_gamma(gamma)
  ls <- relaxed_ls_matrix(object, s, mode)
  out <- if (gamma == 0) ls else {
    lasso <- if (is.null(s)) rbind(`(Intercept)` = object$a0, as.matrix(object$beta))
             else coef_matrix(object, object$beta, object$a0, s, mode, object$names)
    gamma * lasso + (1 - gamma) * ls
  }
  if (!is.null(s) && length(s) == 1L) out[, 1L] else out
}
