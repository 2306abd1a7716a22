# tidy() and glance() for the generics of the generics package (used by
# broom): the methods are registered when that package is loaded, and return
# plain data frames.

# One row per step and term: the intercept at every step, the variables
# where their coefficient is nonzero (every variable with return_zeros).
tidy.lasso_path <- function(x, return_zeros = FALSE, ...) {
  no_extra_args(...)
  return_zeros <- check_flag(return_zeros, "return_zeros")
  B <- x$beta
  S <- x$steps
  p <- x$p
  if (return_zeros) {
    rows <- rep(seq_len(p), S + 1L)
    cols <- rep(seq_len(S + 1L), each = p)
    est <- as.numeric(as.matrix(B))
  } else {
    rows <- B@i + 1L
    cols <- rep.int(seq_len(S + 1L), diff(B@p))
    est <- B@x
  }
  # the intercept first within each step
  cols <- c(seq_len(S + 1L), cols)
  o <- order(cols, method = "radix")
  term <- c(rep("(Intercept)", S + 1L), x$names[rows])[o]
  est <- c(unname(x$a0), est)[o]
  cols <- cols[o]
  data.frame(step = cols - 1L, term = term, estimate = est, lambda = x$lambda[cols], fraction = x$fraction[cols],
             stringsAsFactors = FALSE)
}

glance.lasso_path <- function(x, ...) {
  no_extra_args(...)
  last <- x$steps + 1L
  data.frame(nobs = x$n, nvars = x$p, steps = x$steps, df = unname(x$df[last]), lambda = x$lambda[last],
             norm = x$norm[last], rss = x$rss[last], null_rss = x$rss[1L],
             stop = if (is.null(x$stop)) NA_character_ else x$stop, normalize = isTRUE(x$normalize),
             stringsAsFactors = FALSE)
}

# One row per fraction: the cross-validated error, its standard error and
# the band of one standard error.
tidy.cv_lasso_path <- function(x, ...) {
  no_extra_args(...)
  data.frame(fraction = x$fractions, estimate = x$cv, std.error = x$cv_error, conf.low = x$cv - x$cv_error,
             conf.high = x$cv + x$cv_error, nzero = unname(nonzero_at(x$fit, x$fractions, "fraction")))
}

glance.cv_lasso_path <- function(x, ...) {
  no_extra_args(...)
  data.frame(fraction_min = x$fraction_min, fraction_1se = x$fraction_1se, nfolds = x$nfolds, nobs = x$fit$n)
}
