# The lasso path and the object it returns.

# Internal: the path object shared by lasso_path() and fused_lasso_path(),
# from the core's path, built without touching the design again: the sparse
# coefficients come straight from the path's lists, the residual sums of
# squares and the penalty levels from the core.
#
# `x` and `y` are kept by reference (no copy) for fitted() and residuals().
new_path <- function(x, y, names, options, call, named = !is.null(colnames(x))) {
  # the core's result has no other reference than `res`: its lists can be
  # dropped as soon as they are read
  res <- core_path(x, y, options)
  p <- length(names)
  S <- res$step
  fused <- options$fused
  cols <- as.character(0:S)
  # The coefficients in compressed-column order (rows within each step
  # sorted), without the exact zeros; divided by the column scales they are
  # the coefficients of the columns of x. Each array is replaced as soon as
  # it is read, so that few copies of the path live at once.
  counts <- lengths(res$varIdx)
  ri <- unlist(res$varIdx, use.names = FALSE)
  res$varIdx <- NULL
  rx <- unlist(res$varCoeff, use.names = FALSE)
  res$varCoeff <- NULL
  rj <- rep.int(seq_along(counts), counts)
  lambda2 <- options$lambda2
  relaxed <- if (lambda2 == 0) relaxed_path(res, ri, rj, names, fused, mean(y))
  res$lsCoeff <- res$lsDropCoeff <- NULL
  if (!fused) rx <- rx / res$scales[ri]
  nz <- rx != 0
  if (!all(nz)) {
    ri <- ri[nz]
    rx <- rx[nz]
    rj <- rj[nz]
  }
  rm(nz)
  # within a step the core lists the active variables in their order of entry
  o <- order(rj, ri, method = "radix")
  ri <- ri[o] - 1L
  rx <- rx[o]
  rm(o)
  pcol <- c(0L, cumsum(tabulate(rj, S + 1L)))
  rm(rj)
  fitted_coef <- methods::new("dgCMatrix", i = ri, p = pcol, x = rx, Dim = c(p, S + 1L),
                              Dimnames = list(names, cols))
  rm(ri, rx)
  theta <- NULL
  if (fused) {
    # beta_j = theta_1 + ... + theta_j
    theta <- fitted_coef
    B <- as.matrix(theta)
    if (p > 1L) for (j in 2:p) B[j, ] <- B[j - 1L, ] + B[j, ]
    beta <- Matrix::drop0(Matrix::Matrix(B, sparse = TRUE))
    rm(B)
    df <- as.numeric(diff(theta@p))
  } else {
    beta <- fitted_coef
    df <- as.numeric(diff(pcol))
  }
  rm(fitted_coef)
  # the intercept of each step: mean(y) - sum_j means_j beta_j
  a0_shift <- as.numeric(Matrix::crossprod(beta, res$means))
  ybar <- mean(y)
  obj <- list(
    beta = beta,
    a0 = setNames(ybar - a0_shift, cols),
    norm = res$norm,
    fraction = if (res$norm[S + 1L] > 0) res$norm / res$norm[S + 1L] else rep(0, S + 1L),
    lambda = res$lambda,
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
    named = named,
    n = nrow(x),
    p = p,
    normalize = options$normalize && !fused,
    max_steps = options$max_steps,
    eps = options$eps,
    x = x,
    y = y,
    call = call
  )
  obj$relaxed <- relaxed
  obj$lambda2 <- lambda2
  # the elastic net's degrees of freedom: the trace of the hat matrix of its
  # estimate, (1 + lambda2) times the ridge hat matrix of the active columns
  if (lambda2 > 0) obj$df_enet <- setNames((1 + lambda2) * c(0, res$hatTrace), cols)
  if (fused) obj$theta <- theta
  class(obj) <- if (fused) c("fused_lasso_path", "lasso_path") else "lasso_path"
  if (identical(res$stop, "step bound"))
    warning("the path was cut after ", S, " steps by `max_steps` = ", options$max_steps,
            " before it ended; give a larger `max_steps` to reach its end", call. = FALSE)
  obj
}

# The full lasso path by least angle regression
#
# See the help page `?lasso_path`.
lasso_path <- function(x, ...) UseMethod("lasso_path")

lasso_path.default <- function(x, y, normalize = TRUE, max_steps = NULL, eps = 2^-52, verbose = FALSE,
                               threads = getOption("tolvar.threads", 1L), lambda2 = 0, ...) {
  call <- match.call()
  no_extra_args(...)
  call[[1L]] <- as.name("lasso_path")
  fit_path(x, y, normalize = normalize, max_steps = max_steps, eps = eps, verbose = verbose,
           threads = threads, fused = FALSE, call = call, lambda2 = lambda2)
}

fit_path <- function(x, y, normalize, max_steps, eps, verbose, threads, fused, call, lambda2 = 0) {
  named <- !is.null(colnames(x))
  x <- check_design(x)
  y <- check_response(y, nrow(x))
  options <- core_options(nrow(x), ncol(x), max_steps, eps, verbose, fused = fused, normalize = normalize,
                          threads = threads, lambda2 = lambda2)
  new_path(x, y, design_names(x), options, call, named)
}

no_extra_args <- function(...) {
  extra <- list(...)
  if (length(extra)) {
    nm <- names(extra)
    nm <- if (is.null(nm) || !nzchar(nm[1])) "an unnamed argument" else paste0("`", nm[1], "`")
    stop_arg("unused argument: ", nm)
  }
}
