# A sparse design's path factors the active columns through their Gram
# matrix, and moves to the thin QR when an entrant comes too close to their
# span. The families of hard designs, given as sparse matrices, keep the
# lasso conditions at every breakpoint and follow the dense design's path.

sparse_of <- function(x) as(Matrix::Matrix(x, sparse = TRUE), "CsparseMatrix")

# Mostly zeros, with constant and zero columns (zero once centred).
constant_columns <- function(seed) {
  set.seed(seed)
  n <- sample(c(30, 100), 1); p <- sample(c(20, 60), 1)
  x <- matrix(rnorm(n * p) * (runif(n * p) < 0.2), n)
  x[, sample(p, 2)] <- 3; x[, sample(p, 1)] <- 0
  y <- drop(x[, 1:5] %*% rnorm(5)) + rnorm(n)
  list(x = x, y = y, normalize = seed %% 2 == 0)
}

# Wide and sparse, on the Gram route throughout. Up to half as many active
# variables as rows (dfmax): beyond, as the active columns come to fill the
# space of the rows, the path amplifies the rounding of its first steps (by
# 1e4 here, on the thin QR as on the Gram route).
wide_sparse <- function(seed) {
  set.seed(seed)
  n <- sample(c(100, 300), 1); p <- sample(c(400, 1000), 1)
  x <- as.matrix(Matrix::rsparsematrix(n, p, 0.03, rand.x = function(k) rnorm(k, 1)))
  y <- drop(x[, 1:10] %*% rnorm(10)) + 0.3 * rnorm(n)
  list(x = x, y = y, normalize = seed %% 2 == 0, dfmax = n %/% 2)
}

# The largest differences of two paths at the breakpoints above the
# rounding level of the penalty (below it a step fits rounding noise), or
# NULL when their variables differ there: coefficients relative to each
# breakpoint's largest, fitted values relative to the response's largest
# centred value, penalties relative to the first.
path_gap <- function(a, b, x, y) {
  above <- function(h) sum(h$lambda > 1e-10 * h$lambda[1])
  k <- above(a)
  # the same columns set aside, but for columns that neither path lets in
  unused <- setdiff(union(setdiff(a$ignored, b$ignored), setdiff(b$ignored, a$ignored)), c(a$added, b$added))
  if (above(b) != k || !identical(a$added[seq_len(k - 1)], b$added[seq_len(k - 1)]) ||
      !identical(a$dropped[seq_len(k - 1)], b$dropped[seq_len(k - 1)]) ||
      !setequal(union(a$ignored, unused), union(b$ignored, unused)))
    return(NULL)
  A <- as.matrix(a$beta)[, seq_len(k), drop = FALSE]
  B <- as.matrix(b$beta)[, seq_len(k), drop = FALSE]
  xc <- sweep(x, 2L, colMeans(x))
  c(coef = max(sweep(abs(A - B), 2L, pmax(apply(abs(B), 2L, max), .Machine$double.xmin), "/")),
    fitted = max(abs(xc %*% (A - B))) / max(abs(y - mean(y))),
    lambda = max(abs(a$lambda[seq_len(k)] - b$lambda[seq_len(k)])) / b$lambda[1])
}

test_that("sparse families keep the lasso conditions and follow the dense path", {
  # Near copies (down to 1e-6 apart) determine their own coefficients only
  # to rounding over their distance, on either factor: there the fitted
  # values and penalties are compared at 1e-7. Columns of scales 1e+-3 on
  # paths that end at full rank: coefficients at 1e-9 (the thin QR of the
  # sparse design differs from the dense one by 3e-10 there too).
  families <- list(
    "near copies" = list(make = function(s) near_copies(s, c(-6, -1)), tol = c(coef = Inf, fitted = 1e-7, lambda = 1e-7)),
    "duplicated columns" = list(make = duplicated_columns, tol = c(coef = 1e-10, fitted = 1e-10, lambda = 1e-10)),
    "mixed scales" = list(make = function(s) mixed_scales(s, c(4, 8)), tol = c(coef = 1e-10, fitted = 1e-10, lambda = 1e-10)),
    "constant columns" = list(make = constant_columns, tol = c(coef = 1e-10, fitted = 1e-10, lambda = 1e-10)),
    "sparse scales 1e+-3" = list(make = function(s) { d <- sparse_design(s); d$x <- as.matrix(d$x); d },
                                 tol = c(coef = 1e-9, fitted = 1e-10, lambda = 1e-10)),
    "wide sparse" = list(make = wide_sparse, tol = c(coef = 1e-10, fitted = 1e-10, lambda = 1e-10)),
    # exact ties are split by rounding: either order is a lasso path, only
    # the conditions are judged
    "ties +-1" = list(make = ties, tol = NULL))
  for (name in names(families)) {
    f <- families[[name]]
    for (seed in seq_len(if (name == "wide sparse") 10 else 100)) {
      d <- f$make(seed)
      a <- suppressMessages(lasso_path(sparse_of(d$x), d$y, normalize = d$normalize, dfmax = d$dfmax))
      b <- suppressMessages(lasso_path(d$x, d$y, normalize = d$normalize, dfmax = d$dfmax))
      label <- sprintf("%s, seed %d", name, seed)
      expect_lt(fit_violation(a, d$x), 1e-8, label = label)
      if (is.null(f$tol)) next
      gap <- path_gap(a, b, d$x, d$y)
      expect_false(is.null(gap), label = paste(label, "(same variables)"))
      if (!is.null(gap)) expect_true(all(gap <= f$tol), label = paste(label, format(gap, digits = 2), collapse = " "))
    }
  }
})

test_that("relaxed fits of a sparse path are the least-squares fits of its active sets", {
  # read from the Gram route's R⁻ᵀ(Xₐᵀy), kept current as variables come and
  # go (the paths have drops)
  drops <- 0
  for (seed in 1:4) {
    d <- wide_sparse(seed)
    fit <- lasso_path(sparse_of(d$x), d$y, normalize = FALSE, dfmax = d$dfmax)
    dense <- lasso_path(d$x, d$y, normalize = FALSE, dfmax = d$dfmax)
    drops <- drops + sum(fit$dropped > 0)
    expect_equal(as.matrix(fit$relaxed$beta), as.matrix(dense$relaxed$beta), tolerance = 1e-10)
    xc <- sweep(d$x, 2L, colMeans(d$x))
    for (k in unique(round(seq(1, fit$steps, length.out = 6)))) {
      on <- which(as.matrix(fit$relaxed$beta)[, k + 1L] != 0)
      ls <- qr.coef(qr(xc[, on, drop = FALSE]), d$y - mean(d$y))
      expect_equal(unname(as.matrix(fit$relaxed$beta)[on, k + 1L]), unname(ls), tolerance = 1e-10)
    }
  }
  expect_gt(drops, 0)
})
