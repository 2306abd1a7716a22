# The three calls into the compiled core used by the user functions: the
# path, the cross-validation with given folds, and the fit of one fold. Each
# goes through one function here, with every option filled in.

# Options of a core run, checked, with the R functions' defaults.
#
# The default step bound lets every ordinary path end by itself: a lasso path
# visits at most min(n - 1, p) variables at once, and eight times that many
# transitions leaves room for the variables that leave and come back.
core_options <- function(n, p, max_steps = NULL, eps = 2^-52, verbose = FALSE, fused = FALSE,
                         normalize = TRUE, threads = 1L) {
  list(max_steps = if (is.null(max_steps)) default_max_steps(n, p) else check_count(max_steps, "max_steps"),
       eps = check_eps(eps),
       verbose = check_flag(verbose, "verbose"),
       fused = check_flag(fused, "fused"),
       normalize = check_flag(normalize, "normalize"),
       threads = check_count(threads, "threads", lower = 1))
}

default_max_steps <- function(n, p) as.integer(8 * max(min(n - 1, p), 1))

core_path <- function(x, y, options) {
  res <- if (has_entry("pathFit")) .Call("pathFit", x, y, options, PACKAGE = "tolvar")
         else path_fit_in_r(x, y, options)
  if (length(res$constant) == ncol(x)) stop_arg("`x` has only constant columns: there is nothing to fit")
  if (length(res$constant) && options$normalize && !options$fused)
    message("normalize: leaving out the constant column(s) ",
            paste(design_names(x)[res$constant], collapse = ", "))
  res
}

# A p x K matrix of fold errors, one column per fold, from the core's own
# cross-validation.
core_cv <- function(x, y, folds, fractions, options) {
  if (has_entry("cvFit")) return(.Call("cvFit", x, y, folds, fractions, options, PACKAGE = "tolvar")$foldErrors)
  vapply(seq_len(max(folds)), function(k) core_fold(x, y, folds, k, fractions, options),
         numeric(length(fractions)))
}

# Mean squared test error of fold `fold` at every fraction, the path being
# fitted on the other folds. This is the task a worker runs when the folds
# are spread over R sessions.
core_fold <- function(x, y, folds, fold, fractions, options) {
  if (has_entry("foldFit"))
    return(.Call("foldFit", x, y, folds, as.integer(fold), fractions, options, PACKAGE = "tolvar"))
  fold_fit_in_r(x, y, folds, fold, fractions, options)
}

has_entry <- function(name) is.loaded(name, PACKAGE = "tolvar")

# --- The same results computed in R from the `lars` and `fusion` entry
# points, for a library built without the newer entry points. Slower, and it
# copies the design; the results agree with the compiled ones.

path_fit_in_r <- function(x, y, options) {
  p <- ncol(x)
  n <- nrow(x)
  means <- colMeans(x)
  xc <- sweep(x, 2L, means)
  scales <- rep(1, p)
  keep <- seq_len(p)
  if (options$normalize && !options$fused) {
    norms <- sqrt(colSums(xc^2))
    constant <- norms <= 1e-10 * sqrt(colSums(x^2)) | norms == 0
    keep <- which(!constant)
    scales[!constant] <- norms[keep]
    scales[constant] <- 0
  }
  if (!length(keep)) stop_arg("`x` has only constant columns: there is nothing to fit")
  steps <- options$max_steps
  if (options$fused) {
    res <- .Call("fusion", x, y, n, p, steps, options$eps, options$verbose, PACKAGE = "tolvar")
    xfc <- xc
    if (p > 1L) for (j in (p - 1L):1L) xfc[, j] <- xfc[, j] + xfc[, j + 1L]
  } else {
    xfit <- sweep(x[, keep, drop = FALSE], 2L, scales[keep], "/")
    res <- .Call("lars", xfit, y, n, length(keep), steps, options$eps, options$verbose, PACKAGE = "tolvar")
    xfc <- sweep(xc[, keep, drop = FALSE], 2L, scales[keep], "/")
    res$varIdx <- lapply(res$varIdx, function(v) keep[v])
    map <- function(v) { v[v != 0L] <- keep[v[v != 0L]]; v }
    res$evoAddIdx <- map(res$evoAddIdx)
    res$evoDropIdx <- map(res$evoDropIdx)
    res$ignored <- keep[res$ignored]
    full <- matrix(0, n, p)
    full[, keep] <- xfc
    xfc <- full
  }
  yc <- y - mean(y)
  S <- res$step
  rss <- penalty <- numeric(S + 1L)
  for (k in seq_len(S + 1L)) {
    idx <- res$varIdx[[k]]
    r <- if (length(idx)) yc - xfc[, idx, drop = FALSE] %*% res$varCoeff[[k]] else yc
    rss[k] <- sum(r^2)
    cors <- abs(crossprod(xfc, r))
    penalty[k] <- if (length(idx)) max(cors[idx]) else max(cors)
  }
  res$rss <- rss
  res$penalty <- penalty
  res$scales <- scales
  res$constant <- setdiff(seq_len(p), keep)
  res$means <- means
  res$stop <- if (S >= steps) "step bound" else "least squares"
  res
}

fold_fit_in_r <- function(x, y, folds, fold, fractions, options) {
  test <- folds == fold
  opt <- options
  opt$verbose <- FALSE
  xt <- x[!test, , drop = FALSE]
  res <- path_fit_in_r(xt, y[!test], opt)
  if (options$normalize && !options$fused) {
    # the full data's scales, as the compiled fold solvers use
    full <- path_fit_in_r(x, y, utils::modifyList(opt, list(max_steps = 0L)))
    xs <- sweep(xt, 2L, ifelse(full$scales > 0, full$scales, 1), "/")
    xs[, full$scales == 0] <- 0
    res <- path_fit_in_r(xs, y[!test], utils::modifyList(opt, list(normalize = FALSE)))
    res$scales <- ifelse(full$scales > 0, full$scales, Inf)
  }
  S <- res$step
  p <- ncol(x)
  B <- matrix(0, p, S + 1L)
  for (k in seq_len(S + 1L)) if (length(res$varIdx[[k]])) B[res$varIdx[[k]], k] <- res$varCoeff[[k]]
  if (options$fused && p > 1L) for (j in 2:p) B[j, ] <- B[j - 1L, ] + B[j, ]
  norms <- res$lambda
  vapply(fractions, function(f) {
    target <- f * norms[S + 1L]
    b <- if (target <= 0 || S == 0L) B[, 1L] * 0 else {
      k <- which(norms >= target)[1]
      if (k == 1L) B[, 1L] else B[, k - 1L] + (target - norms[k - 1L]) / (norms[k] - norms[k - 1L]) *
        (B[, k] - B[, k - 1L])
    }
    b <- b / res$scales
    mu <- mean(y[!test]) - sum(colMeans(xt) * b)
    mean((y[test] - mu - x[test, , drop = FALSE] %*% b)^2)
  }, numeric(1))
}
