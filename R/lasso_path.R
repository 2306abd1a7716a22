# Dense fitted-scale coefficients of a core result, p x (s + 1): each step
# holds few nonzeros, but the penalty and residual need them per step anyway.
dense_coef <- function(res, p) {
  B <- matrix(0, p, res$step + 1L)
  for (k in seq_len(res$step)) B[res$varIdx[[k + 1L]], k + 1L] <- res$varCoeff[[k + 1L]]
  B
}

# Internal: the object shared by lasso_path() and fused_lasso_path(), built
# from a core result list.
#
# `xfit` is the design the core saw (before its own centring), `keep` maps
# its columns to those of `x`, and `scales` divides the fitted coefficients
# back onto the scale of `x`. `theta_map` (fusion) turns the fitted
# coefficients into the coefficients of `x`.
new_path <- function(res, x, y, xfit, keep, scales, theta_map = NULL, call, class, normalize) {
  p <- ncol(x)
  n <- nrow(x)
  S <- res$step
  steps <- seq_len(S + 1L)
  pf <- ncol(xfit)

  fit_coef <- dense_coef(res, pf)

  xfc <- sweep(xfit, 2L, colMeans(xfit))
  yc <- y - mean(y)
  penalty <- rss <- numeric(S + 1L)
  for (k in steps) {
    idx <- if (k == 1L) integer(0) else res$varIdx[[k]]
    r <- if (length(idx)) yc - xfc[, idx, drop = FALSE] %*% fit_coef[idx, k] else yc
    rss[k] <- sum(r^2)
    # Every active variable's correlation equals the penalty level at a
    # breakpoint: one correlation gives it. With none active it is the maximum.
    penalty[k] <- if (length(idx)) {
      j <- idx[which.max(abs(fit_coef[idx, k]))]
      abs(sum(xfc[, j] * r))
    } else max(abs(crossprod(xfc, r)))
  }

  original <- if (is.null(theta_map)) {
    B <- matrix(0, p, S + 1L)
    B[keep, ] <- fit_coef / scales[keep]
    B
  } else theta_map(fit_coef)
  dimnames(original) <- list(colnames(x), as.character(0:S))
  means <- colMeans(x)
  map_var <- function(v) {
    out <- integer(length(v))
    out[v != 0L] <- keep[v[v != 0L]]
    out
  }

  obj <- list(
    beta = Matrix::Matrix(original, sparse = TRUE),
    a0 = setNames(mean(y) - drop(crossprod(means, original)), as.character(0:S)),
    norm = res$lambda,
    fraction = if (res$lambda[S + 1L] > 0) res$lambda / res$lambda[S + 1L] else rep(0, S + 1L),
    lambda = penalty,
    rss = rss,
    df = colSums(original != 0),
    added = map_var(res$evoAddIdx),
    dropped = map_var(res$evoDropIdx),
    steps = S,
    mu = res$mu,
    means = means,
    scales = scales,
    ignored = keep[res$ignored],
    constant = setdiff(seq_len(p), keep),
    names = colnames(x),
    n = n,
    p = p,
    normalize = normalize,
    call = call
  )
  class(obj) <- class
  obj
}

core_settings <- function(n, p, max_steps, eps, verbose) {
  list(max_steps = if (is.null(max_steps)) 3L * min(n, p) else check_count(max_steps, "max_steps"),
       eps = check_eps(eps), verbose = check_flag(verbose, "verbose"))
}

normalization <- function(x, normalize) {
  p <- ncol(x)
  scales <- rep(1, p)
  keep <- seq_len(p)
  if (normalize) {
    xc <- sweep(x, 2L, colMeans(x))
    norms <- sqrt(colSums(xc^2))
    # A column whose centred values are rounding noise of its raw values is
    # constant for every purpose of the fit.
    constant <- norms <= 1e-10 * sqrt(colSums(x^2)) | norms == 0
    if (any(constant)) {
      message("normalize: leaving out the constant column(s) ", paste(colnames(x)[constant], collapse = ", "))
      keep <- which(!constant)
    }
    scales[keep] <- norms[keep]
  }
  if (!length(keep)) stop_arg("`x` has only constant columns: there is nothing to fit")
  list(keep = keep, scales = scales,
       xfit = sweep(x[, keep, drop = FALSE], 2L, scales[keep], "/"))
}

# The full lasso path by least angle regression
#
# See the help page `?lasso_path`.
lasso_path <- function(x, y, normalize = TRUE, max_steps = NULL, eps = 2^-52, verbose = FALSE) {
  call <- match.call()
  x <- check_design(x)
  y <- check_response(y, nrow(x))
  normalize <- check_flag(normalize, "normalize")
  set <- core_settings(nrow(x), ncol(x), max_steps, eps, verbose)
  nz <- normalization(x, normalize)
  res <- if (set$max_steps == 0L) empty_path_result(y) else
    .Call("lars", nz$xfit, y, nrow(x), ncol(nz$xfit), set$max_steps, set$eps, set$verbose, PACKAGE = "tolvar")
  new_path(res, x, y, nz$xfit, nz$keep, nz$scales, call = call, class = "lasso_path", normalize = normalize)
}
