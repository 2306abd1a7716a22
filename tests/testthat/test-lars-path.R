# The lasso path against independent oracles: the optimality conditions at
# every breakpoint and a plain Gram-matrix implementation of the path.

random_designs <- function() {
  set.seed(20261222)
  ar <- function(n, p, rho) {
    z <- matrix(rnorm(n * p), n)
    for (j in 2:p) z[, j] <- rho * z[, j - 1] + sqrt(1 - rho^2) * z[, j]
    z
  }
  list(
    wide = matrix(rnorm(20 * 60), 20),
    square = matrix(rnorm(15 * 15), 15),
    tall = matrix(rnorm(100 * 8), 100),
    correlated = ar(50, 12, 0.95),
    constant_column = cbind(matrix(rnorm(30 * 5), 30), 2),
    one_variable = matrix(rnorm(12), 12)
  )
}

test_that("paths satisfy the lasso conditions and match a reference path", {
  d <- diabetes_xy()
  cases <- c(list(diabetes = d$x), random_designs())
  set.seed(7)
  for (name in names(cases)) {
    x <- cases[[name]]
    y <- if (name == "diabetes") d$y else
      drop(x[, seq_len(min(3, ncol(x))), drop = FALSE] %*% c(3, -2, 1)[seq_len(min(3, ncol(x)))]) + rnorm(nrow(x))
    res <- core_lars(x, y)
    B <- path_matrix(res, ncol(x))
    ref <- reference_path(x, y)
    expect_lt(kkt_violation(x, y, B), 1e-10, label = name)
    expect_equal(dim(B), dim(ref), label = name)
    expect_lt(max(abs(B - ref)) / max(abs(ref)), 1e-9, label = name)
    expect_lte(max(lengths(res$varIdx)), min(nrow(x) - 1, ncol(x)), label = name)
  }
})

test_that("the diabetes path ends at the least-squares fit", {
  d <- diabetes_xy()
  res <- core_lars(d$x, d$y)
  B <- path_matrix(res, 10)
  ols <- coef(lm(d$y ~ d$x))
  expect_equal(B[, ncol(B)], unname(ols[-1]), tolerance = 1e-10)
  expect_equal(res$mu, mean(d$y))
  expect_true(any(res$evoDropIdx != 0))  # the raw diabetes path has lasso drops
})

test_that("scaling x and y scales the path and changes nothing else", {
  for (data in list(diabetes_xy(), longley_data())) {
    base <- core_lars(data$x, data$y)
    B0 <- path_matrix(base, ncol(data$x))
    for (sx in c(1e-6, 1, 1e6)) for (sy in c(1e-6, 1, 1e6)) {
      res <- core_lars(data$x * sx, data$y * sy)
      label <- sprintf("sx = %g, sy = %g", sx, sy)
      expect_identical(res$evoAddIdx, base$evoAddIdx, label = label)
      expect_identical(res$evoDropIdx, base$evoDropIdx, label = label)
      expect_lt(max(abs(path_matrix(res, ncol(data$x)) * sx / sy - B0)) / max(abs(B0)), 1e-9, label = label)
    }
  }
})

test_that("dependent and constant columns are set aside at every scale", {
  set.seed(3)
  n <- 30
  z <- matrix(rnorm(n * 5), n)
  # 6 duplicates 2 and ties with it; 7 = 1 + 3 enters first, so 1, 3 and 7
  # must never be active together; 8 varies only at the level of rounding
  # around 0.1 and must never enter.
  x <- cbind(z, z[, 2], z[, 1] + z[, 3], 0.1 + 1e-15 * rnorm(n))
  y <- drop(z %*% c(2, -1.5, 2, 0, 0.5)) + 0.5 * rnorm(n)
  near_constant <- cbind(rnorm(n), 0.1 + 1e-14 * rnorm(n))
  y2 <- 1e14 * (near_constant[, 2] - 0.1) + 0.1 * near_constant[, 1]
  for (sx in c(1e-6, 1, 1e6)) for (sy in c(1e-6, 1, 1e6)) {
    label <- sprintf("sx = %g, sy = %g", sx, sy)
    res <- core_lars(x * sx, y * sy)
    B <- path_matrix(res, ncol(x))
    expect_true(6L %in% res$ignored, label = label)
    expect_false(any(vapply(res$varIdx, function(v) all(c(1L, 3L, 7L) %in% v), logical(1))), label = label)
    expect_false(8L %in% unlist(res$varIdx), label = label)
    expect_lt(kkt_violation(x * sx, y * sy, B), 1e-10, label = label)
    fit <- drop(sweep(x, 2, colMeans(x)) %*% B[, ncol(B)]) * sx + res$mu
    expect_lt(max(abs(fit - fitted(lm(I(y * sy) ~ z)))) / sy, 1e-9, label = label)
    expect_lt(max(abs(B)) * sx / sy, 10, label = label)  # no exploding coefficients

    res2 <- core_lars(near_constant * sx, y2 * sy)
    expect_identical(res2$ignored, 2L, label = label)
    expect_true(all(is.finite(unlist(res2$varCoeff))), label = label)
  }
})

test_that("a square design reaches its end well before the step bound", {
  set.seed(11)
  x <- matrix(rnorm(12 * 12), 12)
  y <- rnorm(12)
  res <- core_lars(x, y, max_steps = 1000)
  expect_lt(res$step, 40)
  expect_equal(max(lengths(res$varIdx)), 11)
  expect_lt(kkt_violation(x, y, path_matrix(res, 12)), 1e-10)
})

test_that("a noise-free response stops at the exact fit", {
  set.seed(5)
  x <- matrix(rnorm(40 * 8), 40)
  b <- c(3, -2, 1, 0, 0, 0, 0, 0)
  res <- core_lars(x, drop(x %*% b))
  expect_equal(res$step, 3L)
  expect_equal(path_matrix(res, 8)[, 4], b, tolerance = 1e-12)
})

test_that("tied variables enter together as steps of length zero", {
  # Orthogonal +-1 columns; y loads equally on 1, 2 and 4, so three correlations
  # tie at the first step.
  H <- cbind(c(1, -1, 1, -1, 1, -1, 1, -1), c(1, 1, -1, -1, 1, 1, -1, -1),
             c(1, -1, -1, 1, 1, -1, -1, 1), c(1, 1, 1, 1, -1, -1, -1, -1))
  y <- drop(H %*% c(2, 2, 0.5, 2))
  res <- core_lars(H, y)
  expect_identical(res$evoAddIdx[1:3], c(1L, 2L, 4L))
  expect_identical(res$lambda[2:3], c(0, 0))  # the first two are recorded at length 0
  expect_equal(res$varIdx[[4]], c(1L, 2L, 4L))
  expect_equal(res$step, length(res$lambda) - 1L)
  expect_lt(kkt_violation(H, y, path_matrix(res, 4)), 1e-12)
})

test_that("a tied group with a wrong-signed entrant keeps the lasso conditions", {
  X <- rbind(c(-1, 1, 1, -1), c(1, 1, -1, 1), c(1, -1, -1, -1), c(-1, -1, 1, -1),
             c(-1, 1, 1, 1), c(-1, -1, -1, 1), c(1, 1, -1, 1), c(1, -1, 1, -1))
  y <- c(1, 2, 0, 2, 4, 3, 3, 2)
  res <- core_lars(X, y)
  B <- path_matrix(res, 4)
  expect_lt(kkt_violation(X, y, B), 1e-12)
  expect_equal(B[, ncol(B)], unname(coef(lm(y ~ X))[-1]), tolerance = 1e-12)
})

test_that("balanced supersaturated designs never exceed n - 1 active variables", {
  set.seed(2)
  H <- sapply(0:6, function(k) rep(c(1, -1), each = 2^(k %% 3), length.out = 8) *
                 if (k >= 3) rep(c(1, -1), each = 4)[c(1:8)] else 1)
  violations <- numeric(100)
  for (trial in 1:100) {
    Xs <- cbind(H, H[, sample(7, 4)] * sample(c(-1, 1), 4, TRUE), matrix(sample(c(-1, 1), 32, TRUE), 8))
    ys <- drop(Xs[, sample(ncol(Xs), 3)] %*% sample(1:2, 3, TRUE)) + sample(0:2, 8, TRUE)
    res <- core_lars(Xs, ys)
    expect_lte(max(lengths(res$varIdx)), 7)
    expect_true(all(is.finite(unlist(res$varCoeff))))
    violations[trial] <- kkt_violation(Xs, ys, path_matrix(res, ncol(Xs)))
  }
  # Exact ties among many +-1 columns: every path stays within rounding
  # (over 1000 such designs the largest violation is 5e-15).
  expect_lt(max(violations), 1e-12)
  expect_lt(median(violations), 1e-12)
})

test_that("a variable that leaves can enter again", {
  d <- diabetes_xy()
  res <- core_lars(d$x, d$y)
  dropped <- res$evoDropIdx[res$evoDropIdx != 0]
  expect_true(any(dropped %in% res$evoAddIdx[which(res$evoDropIdx != 0)[1]:res$step]))
  after <- which(res$evoDropIdx != 0)
  for (k in after) expect_false(res$evoDropIdx[k] %in% res$varIdx[[k + 1]])
})

test_that("the step bound, the one-variable case and degenerate responses", {
  d <- diabetes_xy()
  expect_equal(core_lars(d$x, d$y, max_steps = 0)$step, 1L)
  expect_equal(core_lars(d$x, d$y, max_steps = 1)$step, 1L)
  expect_equal(core_lars(d$x, d$y, max_steps = 5)$step, 5L)
  res <- core_lars(d$x, d$y, max_steps = 1e9)  # capacity is not taken at face value
  expect_equal(res$step, 18L)

  x1 <- d$x[, 3, drop = FALSE]
  res1 <- core_lars(x1, d$y)
  xc <- x1 - mean(x1)
  expect_equal(res1$step, 1L)
  expect_equal(res1$varCoeff[[2]], sum(xc * (d$y - mean(d$y))) / sum(xc^2), tolerance = 1e-14)

  res0 <- core_lars(d$x, rep(3.5, nrow(d$x)), prints = "Correlation max is equal to 0.")
  expect_equal(res0$step, 0L)
  expect_identical(res0$lambda, 0)
})
