# Cross-validation with given and drawn folds, and the fusion fit.

cv_by_hand <- function(x, y, folds, fraction) {
  K <- max(folds)
  err <- sapply(seq_len(K), function(k) {
    train <- folds != k
    res <- core_lars(x[train, , drop = FALSE], y[train])
    B <- path_matrix(res, ncol(x))
    means <- colMeans(x[train, , drop = FALSE])
    vapply(fraction, function(f) {
      b <- coef_at_fraction(B, f)
      pred <- res$mu + sweep(x[!train, , drop = FALSE], 2, means) %*% b
      mean((pred - y[!train])^2)
    }, 0)
  })
  err <- matrix(err, nrow = length(fraction))
  list(cv = rowMeans(err), cvError = apply(err, 1, sd) / sqrt(K))
}

test_that("given folds give the errors computed fold by fold in R", {
  d <- diabetes_xy()
  set.seed(9)
  folds <- sample(rep(1:5, length.out = nrow(d$x)))
  fraction <- c(0.5, 0, 1, 0.05, 0.333)  # unsorted on purpose
  res <- core_cv(d$x, d$y, folds, fraction = fraction)
  ref <- cv_by_hand(d$x, d$y, folds, fraction)
  expect_named(res, c("cv", "cvError"))
  expect_equal(res$cv, ref$cv, tolerance = 1e-10)
  expect_equal(res$cvError, ref$cvError, tolerance = 1e-10)
  # at fraction 0 every fold predicts its training mean
  dev <- sapply(1:5, function(k) mean((d$y[folds == k] - mean(d$y[folds != k]))^2))
  expect_equal(res$cv[2], mean(dev), tolerance = 1e-12)
  expect_equal(res$cvError[2], sd(dev) / sqrt(5), tolerance = 1e-12)
  # a reordered grid gives the same values reordered
  again <- core_cv(d$x, d$y, folds, fraction = fraction[c(3, 1, 5, 2, 4)])
  expect_equal(again$cv, res$cv[c(3, 1, 5, 2, 4)])
})

test_that("an empty or integer grid is accepted", {
  d <- diabetes_xy()
  folds <- rep(1:4, length.out = nrow(d$x))
  expect_identical(core_cv(d$x, d$y, folds, fraction = numeric(0)), list(cv = numeric(0), cvError = numeric(0)))
  res <- core_cv(d$x, d$y, folds, fraction = c(0L, 1L))
  expect_length(res$cv, 2)
  expect_identical(core_cv(d$x, d$y, nfold = 3, fraction = numeric(0)), list(cv = numeric(0), cvError = numeric(0)))
})

test_that("drawn folds give finite errors and write nothing", {
  d <- diabetes_xy()
  res <- core_cv(d$x, d$y, nfold = 10, fraction = c(0, 0.5, 1))
  expect_length(res$cv, 3)
  expect_true(all(is.finite(unlist(res))))
  out <- child_stdout(c(
    "d <- read.csv(system.file('extdata', 'diabetes.csv', package = 'tolvar'))",
    "x <- as.matrix(d[, 1:10])",
    "invisible(.Call('cvlars', x, d$y, nrow(x), 10L, 30L, 2^-52, 5L, c(0, 0.5, 1), PACKAGE = 'tolvar'))",
    "invisible(.Call('cvlars', x, rep(1, nrow(x)), nrow(x), 10L, 30L, 2^-52, 5L, 0.5, PACKAGE = 'tolvar'))"))
  expect_length(out, 0)
})

test_that("fold counts, fold vectors and grids are checked", {
  d <- diabetes_xy()
  x <- d$x[1:20, ]
  y <- d$y[1:20]
  folds <- rep(1:4, 5)
  cases <- list(
    list(quote(core_cv(x, y, nfold = 1)), "nbFold must be at least 2"),
    list(quote(core_cv(x, y, nfold = 21)), "exceeds the number of individuals"),
    list(quote(core_cv(x, y, folds, fraction = c(0, NaN))), "fraction must lie in \\[0, 1\\]"),
    list(quote(core_cv(x, y, folds, fraction = c(0.5, 1.2))), "element 2"),
    list(quote(core_cv(x, y, folds, fraction = -0.1)), "fraction must lie in"),
    list(quote(core_cv(x, y, folds[-1])), "folds must have nbIndiv = 20 elements"),
    list(quote(core_cv(x, y, replace(folds, 3, 9L), nfold = 4)), "fold numbers from 1 to nbFold = 4"),
    list(quote(core_cv(x, y, replace(folds, 1, NA), nfold = 4)), "fold numbers"),
    list(quote(core_cv(x, y, replace(folds, folds == 2, 1L), nfold = 4)), "fold 2 of folds is empty"),
    list(quote(core_cv(x, y[-1], folds)), "y must have nbIndiv = 20 elements"),
    list(quote(core_cv(replace(x, 1, NA), y, folds)), "x contains non-finite values")
  )
  for (case in cases) expect_error(eval(case[[1]]), case[[2]])
})

test_that("fusion with one variable equals lars element by element", {
  d <- diabetes_xy()
  x <- d$x[, 3, drop = FALSE]
  f <- core_fusion(x, d$y)
  l <- core_lars(x, d$y)
  expect_named(f, c("lambda", "varIdx", "varCoeff", "step", "evoDropIdx", "evoAddIdx", "mu", "ignored"))
  expect_identical(f[names(l)], l)
})

test_that("fusion is lars on the reverse cumulative sums and leaves x alone", {
  set.seed(4)
  n <- 40
  x <- matrix(rnorm(n * 8), n)
  beta <- c(0, 0, 2, 2, 2, -1, -1, 0)
  y <- drop(x %*% beta) + 0.3 * rnorm(n)
  x_before <- x + 0
  f <- core_fusion(x, y)
  expect_identical(x, x_before)
  rev_cum <- t(apply(x, 1, function(r) rev(cumsum(rev(r)))))
  expect_equal(rev_cum[, 1], rowSums(x))
  l <- core_lars(rev_cum, y)
  # R's cumsum accumulates in extended precision: equal up to rounding
  expect_equal(f[names(l)], l, tolerance = 1e-12)
  # beta recovered as the cumulative sums of the last increments
  theta <- path_matrix(f, 8)[, f$step + 1]
  expect_equal(cumsum(theta), unname(coef(lm(y ~ x))[-1]), tolerance = 1e-8)
})

test_that("fusion writes its own timing label", {
  out <- child_stdout(c(
    "x <- matrix(c(1, 4, 2, 8, 5, 7, 3, 1, 4, 1, 5, 9), 6)",
    "invisible(.Call('fusion', x, c(2, 7, 1, 8, 2, 8), 6L, 2L, 6L, 2^-52, TRUE, PACKAGE = 'tolvar'))"))
  lines <- strsplit(rawToChar(out), "\n", fixed = TRUE)[[1]]
  timing <- grep("^Temps", lines, value = TRUE)
  expect_length(timing, 3)
  patterns <- c("^Temps conversion des donn\u00e9es:[0-9.e+-]+s$", "^Temps fusion:[0-9.e+-]+s$",
                "^Temps extraction des donn\u00e9es:[0-9.e+-]+s$")
  for (i in 1:3) expect_match(timing[i], patterns[i])
})
