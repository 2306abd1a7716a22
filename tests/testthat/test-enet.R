# The elastic-net path: its optimality conditions at every breakpoint,
# elasticnet's and glmnet's paths, the lasso as lambda2 -> 0, and the
# cross-validation over lambda2.

# Largest violation of the elastic-net conditions along the path, relative
# to the first penalty level: with X the fitted columns (centred, and
# normalized as the fit did) and b the naive coefficients (the estimate over
# 1 + lambda2), c = X'(y - Xb) - lambda2 b must equal lambda * sign(b) on the
# nonzero coefficients and stay within [-lambda, lambda] elsewhere, lambda
# the path's penalty level.
enet_violation <- function(fit, x, y) {
  x <- as.matrix(x)
  xc <- sweep(x, 2L, colMeans(x))
  sc <- ifelse(fit$scales > 0, fit$scales, 1)
  xs <- sweep(xc, 2L, sc, "/")
  yc <- y - mean(y)
  l2 <- fit$lambda2
  worst <- 0
  for (k in seq_len(fit$steps + 1L)) {
    b <- as.numeric(fit$beta[, k]) * sc / (1 + l2)
    cor <- drop(crossprod(xs, yc - xs %*% b)) - l2 * b
    lam <- fit$lambda[k]
    on <- b != 0
    v <- c(abs(cor[on] - lam * sign(b[on])), pmax(abs(cor[!on]) - lam, 0))
    worst <- max(worst, v)
  }
  worst / fit$lambda[1]
}

# Columns in groups of near copies (the grouping effect's setting), with
# mixed scales when asked.
grouped_design <- function(n, groups, size, noise, seed, scales = FALSE) {
  set.seed(seed)
  z <- matrix(rnorm(n * groups), n, groups)
  x <- z[, rep(seq_len(groups), each = size)] + noise * matrix(rnorm(n * groups * size), n)
  if (scales) x <- sweep(x, 2L, 10^runif(ncol(x), -3, 3), "*")
  y <- drop(z %*% rnorm(groups)) + rnorm(n)
  list(x = x, y = y)
}

test_that("every breakpoint meets the elastic-net conditions, on wide, tall, grouped and scaled designs", {
  worst <- 0
  beyond_n <- FALSE
  for (seed in 1:24) {
    shape <- c("wide", "tall", "square")[seed %% 3 + 1]
    n <- switch(shape, wide = 20, tall = 120, square = 30)
    d <- grouped_design(n, groups = 5, size = if (shape == "tall") 3 else 8, noise = c(0.01, 0.3, 1)[seed %% 3 + 1],
                        seed = seed, scales = seed %% 4 == 0)
    for (l2 in c(1e-3, 0.5, 20)) {
      fit <- lasso_path(d$x, d$y, lambda2 = l2, normalize = seed %% 2 == 0)
      v <- enet_violation(fit, d$x, d$y)
      worst <- max(worst, v)
      expect_lt(v, 1e-9)
      beyond_n <- beyond_n || max(fit$df) >= n
      # the path ends at the ridge fit on every variable
      expect_equal(fit$lambda[fit$steps + 1L], 0, tolerance = 1e-9 * fit$lambda[1])
    }
  }
  expect_true(beyond_n)
})

test_that("duplicated and constant columns, sparse designs and threads give the same conditions", {
  set.seed(4)
  x <- matrix(rnorm(25 * 12), 25, 12) * (runif(25 * 12) < 0.6)
  x[, 5] <- x[, 2]
  x[, 9] <- 3
  y <- drop(x[, 1:4] %*% c(2, -1, 1, 3)) + rnorm(25)
  dense <- suppressMessages(lasso_path(x, y, lambda2 = 0.3))
  expect_lt(enet_violation(dense, x, y), 1e-9)
  # a duplicated column takes half of the pair's coefficient: the grouping effect
  expect_equal(as.numeric(dense$beta[2, ]), as.numeric(dense$beta[5, ]), tolerance = 1e-9)
  sparse <- suppressMessages(lasso_path(Matrix::Matrix(x, sparse = TRUE), y, lambda2 = 0.3))
  expect_equal(as.matrix(sparse$beta), as.matrix(dense$beta), tolerance = 1e-10)
  threads <- suppressMessages(lasso_path(x, y, lambda2 = 0.3, threads = 3))
  expect_identical(threads$beta, dense$beta)
})

test_that("the elastic-net path equals elasticnet's enet breakpoint by breakpoint", {
  skip_if_not_installed("elasticnet")
  x <- as.matrix(diabetes[, 1:10])
  cases <- list()
  for (norm in c(TRUE, FALSE)) for (l2 in c(0.01, 1, 10))
    cases[[length(cases) + 1L]] <- list(x = x, y = diabetes$y, normalize = norm, lambda2 = l2)
  for (seed in 1:4) {
    d <- grouped_design(30, groups = 6, size = 10, noise = 0.3, seed = seed)
    cases[[length(cases) + 1L]] <- c(d, list(normalize = seed %% 2 == 1, lambda2 = c(0.1, 2)[seed %% 2 + 1]))
  }
  for (d in cases) {
    fit <- lasso_path(d$x, d$y, lambda2 = d$lambda2, normalize = d$normalize, max_steps = 200)
    e <- elasticnet::enet(d$x, d$y, lambda = d$lambda2, normalize = d$normalize, max.steps = 200)
    E <- e$beta.pure
    expect_equal(nrow(E), fit$steps + 1L)
    expect_lt(max(abs(t(as.matrix(fit$beta)) - E)) / max(abs(E)), 1e-9)
  }
})

test_that("glmnet fits the naive elastic net at lambda2 + lambda / sqrt(n) (y of unit variance)", {
  skip_if_not_installed("glmnet")
  x <- as.matrix(diabetes[, 1:10])
  n <- nrow(x)
  y <- diabetes$y / sqrt(mean((diabetes$y - mean(diabetes$y))^2))
  for (norm in c(TRUE, FALSE)) {
    fit <- lasso_path(x, y, lambda2 = 1, normalize = norm)
    for (k in 3:5) {
      lam <- fit$lambda[k]
      scaled <- if (norm) lam / sqrt(n) else lam / n
      lg <- scaled + if (norm) 1 else 1 / n
      g <- glmnet::glmnet(x, y, alpha = scaled / lg, lambda = lg, standardize = norm, thresh = 1e-22, maxit = 1e7)
      b <- as.numeric(fit$beta[, k]) / 2
      expect_lt(max(abs(as.numeric(stats::coef(g))[-1L] - b)) / max(abs(b)), 1e-8)
    }
  }
})

test_that("lambda2 = 0 is the lasso, and a vanishing lambda2 tends to it", {
  x <- as.matrix(diabetes[, 1:10])
  lasso <- lasso_path(x, diabetes$y)
  expect_identical(lasso_path(x, diabetes$y, lambda2 = 0)$beta, lasso$beta)
  for (l2 in c(1e-6, 1e-9)) {
    near <- lasso_path(x, diabetes$y, lambda2 = l2)
    expect_equal(near$steps, lasso$steps)
    expect_equal(near$added, lasso$added)
    expect_lt(max(abs(near$beta - lasso$beta)) / max(abs(lasso$beta)), 1e3 * l2)
  }
})

test_that("rss, degrees of freedom and the criteria are those of the elastic-net estimate", {
  d <- grouped_design(60, groups = 4, size = 4, noise = 0.2, seed = 9)
  fit <- lasso_path(d$x, d$y, lambda2 = 2)
  F <- cbind(1, d$x) %*% coef(fit)
  expect_equal(unname(fit$rss), unname(colSums((d$y - F)^2)), tolerance = 1e-10)
  # (1 + lambda2) tr(X_a (X_a'X_a + lambda2 I)^-1 X_a') on the normalized active columns
  xs <- scale(d$x, scale = FALSE)
  xs <- sweep(xs, 2L, sqrt(colSums(xs^2)), "/")
  for (k in seq_len(fit$steps + 1L)) {
    a <- which(fit$beta[, k] != 0)
    ref <- if (length(a)) 3 * sum(diag(xs[, a] %*% solve(crossprod(xs[, a]) + 2 * diag(length(a)), t(xs[, a])))) else 0
    expect_equal(unname(fit$df_enet[k]), ref, tolerance = 1e-10)
  }
  s2 <- summary(lm(d$y ~ d$x))$sigma^2
  expect_equal(unname(BIC(fit)), 60 * log(2 * pi * s2) + fit$rss / s2 + log(60) * unname(fit$df_enet),
               tolerance = 1e-12)
  expect_equal(select_path(fit, "aic")$step, unname(which.min(AIC(fit))) - 1L)
  expect_error(coef(fit, relax = TRUE), "lambda2 = 0")
  expect_output(print(fit), "Elastic-net path \\(lambda2 = 2\\)")
})

test_that("cv_lasso_path compares several lambda2 on the same folds and keeps the best pair", {
  x <- as.matrix(diabetes[, 1:10])
  folds <- rep_len(1:5, 442)
  grid <- c(0, 0.01, 1, 10)
  cv <- cv_lasso_path(x, diabetes$y, lambda2 = grid, folds = folds)
  tab <- cv$lambda2_table
  expect_equal(tab$lambda2, grid)
  expect_equal(cv$lambda2, grid[which.min(tab$cv_min)])
  expect_equal(cv$fit$lambda2, cv$lambda2)
  one <- cv_lasso_path(x, diabetes$y, lambda2 = 1, folds = folds)
  expect_equal(tab$cv_min[3], min(one$cv))
  expect_equal(cv$cv_lambda2[, 3], one$cv, ignore_attr = TRUE)
  expect_output(print(cv), "lambda2 chosen")
  set.seed(1)
  drawn <- cv_lasso_path(x, diabetes$y, lambda2 = c(0, 1), nfolds = 4)
  expect_equal(drawn$nfolds, 4)
  expect_error(cv_lasso_path(x, diabetes$y, lambda2 = c(0, 1), fold_generator = "clib"), "same folds")
  for (bad in list(-1, NA, Inf, "1"))
    expect_error(lasso_path(x, diabetes$y, lambda2 = bad), "`lambda2` must be a single finite non-negative number")
  expect_error(cv_lasso_path(x, diabetes$y, lambda2 = c(1, 1)), "repeated")
  expect_error(lasso_path(x, diabetes$y, lambda2 = c(0, 1)), "`lambda2` must be a single")
})

test_that("the formula method takes lambda2", {
  f <- lasso_path(y ~ ., data = diabetes, lambda2 = 0.5)
  m <- lasso_path(as.matrix(diabetes[, 1:10]), diabetes$y, lambda2 = 0.5)
  expect_equal(unname(as.matrix(f$beta)), unname(as.matrix(m$beta)))
})
