# The relaxed lasso: least squares on the active set of each point of the
# path, blended with the lasso fit there,
#   b(gamma) = gamma * b_lasso + (1 - gamma) * b_LS(active set),
# gamma = 1 the lasso, gamma = 0 least squares on the active set (glmnet's
# relax). The least-squares fits come from the solver's own factor of the
# active columns, one per breakpoint, and one more for each step that ends
# with a variable leaving (between two breakpoints the active set is the
# step's: the later breakpoint's list, or when a variable leaves there, the
# earlier list with the step's entrant).

# The relaxed fits of a core result, on the scale of x. `ri` (column numbers)
# and `rj` (column of the step, step 0 first) describe every entry of the
# path's lists, in the core's order, which the least-squares values follow.
relaxed_path <- function(res, ri, rj, names, fused, ybar) {
  S <- res$step
  p <- length(names)
  v <- res$lsCoeff
  if (length(v) != length(ri)) stop("internal error: the least-squares fits do not match the path's lists")
  if (!fused) v <- v / res$scales[ri]
  beta <- lists_matrix(ri, rj, v, p, S + 1L, fused, list(names, as.character(0:S)))
  # the steps that end with a drop: the earlier list and the entrant
  steps <- which(res$evoDropIdx != 0L)
  # the entries of step t - 1 (column t) are contiguous in the core's order
  ends <- cumsum(tabulate(rj, S + 1L))
  sets <- lapply(steps, function(t) {
    add <- res$evoAddIdx[t]
    c(ri[seq.int(if (t > 1L) ends[t - 1L] + 1L else 1L, length.out = ends[t] - (if (t > 1L) ends[t - 1L] else 0L))],
      if (add != 0L) add)
  })
  di <- unlist(sets, use.names = FALSE)
  dj <- rep.int(seq_along(steps), lengths(sets))
  dv <- res$lsDropCoeff
  if (length(dv) != length(di)) stop("internal error: the least-squares fits do not match the path's drops")
  if (!fused) dv <- dv / res$scales[di]
  drop_beta <- lists_matrix(di, dj, dv, p, length(steps), fused, list(names, as.character(steps)))
  intercepts <- function(B) ybar - as.numeric(Matrix::crossprod(B, res$means))
  list(beta = beta, a0 = intercepts(beta), drop_steps = steps, drop_beta = drop_beta, drop_a0 = intercepts(drop_beta))
}

# A sparse p x ncol matrix from (row, column, value) triplets, exact zeros
# left out; for a fused fit the values are increments and the matrix holds
# their cumulative sums, the coefficients of the variables.
lists_matrix <- function(i, j, x, p, ncol, fused, dimnames) {
  keep <- x != 0
  M <- Matrix::sparseMatrix(i = i[keep], j = j[keep], x = x[keep], dims = c(p, ncol), dimnames = dimnames)
  if (fused && p > 1L && ncol > 0L) {
    B <- as.matrix(M)
    for (r in 2:p) B[r, ] <- B[r - 1L, ] + B[r, ]
    M <- Matrix::drop0(Matrix::Matrix(B, sparse = TRUE))
    dimnames(M) <- dimnames
  }
  methods::as(M, "CsparseMatrix")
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
