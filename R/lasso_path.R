# The lasso path and the object it returns.

# Internal: the path object shared by lasso_path() and fused_lasso_path(),
# from the core's path, built without touching the design again: the sparse
# coefficients come straight from the path's lists, the residual sums of
# squares and the penalty levels from the core.
#
# `x` and `y` are kept by reference (no copy) for fitted() and residuals().
new_path <- function(x, y, names, options, call, named = !is.null(colnames(x)), res = NULL) {
  # the core's result has no other reference than `res`: its lists can be
  # dropped as soon as they are read (`res`: the core's path of these rows
  # made otherwise, by a cross-validation from its folds)
  path_object(core_path(x, y, options, res), names, options, call, named, n = nrow(x), ybar = mean(y), x = x,
              y = y)
}

# The path object from the core's result `res` on n rows whose response has
# the mean `ybar`; `x` and `y` are NULL for a path of rows not at hand (row
# blocks), which then has no fitted values of its own.
path_object <- function(res, names, options, call, named, n, ybar, x = NULL, y = NULL) {
  p <- length(names)
  S <- res$step
  fused <- options$fused
  cols <- as.character(0:S)
  # The model of every step in the data's units, from the core: the
  # coefficients of the columns of x (exact zeros left out; unpenalized
  # variables included; a fused fit's cumulative sums) and the intercepts.
  m <- res$model
  res$model <- NULL
  beta <- csc_matrix(i = m$i, p = m$p, x = m$x, Dim = c(p, S + 1L), Dimnames = list(names, cols))
  a0 <- m$a0
  m <- NULL
  lambda2 <- options$lambda2
  relaxed <- relaxed_path(res, names)
  res$relaxed <- NULL
  theta <- NULL
  if (fused) {
    # the increments theta, as the core fits them, from the path's lists:
    # within a step the core lists the active variables in their order of
    # entry
    counts <- lengths(res$varIdx)
    ri <- unlist(res$varIdx, use.names = FALSE)
    rx <- unlist(res$varCoeff, use.names = FALSE)
    rj <- rep.int(seq_along(counts), counts)
    nz <- rx != 0
    ri <- ri[nz]; rx <- rx[nz]; rj <- rj[nz]
    o <- order(rj, ri, method = "radix")
    theta <- csc_matrix(i = ri[o] - 1L, p = c(0L, cumsum(tabulate(rj, S + 1L))), x = rx[o],
                        Dim = c(p, S + 1L), Dimnames = list(names, cols))
    df <- column_counts(theta)
  } else {
    df <- column_counts(beta)
  }
  res$varIdx <- NULL
  res$varCoeff <- NULL
  obj <- list(
    beta = beta,
    a0 = setNames(a0, cols),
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
    factors = if (length(res$factors)) res$factors else NULL,
    ignored = res$ignored,
    constant = res$constant,
    unpenalized = res$unpenalized,
    excluded = res$excluded,
    names = names,
    named = named,
    n = n,
    p = p,
    type = options$type,
    positive = options$positive,
    intercept = options$intercept,
    weights = options$weights,
    normalize = options$normalize && !fused,
    max_steps = options$max_steps,
    dfmax = options$dfmax,
    lambda_stop = options$lambda_stop,
    eps = options$eps,
    x = x,
    y = y,
    call = call
  )
  obj$relaxed <- relaxed
  obj$lambda2 <- lambda2
  # the elastic net's degrees of freedom: the trace of the hat matrix of its
  # estimate (from the core: (1 + lambda2) times the ridge hat matrix of the
  # active columns without penalty factors), and one per unpenalized
  # variable in the model
  if (lambda2 > 0) {
    free <- if (length(res$unpenalized)) colSums(as.matrix(beta[res$unpenalized, , drop = FALSE]) != 0) else 0
    obj$df_enet <- setNames(c(0, res$hatTrace) + free, cols)
  }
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
                               threads = getOption("tolvar.threads", 1L), type = c("lasso", "lar", "stagewise"),
                               positive = FALSE, weights = NULL, penalty_factor = NULL, intercept = TRUE,
                               dfmax = NULL, lambda_stop = NULL, lambda2 = 0, ...) {
  call <- match.call()
  no_extra_args(...)
  call[[1L]] <- as.name("lasso_path")
  fit_path(x, y, normalize = normalize, max_steps = max_steps, eps = eps, verbose = verbose,
           threads = threads, fused = FALSE, call = call, lambda2 = lambda2,
           model = list(type = type, positive = positive, weights = weights, penalty_factor = penalty_factor,
                        intercept = intercept, dfmax = dfmax, lambda_stop = lambda_stop))
}

fit_path <- function(x, y, normalize, max_steps, eps, verbose, threads, fused, call, model = list(),
                     lambda2 = 0) {
  named <- !is.null(colnames(x))
  # The values of a dense double matrix are checked by the core: tall rows
  # (not fused) in the pass that reduces them, the other rows of the plain
  # problem in the one that copies them, each failing on a value that is
  # not finite, and the rest by a scan (with weights, the rows of weight 0,
  # which the reduction does not read, are scanned alone).
  deferred <- is.matrix(x) && is.double(x)
  x <- check_design(x, values = !deferred)
  options <- x_first(deferred, x, {
    y <- check_response(y, nrow(x))
    core_options(nrow(x), ncol(x), max_steps, eps, verbose, fused = fused, normalize = normalize,
                 threads = threads, lambda2 = lambda2, model = check_model(model, x, fused))
  })
  # check_design() has read every value of x (or left them to the core):
  # the core does not again
  options$x_checked <- TRUE
  options$x_values_in_core <- deferred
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
