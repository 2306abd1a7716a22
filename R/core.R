# The three calls into the compiled core used by the user functions: the
# path, the cross-validation with given folds, and the fit of one fold. Each
# goes through one function here, with every option filled in.

# Options of a core run, checked, with the R functions' defaults.
#
# The default step bound lets every ordinary path end by itself: a lasso path
# visits at most min(n - 1, p) variables at once, and eight times that many
# transitions leaves room for the variables that leave and come back.
core_options <- function(n, p, max_steps = NULL, eps = 2^-52, verbose = FALSE, fused = FALSE,
                         normalize = TRUE, threads = 1L, lambda2 = 0) {
  list(max_steps = if (is.null(max_steps)) default_max_steps(n, p) else check_count(max_steps, "max_steps"),
       eps = check_eps(eps),
       verbose = check_flag(verbose, "verbose"),
       fused = check_flag(fused, "fused"),
       normalize = check_flag(normalize, "normalize"),
       threads = check_count(threads, "threads", lower = 1),
       lambda2 = check_lambda2(lambda2, fused))
}

default_max_steps <- function(n, p) as.integer(8 * max(min(n - 1, p), 1))

core_path <- function(x, y, options) {
  res <- .Call("pathFit", x, y, options, PACKAGE = "tolvar")
  if (length(res$constant) == ncol(x)) stop_arg("`x` has only constant columns: there is nothing to fit")
  if (length(res$constant) && options$normalize && !options$fused)
    message("normalize: leaving out the constant column(s) ",
            paste(design_names(x)[res$constant], collapse = ", "))
  res
}

# The core's own cross-validation: foldErrors, a length(fractions) x K matrix
# of fold errors, one column per fold; with `keep = TRUE` among the options
# also predictions, the n x length(fractions) held-out predictions, and the
# folds.
core_cv <- function(x, y, folds, fractions, options) {
  .Call("cvFit", x, y, folds, fractions, options, PACKAGE = "tolvar")
}

# Mean squared test error of fold `fold` at every fraction, the path being
# fitted on the other folds (with `keep = TRUE` among the options, a list of
# these errors and of the predictions of the fold's rows). This is the task a
# worker runs when the folds are spread over R sessions.
core_fold <- function(x, y, folds, fold, fractions, options) {
  .Call("foldFit", x, y, folds, as.integer(fold), fractions, options, PACKAGE = "tolvar")
}
