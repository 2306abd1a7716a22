# Tall designs: a fit whose rows far outnumber its columns runs in memory of
# the order of the data (an explicit n x n factor of 10^5 rows would need
# 80 GB). Checked in a child R process, from the peak resident memory the
# kernel reports for it (VmHWM of /proc/self/status) before and after the fit,
# with the BLAS's own threads off, so that no thread count of the machine
# enters the figure.

# Runs `code` (R source text) in a fresh Rscript with this session's library
# paths; returns the value the child saved with saveRDS() to the file named by
# the variable `out`, or the child's output when it failed.
run_child <- function(code, timeout = 600) {
  script <- tempfile(fileext = ".R")
  out <- tempfile(fileext = ".rds")
  log <- tempfile(fileext = ".log")
  on.exit(unlink(c(script, out, log)), add = TRUE)
  writeLines(c(sprintf("out <- %s", deparse(out)), code), script)
  rscript <- file.path(R.home("bin"), "Rscript")
  libs <- paste(.libPaths(), collapse = .Platform$path.sep)
  status <- system2(rscript, c("--vanilla", shQuote(script)), stdout = log, stderr = log, timeout = timeout,
                    env = c(paste0("R_LIBS=", shQuote(libs)), "OPENBLAS_NUM_THREADS=1", "OMP_NUM_THREADS=1"))
  if (!identical(as.integer(status), 0L) || !file.exists(out))
    return(paste(c(sprintf("child exited with status %s", status), readLines(log)), collapse = "\n"))
  readRDS(out)
}

test_that("a 100000 x 50 fit needs a few copies of its data and ends at least squares", {
  skip_on_cran()
  skip_if_not(file.exists("/proc/self/status"), "the peak resident memory is read from /proc")
  res <- run_child(c(
    "status_mb <- function(field) {",
    "  s <- grep(paste0('^', field, ':'), readLines('/proc/self/status'), value = TRUE)",
    "  as.numeric(gsub('[^0-9]', '', s)) / 1024",
    "}",
    "suppressMessages(library(tolvar))",
    "set.seed(42)",
    "n <- 100000L; p <- 50L",
    "x <- matrix(rnorm(n * p), n, p)",
    "y <- drop(x %*% seq(-1, 1, length.out = p)) + 5 + rnorm(n)",
    "invisible(gc())",
    "before <- status_mb('VmRSS')",
    "fit <- lasso_path(x, y, normalize = FALSE)",
    "after <- status_mb('VmHWM')",
    "ls <- lm(y ~ x)",
    "S <- fit$steps",
    "saveRDS(list(beta = as.numeric(fit$beta[, S + 1L]), a0 = unname(fit$a0[S + 1L]),",
    "             rss = fit$rss[S + 1L], ls_beta = unname(coef(ls)[-1]),",
    "             ls_a0 = unname(coef(ls)[1]), ls_rss = sum(residuals(ls)^2),",
    "             rss_path = fit$rss, df = unname(fit$df[S + 1L]),",
    "             data_mb = as.numeric(object.size(x)) / 2^20, before = before, after = after), out)"
  ))
  if (is.character(res)) stop(res, call. = FALSE)
  # The peak resident memory since the start of the session, above what it
  # held before the fit: at most the fit's own peak (the R function's copies,
  # the core's centred copy, the work space of the factorization), a few
  # times the data, far from the n x n of an explicit Q.
  expect_lt(res$after - res$before, 10 * res$data_mb)
  expect_equal(res$df, 50)
  expect_lt(max(abs(res$beta - res$ls_beta)), 1e-9 * max(abs(res$ls_beta)))
  expect_lt(abs(res$a0 - res$ls_a0), 1e-9 * max(abs(res$ls_a0), 1))
  expect_lt(abs(res$rss - res$ls_rss), 1e-9 * res$ls_rss)
  # The RSS along the path (compressed residual plus the part of y outside
  # the columns) falls from the null model's to the least-squares one.
  expect_true(all(diff(res$rss_path) <= 1e-8 * res$rss_path[1]))
})

test_that("the cross-validation of tall rows has the path of the fit, taken from its folds' summaries", {
  set.seed(5)
  n <- 3000; p <- 8
  x <- matrix(rnorm(n * p, mean = 4), n, p, dimnames = list(NULL, paste0("v", 1:p)))
  x[, 5] <- 2
  y <- drop(x[, 1:4] %*% c(3, -2, 1, 0.5)) + rnorm(n)
  folds <- rep_len(1:5, n)
  grid <- c(0.2, 0.5, 1)
  for (normalize in c(TRUE, FALSE)) {
    fit <- suppressMessages(lasso_path(x, y, normalize = normalize))
    if (normalize) {
      expect_message(cv <- cv_lasso_path(x, y, folds = folds, fractions = grid, normalize = normalize),
                     "constant column\\(s\\) v5")
    } else {
      cv <- cv_lasso_path(x, y, folds = folds, fractions = grid, normalize = normalize)
    }
    # the folds' errors as each fold's own fit gives them
    apart <- suppressMessages(cv_lasso_path(x, y, folds = folds, fractions = grid, normalize = normalize,
                                            parallel = TRUE))
    expect_equal(cv$cv, apart$cv, tolerance = 1e-10)
    expect_identical(cv$fit$steps, fit$steps)
    expect_identical(cv$fit$names, fit$names)
    for (part in c("a0", "rss", "lambda", "norm", "means", "scales"))
      expect_equal(cv$fit[[part]], fit[[part]], tolerance = 1e-10, info = part)
    expect_lt(max(abs(as.matrix(cv$fit$beta - fit$beta))), 1e-10 * max(abs(as.matrix(fit$beta))))
    expect_equal(fitted(cv$fit, s = 0.5), fitted(fit, s = 0.5), tolerance = 1e-10)
  }
  # a penalty grid given: the same; the default one is read from the path first
  lam <- fit$lambda[c(2, 5)]
  by_lambda <- cv_lasso_path(x, y, folds = folds, mode = "lambda", lambda = lam, normalize = FALSE)
  expect_equal(by_lambda$fit$lambda, fit$lambda, tolerance = 1e-10)
  default <- cv_lasso_path(x, y, folds = folds, mode = "lambda", normalize = FALSE)
  expect_equal(default$fit$lambda, fit$lambda, tolerance = 1e-10)
  apart <- cv_lasso_path(x, y, folds = folds, mode = "lambda", normalize = FALSE, parallel = TRUE)
  expect_equal(default$lambda, apart$lambda, tolerance = 1e-10)
  expect_equal(default$cv, apart$cv, tolerance = 1e-10)
  expect_equal(default$fold_errors, apart$fold_errors, tolerance = 1e-10)
  expect_equal(by_lambda$cv, cv_lasso_path(x, y, folds = folds, mode = "lambda", lambda = lam, normalize = FALSE,
                                           parallel = TRUE)$cv, tolerance = 1e-10)
})

test_that("near-collinear tall rows cross-validate by their folds' factors as fold by fold", {
  set.seed(7)
  n <- 20000; p <- 6
  x <- sweep(matrix(rnorm(n * p), n), 2, exp(rnorm(p)), "*")
  x[, 2] <- x[, 1] + 1e-7 * rnorm(n)
  y <- drop(x[, c(1, 3, 5)] %*% c(1, -2, 0.5)) + rnorm(n)
  folds <- rep_len(1:5, n)
  # the Gram route refuses these rows: the folds' summaries are factors
  expect_identical(tolvar:::tall_folds(x, y, folds, tolvar:::core_options(n, p, normalize = FALSE))$route, "qr")
  for (mode in c("lambda", "fraction")) {
    cv <- cv_lasso_path(x, y, folds = folds, mode = mode, normalize = FALSE)
    apart <- cv_lasso_path(x, y, folds = folds, mode = mode, normalize = FALSE, parallel = TRUE)
    expect_equal(cv$cv, apart$cv, tolerance = 1e-8, info = mode)
    # The near copy makes the path itself sensitive to rounding (κ² times
    # it): the path is judged by the lasso conditions, and ends at the fit
    # of the rows in memory.
    expect_lt(kkt_violation(x, y, as.matrix(cv$fit$beta)), 1e-9)
    S <- cv$fit$steps
    expect_equal(cv$fit$rss[S + 1L], apart$fit$rss[apart$fit$steps + 1L], tolerance = 1e-10, info = mode)
  }
})
