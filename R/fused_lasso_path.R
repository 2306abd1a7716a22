# The fused lasso for ordered variables: penalty |b_1| + sum |b_i - b_(i-1)|.

fused_lasso_path <- function(x, y, max_steps = NULL, eps = 2^-52, verbose = FALSE) {
  call <- match.call()
  x <- check_design(x)
  y <- check_response(y, nrow(x))
  set <- core_settings(nrow(x), ncol(x), max_steps, eps, verbose)
  p <- ncol(x)
  res <- if (set$max_steps == 0L) empty_path_result(y) else
    .Call("fusion", x, y, nrow(x), p, set$max_steps, set$eps, set$verbose, PACKAGE = "tolvar")
  # The core fits the increments theta on the reverse cumulative sums of the
  # columns (summed in the core's order); beta_j = theta_1 + ... + theta_j.
  xfit <- x
  if (p > 1L) for (j in (p - 1L):1L) xfit[, j] <- xfit[, j] + xfit[, j + 1L]
  obj <- new_path(res, x, y, xfit, seq_len(p), rep(1, p),
                  theta_map = function(th) apply(th, 2L, cumsum),
                  call = call, class = c("fused_lasso_path", "lasso_path"), normalize = FALSE)
  theta <- dense_coef(res, p)
  dimnames(theta) <- list(colnames(x), as.character(0:res$step))
  obj$theta <- Matrix::Matrix(theta, sparse = TRUE)
  obj
}

coef.fused_lasso_path <- function(object, s, mode = c("fraction", "norm", "step", "lambda"),
                                  coordinates = c("beta", "theta"), ...) {
  mode <- match.arg(mode)
  coordinates <- match.arg(coordinates)
  if (coordinates == "beta") return(NextMethod())
  B <- object$theta
  if (missing(s)) return(rbind(`(Intercept)` = object$a0, as.matrix(B)))
  out <- coef_matrix(object, B, object$a0, s, mode)
  if (length(s) == 1L) out[, 1L] else out
}
