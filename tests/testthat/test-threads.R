# The core's results do not depend on the thread count, to the bit.

thread_options <- function(threads, normalize = TRUE, max_steps = 500L)
  list(max_steps = as.integer(max_steps), eps = .Machine$double.eps, verbose = FALSE, fused = FALSE,
       normalize = normalize, threads = as.integer(threads))

test_that("paths and cross-validation are identical for 1, 2 and 4 threads", {
  set.seed(3)
  n <- 60; p <- 3000   # wide enough for the products to be split
  x <- matrix(rnorm(n * p), n)
  y <- drop(x[, 1:8] %*% rnorm(8)) + rnorm(n)
  sx <- Matrix::rsparsematrix(n, 20000, density = 0.05, rand.x = rnorm)   # 60000 nonzeros
  sy <- as.vector(sx[, 1:5] %*% rnorm(5)) + rnorm(n)
  fr <- seq(0, 1, by = 0.05)
  # wide enough for the scans of the screen to be split in runs of columns,
  # with exact copies (up to sign and scale) of two columns in other runs:
  # candidates tied across runs, set aside as they come in
  wx <- matrix(rnorm(40 * 6000), 40)
  wx[, c(700, 3000, 5999)] <- wx[, 1]
  wx[, c(1500, 4200)] <- -2 * wx[, 2]
  wy <- drop(wx[, 1:6] %*% c(3, 2, 1, -1, 1, 1)) + 0.1 * rnorm(40)
  # tall rows: reduced to their factor (on the threads), the path then on a
  # factor of 300 columns, whose products are split too (about half of each
  # column of its triangle is read)
  tx <- matrix(rnorm(2000 * 300), 2000)
  ty <- drop(tx[, 1:6] %*% rnorm(6)) + rnorm(2000)
  cases <- list(list(x = x, y = y, normalize = TRUE), list(x = x, y = y, normalize = FALSE),
                list(x = sx, y = sy, normalize = TRUE), list(x = wx, y = wy, normalize = FALSE),
                list(x = wx, y = wy, normalize = TRUE), list(x = tx, y = ty, normalize = TRUE))
  for (case in cases) {
    ref_path <- .Call("pathFit", case$x, case$y, thread_options(1, case$normalize), PACKAGE = "tolvar")
    folds <- rep_len(1:6, nrow(case$x))
    ref_cv <- .Call("cvFit", case$x, case$y, folds, fr, thread_options(1, case$normalize), PACKAGE = "tolvar")
    expect_gt(ref_path$step, 10)
    for (threads in c(2L, 4L)) {
      expect_identical(.Call("pathFit", case$x, case$y, thread_options(threads, case$normalize), PACKAGE = "tolvar"),
                       ref_path)
      expect_identical(.Call("cvFit", case$x, case$y, folds, fr, thread_options(threads, case$normalize),
                             PACKAGE = "tolvar"), ref_cv)
    }
    # one fold on its own is the matching column of the whole run
    f3 <- .Call("foldFit", case$x, case$y, folds, 3L, fr, thread_options(4, case$normalize), PACKAGE = "tolvar")
    expect_identical(f3, ref_cv$foldErrors[, 3])
  }
})
