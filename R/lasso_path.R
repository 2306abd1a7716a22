# The lasso path and the object it returns.

# Internal: the path object shared by lasso_path() and fused_lasso_path(),
# built from a core result without touching the design again: the sparse
# coefficients come straight from the path's lists, the residual sums of
# squares and the penalty levels from the core.
#
# `x` and `y` are kept by reference (no copy) for fitted() and residuals().
new_path <- function(res, x, y, names, options, call) {
  p <- length(names)
  S <- res$step
  fused <- options$fused
  cols <- as.character(0:S)
  cc <- path_columns(res, scale = !fused)
  fitted_coef <- methods::new("dgCMatrix", i = cc$i - 1L, p = cc$p, x = cc$x, Dim = c(p, S + 1L),
                              Dimnames = list(names, cols))
  theta <- NULL
  if (fused) {
    # beta_j = theta_1 + ... + theta_j
    theta <- fitted_coef
    B <- as.matrix(theta)
    if (p > 1L) for (j in 2:p) B[j, ] <- B[j - 1L, ] + B[j, ]
    beta <- Matrix::drop0(Matrix::Matrix(B, sparse = TRUE))
    df <- as.numeric(diff(theta@p))
    a0_shift <- as.numeric(Matrix::crossprod(beta, res$means))
  } else {
    beta <- fitted_coef
    df <- as.numeric(diff(cc$p))
    # the intercept of each step: mean(y) - sum_j means_j beta_j, column by column
    a0_shift <- numeric(S + 1L)
    if (length(cc$x)) {
      sums <- rowsum(cc$x * res$means[cc$i], cc$j, reorder = FALSE)
      a0_shift[as.integer(rownames(sums))] <- sums[, 1L]
    }
  }
  ybar <- mean(y)
  obj <- list(
    beta = beta,
    a0 = setNames(ybar - a0_shift, cols),
    norm = res$lambda,
    fraction = if (res$lambda[S + 1L] > 0) res$lambda / res$lambda[S + 1L] else rep(0, S + 1L),
    lambda = res$penalty,
    rss = res$rss,
    df = setNames(df, cols),
    added = res$evoAddIdx,
    dropped = res$evoDropIdx,
    steps = S,
    stop = res$stop,
    mu = res$mu,
    means = res$means,
    scales = res$scales,
    ignored = res$ignored,
    constant = res$constant,
    names = names,
    named = !is.null(colnames(x)),
    n = nrow(x),
    p = p,
    normalize = options$normalize && !fused,
    max_steps = options$max_steps,
    eps = options$eps,
    x = x,
    y = y,
    call = call
  )
  if (fused) obj$theta <- theta
  class(obj) <- if (fused) c("fused_lasso_path", "lasso_path") else "lasso_path"
  if (identical(res$stop, "step bound"))
    warning("the path was cut after ", S, " steps by `max_steps` = ", options$max_steps,
            " before it ended; give a larger `max_steps` to reach its end", call. = FALSE)
  obj
}

# The coefficients of a core result in compressed-column order: row numbers
# (from 1), step numbers, values and column pointers, without the exact zeros.
# With `scale`, the fitted coefficients are divided by the column scales,
# which gives the coefficients of the columns of x.
path_columns <- function(res, scale) {
  counts <- lengths(res$varIdx)
  i <- unlist(res$varIdx, use.names = FALSE)
  x <- unlist(res$varCoeff, use.names = FALSE)
  j <- rep.int(seq_along(counts), counts)
  if (scale) x <- x / res$scales[i]
  nz <- x != 0
  if (!all(nz)) {
    i <- i[nz]
    x <- x[nz]
    j <- j[nz]
  }
  # within a step the core lists the active variables in their order of entry
  o <- order(j, i, method = "radix")
  list(i = i[o], j = j[o], x = x[o], p = c(0L, cumsum(tabulate(j, length(counts)))))
}

# The full lasso path by least angle regression
#
# See the help page `?lasso_path`.
lasso_path <- function(x, ...) UseMethod("lasso_path")

lasso_path.default <- function(x, y, normalize = TRUE, max_steps = NULL, eps = 2^-52, verbose = FALSE,
                               threads = getOption("tolvar.threads", 1L), ...) {
  call <- match.call()
  no_extra_args(...)
  call[[1L]] <- as.name("lasso_path")
  fit_path(x, y, normalize = normalize, max_steps = max_steps, eps = eps, verbose = verbose,
           threads = threads, fused = FALSE, call = call)
}

fit_path <- function(x, y, normalize, max_steps, eps, verbose, threads, fused, call) {
  x <- check_design(x)
  y <- check_response(y, nrow(x))
  options <- core_options(nrow(x), ncol(x), max_steps, eps, verbose, fused = fused, normalize = normalize,
                          threads = threads)
  res <- core_path(x, y, options)
  new_path(res, x, y, design_names(x), options, call)
}

no_extra_args <- function(...) {
  extra <- list(...)
  if (length(extra)) {
    nm <- names(extra)
    nm <- if (is.null(nm) || !nzchar(nm[1])) "an unnamed argument" else paste0("`", nm[1], "`")
    stop_arg("unused argument: ", nm)
  }
}
