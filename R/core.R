# The three calls into the compiled core used by the user functions: the
# path, the cross-validation with given folds, and the fit of one fold. Each
# goes through one function here, with every option filled in.

# Options of a core run, checked, with the R functions' defaults.
#
# The default step bound lets every ordinary path end by itself: a lasso path
# visits at most min(n - 1, p) variables at once, and eight times that many
# transitions leaves room for the variables that leave and come back.
core_options <- function(n, p, max_steps = NULL, eps = 2^-52, verbose = FALSE, fused = FALSE,
                         normalize = TRUE, threads = 1L, lambda2 = 0, model = check_model(list(), NULL, fused)) {
  lambda2 <- check_lambda2(lambda2, fused)
  # the elastic net is a lasso path (of the augmented design): least angle
  # regression and forward stagewise have no ridge term
  if (lambda2 > 0 && model$type != "lasso")
    stop_arg("`lambda2` (the elastic net) needs `type = \"lasso\"`, not `type = \"", model$type, "\"`")
  c(list(max_steps = if (is.null(max_steps)) default_max_steps(n, p) else check_count(max_steps, "max_steps"),
         eps = check_eps(eps),
         verbose = check_flag(verbose, "verbose"),
         fused = check_flag(fused, "fused"),
         normalize = check_flag(normalize, "normalize"),
         threads = check_count(threads, "threads", lower = 1),
         lambda2 = lambda2),
    model)
}

# The model's arguments of lasso_path() and the functions built on it,
# checked against the design x (n x p; NULL to take the defaults): the path
# `type`, non-negative coefficients, observation weights, penalty factors,
# the intercept, and the early stops dfmax and lambda_stop. Every element is
# there (NULL where not given), so that the core sees one complete list.
check_model <- function(model, x, fused) {
  type <- model$type
  type <- if (is.null(type)) "lasso" else match.arg(type, c("lasso", "lar", "stagewise"))
  positive <- if (is.null(model$positive)) FALSE else check_flag(model$positive, "positive")
  intercept <- if (is.null(model$intercept)) TRUE else check_flag(model$intercept, "intercept")
  if (positive && type != "lasso")
    stop_arg("`positive = TRUE` needs `type = \"lasso\"`: non-negative coefficients need the lasso's drops ",
             "(a coefficient that reaches 0 must leave the model), which ", if (type == "lar") "least angle regression" else
             "forward stagewise", " does not make")
  if (fused && type == "lar")
    stop_arg("`type = \"lar\"` is not offered for the fused lasso: its path of increments needs the lasso's drops; ",
             "use `type = \"lasso\"` (or \"stagewise\")")
  weights <- model$weights
  if (!is.null(weights)) {
    if (!is.numeric(weights) || anyNA(weights) || any(!is.finite(weights)) || any(weights < 0))
      stop_arg("`weights` must be finite non-negative numbers")
    if (!is.null(x) && length(weights) != nrow(x))
      stop_arg("`weights` must have one value per observation (", nrow(x), "), not ", length(weights))
    if (!any(weights > 0)) stop_arg("`weights` must not all be 0")
    weights <- as.double(weights)
  }
  pf <- model$penalty_factor
  if (!is.null(pf)) {
    if (fused) stop_arg("`penalty_factor` is not offered for the fused lasso")
    if (!is.numeric(pf) || anyNA(pf) || any(pf < 0))
      stop_arg("`penalty_factor` must be non-negative numbers (0: unpenalized, Inf: excluded)")
    if (!is.null(x)) {
      if (!is.null(names(pf)) && !is.null(colnames(x)) && all(names(pf) %in% colnames(x))) {
        # named factors: 1 for the columns not named
        full <- setNames(rep(1, ncol(x)), colnames(x))
        full[names(pf)] <- pf
        pf <- full
      }
      if (length(pf) != ncol(x))
        stop_arg("`penalty_factor` must have one value per column of `x` (", ncol(x), "), not ", length(pf))
    }
    if (positive && any(pf == 0))
      stop_arg("`positive = TRUE` cannot be combined with unpenalized variables (`penalty_factor` = 0): ",
               "their least-squares coefficients are not constrained")
    pf <- unname(as.double(pf))
  }
  dfmax <- if (is.null(model$dfmax)) NULL else check_count(model$dfmax, "dfmax")
  lambda_stop <- model$lambda_stop
  if (!is.null(lambda_stop) && (!is.numeric(lambda_stop) || length(lambda_stop) != 1L || !is.finite(lambda_stop) ||
                                lambda_stop < 0))
    stop_arg("`lambda_stop` must be a single finite number of at least 0")
  list(type = type, positive = positive, intercept = intercept, weights = weights, penalty_factor = pf,
       dfmax = dfmax, lambda_stop = if (is.null(lambda_stop)) NULL else as.double(lambda_stop))
}

default_max_steps <- function(n, p) as.integer(8 * max(min(n - 1, p), 1))

# The path object reads the models of the steps; the coefficient list of
# every step (thousands of small R vectors on a long path) only for the
# increments of a fused fit.
core_path <- function(x, y, options, res = NULL) {
  if (is.null(res)) {
    options$step_lists <- options$fused
    res <- .Call("pathFit", x, y, options, PACKAGE = "tolvar")
  }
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
