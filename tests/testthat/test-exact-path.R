# Paths against the lasso path computed in exact rational arithmetic, on
# small designs with integer or dyadic entries where every tie, drop and
# near copy is decided exactly: the objective 1/2 |yc - Xc b|^2 + lambda |b|_1
# of the computed path may exceed the exact one only by rounding, at every
# breakpoint of either path (the coefficients themselves need not agree
# where the solution is not unique, as with duplicated columns).

exact_designs <- function(family, seed) {
  set.seed(seed)
  if (family == "ties") {
    n <- sample(c(6, 8, 10, 12), 1); p <- sample(3:12, 1)
    x <- matrix(sample(c(-1, 1), n * p, TRUE), n)
    if (p > 2) for (r in seq_len(sample(0:2, 1))) {
      jk <- sample(p, 2); x[, jk[1]] <- sample(c(-1, 1), 1) * x[, jk[2]]
    }
    y <- as.numeric(sample(0:3, n, TRUE))
  } else if (family == "near copies") {
    # column = other column + 2^-e * small integers: a distance of 2^-e
    n <- sample(c(5, 8, 12), 1); p <- sample(3:8, 1)
    x <- matrix(sample(-3:3, n * p, TRUE), n)
    jk <- sample(p, 2)
    x[, jk[1]] <- x[, jk[2]] + 2^-sample(4:16, 1) * sample(-2:2, n, TRUE)
    y <- drop(x %*% sample(-2:2, p, TRUE)) + sample(-2:2, n, TRUE)
  } else if (family == "mixed scales") {
    n <- sample(c(6, 10, 12), 1); p <- sample(3:6, 1)
    x <- matrix(sample(-4:4, n * p, TRUE), n) %*% diag(2^sample(-20:20, p, TRUE), p)
    y <- as.numeric(sample(-4:4, n, TRUE))
  } else {  # duplicated columns, with a column that sums two others
    n <- sample(c(6, 9, 12), 1); p <- sample(4:10, 1)
    x <- matrix(sample(-2:2, n * p, TRUE), n)
    jk <- sample(p, 3); x[, jk[1]] <- x[, jk[2]]
    if (p > 5) x[, jk[3]] <- x[, jk[2]] + x[, sample(setdiff(seq_len(p), jk), 1)]
    y <- drop(x %*% sample(-1:1, p, TRUE)) + sample(-1:1, n, TRUE)
  }
  list(x = x, y = y)
}

test_that("paths meet the exact lasso path on ties, near copies, mixed scales and duplicates", {
  skip_if_not(exact_available(), "package gmp is not installed")
  for (family in c("ties", "near copies", "mixed scales", "duplicates")) {
    gaps <- numeric(0)
    for (seed in 1:60) {
      d <- exact_designs(family, seed)
      if (var(d$y) == 0) next
      fit <- suppressMessages(lasso_path(d$x, d$y, normalize = FALSE))
      B <- as.matrix(fit$beta)
      label <- sprintf("%s, seed %d", family, seed)
      gaps[length(gaps) + 1L] <- exact_objective_gap(d$x, d$y, B, fit$lambda)
      expect_lt(gaps[length(gaps)], 1e-9, label = label)
      xc <- sweep(d$x, 2L, colMeans(d$x))
      expect_lt(path_violation(xc, d$y - mean(d$y), B, setdiff(seq_len(ncol(d$x)), fit$ignored)), 1e-8,
                label = label)
    }
    expect_gt(length(gaps), 50, label = family)
  }
})

test_that("the exact path itself: ties resolved, drops, the least-squares end", {
  skip_if_not(exact_available(), "package gmp is not installed")
  # case A of the tie family: four balanced +-1 columns
  X <- matrix(c(-1, 1, 1, -1, 1, -1, 1, -1, -1, 1, 1, -1, -1, -1, -1, 1, -1, 1, 1, 1,
                -1, 1, -1, 1, 1, -1, -1, -1, 1, 1, 1, 1, -1, 1, -1, -1, -1, -1, 1, 1), 10)
  y <- c(1, 0, 2, 2, 1, 0, 1, 2, 3, 3)
  ex <- exact_lasso_path(X, y)
  expect_identical(as.character(ex$lambda), c("3", "1/3", "0"))
  b <- ex$beta[[3]]
  expect_identical(as.character(b), c("1/12", "5/12", "17/48", "1/48"))
  expect_equal(as.double(sum((ex$yc - qmv(ex$xc, b))^2)),
               sum(lm.fit(cbind(1, X), y)$residuals^2), tolerance = 1e-14)
  # a duplicated column: one copy carries the coefficient, the fit is lm's
  x <- cbind(c(1, 2, 0, -1, 3), c(0, 1, 1, 2, -1))
  x <- cbind(x, x[, 1])
  y <- c(2, 3, 0, -1, 5)
  ex <- exact_lasso_path(x, y)
  last <- as.double(ex$beta[[length(ex$beta)]])
  expect_equal(sum(last == 0), 1)
  expect_equal(drop(sweep(x, 2L, colMeans(x)) %*% last), unname(fitted(lm(y ~ x[, 1:2])) - mean(y)),
               tolerance = 1e-14)
})
