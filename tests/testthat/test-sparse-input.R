# A Matrix::dgCMatrix x gives the path of the same dense matrix.

sparse_fixture <- function(n = 40, p = 25, density = 0.15, seed = 1) {
  set.seed(seed)
  x <- as.matrix(Matrix::rsparsematrix(n, p, density = density, rand.x = function(k) rnorm(k, 2, 1)))
  x[, 3] <- 0                    # a column of zeros
  x[, 5] <- 1.5                  # a constant column
  y <- drop(x[, c(1, 2, 4)] %*% c(2, -1, 1.5)) + rnorm(n)
  list(x = x, sx = Matrix::Matrix(x, sparse = TRUE), y = y)
}

fit_options <- function(normalize, max_steps = 200L, fused = FALSE)
  list(max_steps = as.integer(max_steps), eps = .Machine$double.eps, verbose = FALSE, fused = fused,
       normalize = normalize, threads = 1L)

dense_coefficients <- function(res, p) {
  B <- matrix(0, p, res$step + 1L)
  for (k in seq_len(res$step)) B[res$varIdx[[k + 1L]], k + 1L] <- res$varCoeff[[k + 1L]]
  B
}

test_that("the path of sparse input equals the dense input's", {
  f <- sparse_fixture()
  expect_s4_class(f$sx, "dgCMatrix")
  for (normalize in c(FALSE, TRUE)) {
    d <- .Call("pathFit", f$x, f$y, fit_options(normalize), PACKAGE = "tolvar")
    s <- .Call("pathFit", f$sx, f$y, fit_options(normalize), PACKAGE = "tolvar")
    expect_identical(s$step, d$step)
    expect_identical(s$varIdx, d$varIdx)
    expect_identical(s$evoAddIdx, d$evoAddIdx)
    expect_identical(s$evoDropIdx, d$evoDropIdx)
    expect_identical(s$stop, d$stop)
    expect_identical(s$constant, d$constant)
    scale <- max(abs(unlist(d$varCoeff)))
    expect_lt(max(abs(dense_coefficients(s, 25) - dense_coefficients(d, 25))), 1e-10 * scale)
    expect_equal(s$norm, d$norm, tolerance = 1e-10)
    expect_equal(s$lambda, d$lambda, tolerance = 1e-10)
    expect_equal(s$rss, d$rss, tolerance = 1e-10)
    expect_equal(s$mu, d$mu, tolerance = 1e-12)
    expect_equal(s$means, d$means, tolerance = 1e-14)
    expect_equal(s$scales, d$scales, tolerance = 1e-12)
    # the constant column never enters; with normalize it (and the zero one) is left out
    expect_false(5L %in% unlist(s$varIdx))
    if (normalize) expect_identical(s$constant, c(3L, 5L))
  }
})

test_that("sparse input works for the fused lasso and cross-validation", {
  f <- sparse_fixture(n = 30, p = 12, density = 0.3, seed = 2)
  d <- .Call("pathFit", f$x, f$y, fit_options(FALSE, fused = TRUE), PACKAGE = "tolvar")
  s <- .Call("pathFit", f$sx, f$y, fit_options(FALSE, fused = TRUE), PACKAGE = "tolvar")
  expect_identical(s$varIdx, d$varIdx)
  expect_equal(dense_coefficients(s, 12), dense_coefficients(d, 12), tolerance = 1e-10)
  folds <- rep_len(1:5, 30)
  for (normalize in c(FALSE, TRUE)) {
    cd <- .Call("cvFit", f$x, f$y, folds, seq(0, 1, 0.1), fit_options(normalize), PACKAGE = "tolvar")
    cs <- .Call("cvFit", f$sx, f$y, folds, seq(0, 1, 0.1), fit_options(normalize), PACKAGE = "tolvar")
    expect_equal(cs$foldErrors, cd$foldErrors, tolerance = 1e-10)
    expect_equal(cs$cv, cd$cv, tolerance = 1e-10)
  }
})

test_that("malformed or non-finite sparse input is an R error", {
  f <- sparse_fixture(n = 10, p = 6, density = 0.5)
  bad <- f$sx
  bad@x[1] <- NA
  expect_error(.Call("pathFit", bad, f$y, fit_options(FALSE), PACKAGE = "tolvar"), "non-finite")
  expect_error(.Call("pathFit", f$sx, f$y[-1], fit_options(FALSE), PACKAGE = "tolvar"), "y must have 10")
  broken <- f$sx
  broken@p[2] <- 99L   # bypasses validity on purpose
  expect_error(.Call("pathFit", broken, f$y, fit_options(FALSE), PACKAGE = "tolvar"), "dgCMatrix")
  empty <- Matrix::sparseMatrix(i = integer(0), j = integer(0), x = numeric(0), dims = c(10, 4))
  expect_s4_class(empty, "dgCMatrix")
  expect_error(.Call("pathFit", empty, f$y, fit_options(TRUE), PACKAGE = "tolvar"), "only constant columns")
})

test_that("check_design passes a dgCMatrix through without a dense copy", {
  f <- sparse_fixture(n = 12, p = 6, density = 0.4)
  out <- tolvar:::check_design(f$sx)
  expect_s4_class(out, "dgCMatrix")
  expect_identical(out@x, f$sx@x)
  expect_identical(colnames(out), paste0("V", 1:6))
  bad <- f$sx
  bad@x[2] <- Inf
  expect_error(tolvar:::check_design(bad), "`x` has infinite values")
})

test_that("lasso_path and cv_lasso_path give the dense results for a dgCMatrix", {
  f <- sparse_fixture(n = 45, p = 30, density = 0.2, seed = 5)
  for (normalize in c(TRUE, FALSE)) {
    s <- suppressMessages(lasso_path(f$sx, f$y, normalize = normalize))
    d <- suppressMessages(lasso_path(f$x, f$y, normalize = normalize))
    expect_identical(s$steps, d$steps)
    expect_lt(max(abs(coef(s) - coef(d))), 1e-10 * max(abs(coef(d))))
    expect_equal(predict(s, f$x[1:5, ], s = 0.5), predict(d, f$x[1:5, ], s = 0.5), tolerance = 1e-10)
    folds <- rep_len(1:5, 45)
    cs <- suppressMessages(cv_lasso_path(f$sx, f$y, folds = folds, normalize = normalize))
    cd <- suppressMessages(cv_lasso_path(f$x, f$y, folds = folds, normalize = normalize))
    expect_equal(cs$cv, cd$cv, tolerance = 1e-10)
  }
})
