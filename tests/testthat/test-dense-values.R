# The values of a dense x that is not tall are checked by the core as it
# copies them (the plain problem) or by a scan of its own (weights, no
# intercept, penalty factors, the fused lasso): either way the messages are
# those of the R function's check, NA (or NaN) before Inf wherever they are,
# and x's before any other argument's.

test_that("a value of a wide or square dense x that is not finite stops the fit with the message of a scan", {
  set.seed(43)
  na <- "^`x` has missing values \\(NA or NaN\\)$"
  inf <- "^`x` has infinite values$"
  shapes <- list(c(n = 12, p = 40), c(n = 15, p = 14), c(n = 9, p = 300))
  models <- list(list(), list(normalize = FALSE), list(threads = 3L), list(normalize = FALSE, threads = 2L),
                 list(weights = "w"), list(intercept = FALSE), list(penalty_factor = "f"), list(type = "lar"),
                 list(lambda2 = 0.5), list(fused = TRUE))
  for (shape in shapes) {
    n <- shape[["n"]]; p <- shape[["p"]]
    x0 <- matrix(rnorm(n * p), n)
    y <- rnorm(n)
    # first and last entries of the first and last columns, and pairs
    at <- function(i, j) cbind(i, j)
    cases <- list(
      list(where = at(1, 1), v = NA, msg = na), list(where = at(n, p), v = NaN, msg = na),
      list(where = at(1, p), v = Inf, msg = inf), list(where = at(n, 1), v = -Inf, msg = inf),
      list(where = at(c(1, n), c(1, p)), v = c(Inf, NaN), msg = na),
      list(where = at(c(1, n), c(1, p)), v = c(NA, -Inf), msg = na),
      list(where = at(c(2, 3), c(2, 2)), v = c(Inf, -Inf), msg = inf))
    for (case in cases) for (model in models) {
      x <- x0
      x[case$where] <- case$v
      args <- model
      if (identical(args$weights, "w")) args$weights <- c(0, rep(1, n - 1))
      if (identical(args$penalty_factor, "f")) args$penalty_factor <- c(0, rep(1, p - 1))
      fit_fun <- if (isTRUE(args$fused)) fused_lasso_path else lasso_path
      args$fused <- NULL
      fit <- NULL
      expect_error(fit <- do.call(fit_fun, c(list(x, y), args)), case$msg, info = paste(n, p, deparse(model)))
      expect_null(fit)
    }
    # another bad argument as well: x's message first
    x <- x0
    x[n, p] <- NA
    expect_error(lasso_path(x, y, eps = -1), na)
    expect_error(lasso_path(x, y[-1]), na)
    x[n, p] <- Inf
    expect_error(lasso_path(x, y, max_steps = -1), inf)
  }
})

test_that("finite values whose sums or squares overflow are no error of a wide x", {
  set.seed(44)
  n <- 10; p <- 30
  x <- matrix(rnorm(n * p), n)
  y <- drop(x[, 1:2] %*% c(1, -1)) + 0.1 * rnorm(n)
  x[, 3] <- 1.5e308                   # a constant column whose sum overflows unscaled
  x[, 4] <- c(-1.7e308, 1.7e308)      # huge values whose plain sum overflows midway
  for (threads in c(1L, 3L)) for (normalize in c(TRUE, FALSE)) {
    fit <- suppressWarnings(suppressMessages(lasso_path(x, y, normalize = normalize, threads = threads)))
    expect_s3_class(fit, "lasso_path")
    expect_gt(fit$steps, 0)
    if (normalize) expect_true(3L %in% fit$constant)
  }
})
