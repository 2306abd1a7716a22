# The relaxed lasso: least squares on the active set, from the solver's own
# factor, against lm.fit on the same columns.

# Intercept and coefficients of the least-squares fit of y on the columns
# `a` of x, zeros elsewhere.
ls_on <- function(x, y, a) {
  b <- numeric(ncol(x) + 1L)
  b[c(1L, a + 1L)] <- if (length(a)) stats::lm.fit(cbind(1, as.matrix(x)[, a, drop = FALSE]), y)$coefficients
                      else mean(y)
  b
}

# Largest difference between the relaxed fit (gamma = 0) and lm.fit on the
# nonzero set of the lasso, at the breakpoints and at the middle of every
# step, relative to the largest least-squares coefficient.
relaxed_error <- function(fit, x, y) {
  S <- fit$steps
  at <- sort(c(0:S, seq_len(S) - 0.5))
  R <- coef(fit, s = at, mode = "step", relax = TRUE)
  L <- coef(fit, s = at, mode = "step")
  worst <- 0
  for (k in seq_along(at)) {
    ref <- ls_on(x, y, which(L[-1L, k] != 0))
    worst <- max(worst, max(abs(R[, k] - ref)) / max(abs(ref)))
  }
  worst
}

test_that("relaxed fits equal lm.fit on the active columns at and between the breakpoints", {
  cases <- list(
    diabetes = list(x = as.matrix(diabetes[, 1:10]), y = diabetes$y, normalize = TRUE),
    diabetes_raw = list(x = as.matrix(diabetes[, 1:10]), y = diabetes$y, normalize = FALSE))
  for (seed in 1:40) {
    set.seed(seed)
    n <- sample(c(15, 30, 80), 1)
    p <- sample(c(6, 20, 40), 1)
    rho <- runif(1, 0, 0.9)
    x <- sqrt(1 - rho) * matrix(rnorm(n * p), n, p) + sqrt(rho) * rnorm(n)
    x <- sweep(x, 2L, 10^runif(p, -2, 2), "*")
    y <- drop(x[, 1:3] %*% (rnorm(3) / apply(x[, 1:3], 2, sd))) + rnorm(n)
    cases[[paste0("random", seed)]] <- list(x = x, y = y, normalize = seed %% 2 == 0)
  }
  drops <- 0
  for (nm in names(cases)) {
    d <- cases[[nm]]
    fit <- lasso_path(d$x, d$y, normalize = d$normalize)
    drops <- drops + sum(fit$dropped != 0)
    expect_lt(relaxed_error(fit, d$x, d$y), 1e-8)
  }
  # the family has steps that end with a drop, where the active set of the
  # step is not that of either breakpoint
  expect_gt(drops, 10)
})

test_that("relaxed fits of sparse designs equal the dense ones", {
  set.seed(7)
  x <- matrix(rnorm(40 * 60), 40, 60) * (runif(40 * 60) < 0.3)
  y <- drop(x[, 1:4] %*% c(2, -2, 1, 1)) + rnorm(40)
  dense <- lasso_path(x, y)
  sparse <- lasso_path(Matrix::Matrix(x, sparse = TRUE), y)
  expect_equal(coef(sparse, relax = TRUE), coef(dense, relax = TRUE), tolerance = 1e-9)
  expect_lt(relaxed_error(sparse, x, y), 1e-8)
})

test_that("the relaxed fused lasso is least squares on the active increments", {
  set.seed(2)
  x <- matrix(rnorm(50 * 8), 50, 8)
  y <- drop(x %*% rep(c(1, 3), each = 4)) + rnorm(50)
  fit <- fused_lasso_path(x, y)
  # the increments' design: column i holds x_i + ... + x_p
  Z <- t(apply(x, 1L, function(r) rev(cumsum(rev(r)))))
  theta <- coef(fit, coordinates = "theta")[-1L, ]
  R <- coef(fit, relax = TRUE)
  for (k in seq_len(ncol(R))) {
    a <- which(theta[, k] != 0)
    ref <- if (length(a)) stats::lm.fit(cbind(1, Z[, a, drop = FALSE]), y)$fitted.values else rep(mean(y), 50)
    expect_equal(drop(cbind(1, x) %*% R[, k]), ref, tolerance = 1e-9, ignore_attr = TRUE)
  }
})

test_that("gamma blends the lasso with the least-squares fit, in coef and predict", {
  fit <- lasso_path(diabetes[, 1:10], diabetes$y)
  x <- as.matrix(diabetes[, 1:10])
  s <- c(0.2, 0.55, 0.9)
  lasso <- coef(fit, s = s)
  ls <- coef(fit, s = s, relax = TRUE)
  expect_equal(coef(fit, s = s, gamma = 1), lasso)
  expect_equal(coef(fit, s = s, relax = TRUE, gamma = 0.3), 0.3 * lasso + 0.7 * ls)
  expect_equal(predict(fit, x[1:4, ], s = 0.55, gamma = 0.3), drop(cbind(1, x[1:4, ]) %*% (0.3 * lasso[, 2] + 0.7 * ls[, 2])),
               ignore_attr = TRUE)
  expect_equal(predict(fit, s = s, type = "coefficients", relax = TRUE), ls)
  # the path ends at the least-squares fit: there the two agree
  last <- fit$steps + 1L
  expect_equal(coef(fit, relax = TRUE)[, last], coef(fit)[, last], tolerance = 1e-10)
  # the relaxed fit of the empty model is the mean
  expect_equal(unname(coef(fit, s = 0, relax = TRUE)), c(mean(diabetes$y), rep(0, 10)))
  # through a cross-validation, at its choice
  cv <- cv_lasso_path(x, diabetes$y, nfolds = 3)
  expect_equal(coef(cv, relax = TRUE), coef(fit, s = cv$fraction_1se, relax = TRUE))
  for (bad in list(-0.1, 1.5, NA, c(0, 1), "0"))
    expect_error(coef(fit, s = 0.5, gamma = bad), "`gamma` must be a single number in \\[0, 1\\]")
  expect_error(coef(fit, relax = NA), "`relax` must be TRUE or FALSE")
})
