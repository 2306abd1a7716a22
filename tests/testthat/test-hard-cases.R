# The smallest designs of the families that once gave paths that were no
# lasso paths (near copies re-entering at once after a drop, exact ties,
# mixed scales, columns set aside that the least-squares fit needs, sparse
# against dense), then the families themselves on a few hundred
# deterministic designs each.

rss_above_lm <- function(fit, x, y) {
  ls <- sum(lm.fit(cbind(1, as.matrix(x)), y)$residuals^2)
  (fit$rss[length(fit$rss)] - ls) / sum((y - mean(y))^2)
}

test_that("A: balanced +-1 ties end at the least-squares fit, on the exact path", {
  X <- matrix(c(-1, 1, 1, -1, 1, -1, 1, -1, -1, 1, 1, -1, -1, -1, -1, 1, -1, 1, 1, 1,
                -1, 1, -1, 1, 1, -1, -1, -1, 1, 1, 1, 1, -1, 1, -1, -1, -1, -1, 1, 1), 10)
  y <- c(1, 0, 2, 2, 1, 0, 1, 2, 3, 3)
  for (f in list(lasso_path(X, y, normalize = FALSE), lasso_path(X, y), lasso_path(X / 3, y, normalize = FALSE))) {
    expect_identical(f$stop, "least squares")
    expect_equal(f$rss[length(f$rss)], 8.208333333333333, tolerance = 1e-12)
    expect_lt(fit_violation(f, f$x), 1e-12)
  }
  skip_if_not(exact_available(), "package gmp is not installed")
  f <- lasso_path(X, y, normalize = FALSE)
  expect_lt(exact_objective_gap(X, y, as.matrix(f$beta), f$lambda), 1e-12)
})

test_that("B: a near copy that has just left does not come back at once", {
  set.seed(85); delta <- 10^runif(1, -5.5, -3.5); X <- matrix(rnorm(30), 10); X[, 2] <- X[, 1] + delta * rnorm(10)
  y <- drop(X %*% c(2, rnorm(2, 0, 2) * (runif(2) < 0.5))) + rnorm(10)
  f <- lasso_path(X, y, normalize = FALSE)
  # lars: +V2, +V1, -V2, +V3, +V2; V1 alone from lambda 0.676 until V3 enters
  expect_identical(f$added, c(2L, 1L, 0L, 3L, 2L))
  expect_identical(f$dropped, c(0L, 2L, 0L, 0L, 0L))
  expect_equal(unname(f$lambda[3:4]), c(0.6762106, 0.4141144), tolerance = 1e-6)
  expect_equal(empty_steps(f), 0)
  expect_lt(fit_violation(f, X), 1e-8)
  expect_identical(f$stop, "least squares")
  expect_lt(rss_above_lm(f, X, y), 1e-12)
})

test_that("C: a cross-validation fold with a near copy keeps the conditions", {
  set.seed(13091); n <- sample(c(20, 50, 200), 1); p <- sample(c(5, 20, 100), 1); K <- sample(c(2, 5, 10, n), 1)
  X <- sweep(matrix(rnorm(n * p), n), 2, exp(rnorm(p)), "*"); X[, 2] <- X[, 1] + 1e-3 * rnorm(n)
  y <- drop(X[, 1:3] %*% c(2, -1, .5)) + rnorm(n); folds <- sample(rep_len(1:K, n))
  f <- lasso_path(X[folds != 48, ], y[folds != 48], normalize = FALSE)
  expect_lt(fit_violation(f, X[folds != 48, ]), 1e-8)
  expect_equal(empty_steps(f), 0)
  expect_equal(f$norm[f$steps + 1], 5.26, tolerance = 1e-3)  # lars's
})

test_that("D: columns of 60 orders of scale: a least-squares end is the least-squares fit", {
  set.seed(3113); n <- sample(c(20, 50, 200), 1); p <- sample(c(3, 5, 10, 19), 1); Z <- matrix(rnorm(n * p), n)
  y <- drop(Z %*% rnorm(p)) + rnorm(n); X <- sweep(Z, 2, 10^round(runif(p, -30, 30)), "*")
  f <- lasso_path(X, y, normalize = FALSE)
  expect_identical(f$stop, "least squares")
  expect_lt(abs(rss_above_lm(f, Z, y)), 1e-10)
})

test_that("mixed scales: no column enters far below the level on the noise of larger ones, none leaves and comes back on an empty step", {
  # 20 x 19 designs with columns of 10^(-30 ... 30) (seeds 23, 29, 1172, 1925
  # of the family): late in the path the large columns' correlations are
  # noise at the level the small ones have reached, and a column far below
  # the active ones entered because such noise was all that lay above it.
  # 10^(-12 ... 12), seed 109: a large column left on a rounding of its
  # coefficient and came back after a step that recorded nothing.
  for (d in list(mixed_scales(23), mixed_scales(29), mixed_scales(1172), mixed_scales(1925), mixed_scales(109, 12))) {
    f <- lasso_path(d$x, d$y, normalize = FALSE)
    expect_lt(fit_violation(f, d$x), 1e-8)
    expect_equal(empty_steps(f), 0)
    if (identical(f$stop, "least squares")) expect_lt(rss_above_lm(f, d$x, d$y), 1e-8)
  }
})

test_that("E: a tall design keeps the near copies that the least-squares fit needs", {
  set.seed(12); n <- 2e5; p <- 10; X <- sweep(matrix(rnorm(n * p), n), 2, exp(rnorm(p)), "*")
  X[, 2] <- X[, 1] + 1e-6 * rnorm(n); X[, p] <- X[, 3] + 1e-6 * rnorm(n); beta <- numeric(p); beta[sample(p, 8)] <- rnorm(8, 0, 2)
  y <- drop(X %*% beta) + rnorm(n)
  f <- lasso_path(X, y, normalize = FALSE)
  expect_identical(f$ignored, integer(0))
  expect_identical(f$stop, "least squares")
  expect_lt(rss_above_lm(f, X, y), 1e-11)
})

test_that("F: sparse and dense designs set aside the same columns and give the same fit", {
  set.seed(7029); S <- Matrix::rsparsematrix(200, 100, 3 / 200, rand.x = rnorm); sc <- 10^runif(100, -3, 3)
  S <- as(S %*% Matrix::Diagonal(100, sc), "CsparseMatrix"); beta <- numeric(100); j <- sample(100, 6); beta[j] <- rnorm(6) / sc[j]
  y <- drop(as.matrix(S) %*% beta) + rnorm(200)
  a <- suppressMessages(lasso_path(S, y)); b <- suppressMessages(lasso_path(as.matrix(S), y))
  expect_identical(a$ignored, b$ignored)
  expect_identical(a$added, b$added)
  expect_equal(a$rss, b$rss, tolerance = 1e-10)
  expect_lt(abs(rss_above_lm(a, as.matrix(S), y)), 1e-10)
  fa <- as.matrix(S) %*% as.matrix(a$beta); fb <- as.matrix(S) %*% as.matrix(b$beta)
  expect_lt(max(abs(fa - fb)), 1e-8 * max(abs(y)))
})

test_that("sparse = dense, seed 838: columns tried once the path has fitted all it can are not reported as set aside", {
  # 48 active columns span the centred design (rank 48 < n - 1): the last
  # step tries free columns on correlations of rounding size, and which ones
  # depends on the rounding of the Gram route or of the thin QR (13 columns
  # set aside sparse, 5 dense, before).
  e <- utils::read.csv(test_path("fixtures", "sparse-dense-838.csv"), comment.char = "#")
  S <- Matrix::sparseMatrix(i = e$i[e$j > 0], j = e$j[e$j > 0], x = e$x[e$j > 0], dims = c(50, 100))
  y <- e$x[e$j == 0][order(e$i[e$j == 0])]
  a <- suppressMessages(lasso_path(S, y)); b <- suppressMessages(lasso_path(as.matrix(S), y))
  expect_identical(a$ignored, integer(0))
  expect_identical(b$ignored, integer(0))
  expect_lt(fit_violation(a, S), 1e-8)
  expect_lt(fit_violation(b, S), 1e-8)
  above <- function(h) sum(h$lambda > 1e-10 * h$lambda[1])
  k <- above(b)
  expect_identical(above(a), k)
  expect_identical(a$added[seq_len(k - 1)], b$added[seq_len(k - 1)])
  expect_lt(max(abs(as.matrix(a$beta)[, seq_len(k)] - as.matrix(b$beta)[, seq_len(k)])), 1e-8 * max(abs(as.matrix(b$beta))))
})

test_that("G: the fused lasso lets no increment back in at once after it left", {
  set.seed(11064); p <- sample(1:60, 1); n <- p + sample(3:40, 1); X <- matrix(rnorm(n * p), n)
  beta <- rep(rnorm(4, 0, 2), length.out = p)[order(rep(1:4, length.out = p))]; X <- X %*% chol(0.8^abs(outer(1:p, 1:p, "-")))
  y <- drop(X %*% beta) + rnorm(n)
  f <- fused_lasso_path(X, y)
  B <- as.matrix(f$theta)
  expect_equal(sum(colSums(abs(B[, -1L] - B[, -ncol(B)])) == 0 & f$added == 0L & f$dropped == 0L), 0)
  Z <- t(apply(X, 1L, function(r) rev(cumsum(rev(r)))))
  expect_lt(path_violation(sweep(Z, 2L, colMeans(Z)), y - mean(y), B, setdiff(seq_len(p), f$ignored)), 1e-8)
  expect_lt(rss_above_lm(f, X, y), 1e-10)
  skip_if_not_installed("genlasso")
  xc <- sweep(X, 2L, colMeans(X))
  D <- rbind(c(1, rep(0, p - 1)), diff(diag(p)))
  g <- genlasso::genlasso(y - mean(y), xc, D, approx = FALSE, verbose = FALSE)
  k <- which.min(abs(g$lambda - 1.58e-4 * max(f$lambda)))
  mine <- coef(f, s = g$lambda[k], mode = "lambda")[-1]
  expect_lt(max(abs(mine - g$beta[, k])), 1e-6 * max(abs(g$beta[, k])))
})

test_that("H: duplicated columns keep the sign condition to the end", {
  set.seed(5055); n <- sample(30:80, 1); p <- sample(60:200, 1); x <- matrix(rnorm(n * p), n, p)
  k <- sample(1:3, 1); src <- sample(p, k); pos <- sample(p + k); x <- cbind(x, x[, src, drop = FALSE])[, pos]; p <- p + k
  b <- numeric(p); nz <- sample(p, min(p, sample(3:15, 1))); b[nz] <- rnorm(length(nz), sd = 2) / apply(x[, nz, drop = FALSE], 2, sd)
  y <- drop(x %*% b) + rnorm(n, sd = sample(c(0.1, 1, 3), 1)); f <- lasso_path(x, y, normalize = FALSE)
  expect_lt(fit_violation(f, x), 1e-8)
  expect_equal(empty_steps(f), 0)
})

test_that("exact ties: coefficients that reach 0 together or as a variable catches up all leave, a tie read off by rounding enters", {
  cases <- list(
    # two coefficients reach 0 at the same breakpoint
    "two leave" = list(x = matrix(c(-1, 1, 1, 1, 1, -1, 1, 1, -1, -1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1, -1, 1, -1,
                                    -1, -1, 1, -1, -1, 1, 1, 1, 1, -1, 1), 5), y = c(0, 1, 3, 1, 2)),
    # a coefficient reaches 0 just as a free variable catches up
    "leaves as one enters" = list(x = matrix(c(-1, -1, 1, 1, -1, -1, 1, 1, 1, -1, -1, -1, 1, -1, 1, -1, -1, 1, 1, 1,
                                               1, 1, 1, -1, 1, 1, 1, 1, 1, 1, -1, -1, 1, 1, 1, 1, 1, -1, 1, 1, -1, -1), 7),
                                  y = c(1, 3, 1, 2, 1, 2, 1)),
    # as one leaves, another is tied, its correlation a few ulps of the
    # coefficients' size off the level
    "tie read off" = list(x = matrix(c(1, -1, 1, -1, -1, 1, -1, 1, 1, -1, 1, 1, 1, -1, -1, -1, -1, -1, 1, -1, -1, -1,
                                       -1, -1, -1, -1, -1, 1, 1, 1, -1, 1, -1, -1, -1, 1, 1, 1, -1, -1, -1, 1, 1, 1, -1,
                                       1, -1, 1, -1, -1, -1, 1, 1, 1, -1, -1, -1, 1, 1, 1, -1, -1, -1, 1, -1, -1, -1, -1,
                                       1, 1, -1, 1, -1, 1, -1, 1, -1, -1, 1, -1, -1, -1, -1, 1, 1, -1, 1, 1, 1, -1, 1, 1,
                                       -1, -1, -1, 1, 1, 1, 1, -1, 1, 1, 1, -1, 1, 1, -1, 1, 1, 1, -1, -1, -1, 1, 1, 1,
                                       -1, 1, -1, -1, -1, 1, 1, -1, -1, -1, -1, -1, 1, 1, 1, 1, 1, -1, 1, 1, -1, 1, 1, 1,
                                       -1, 1, -1, 1, 1, 1, -1, 1, -1, 1), 10), y = c(1, 2, 1, 3, 1, 3, 2, 2, 3, 1)))
  for (name in names(cases)) {
    d <- cases[[name]]
    f <- lasso_path(d$x, d$y, normalize = FALSE)
    expect_lt(fit_violation(f, d$x), 1e-12, label = name)
    expect_equal(empty_steps(f), 0, label = name)
    if (exact_available())
      expect_lt(exact_objective_gap(d$x, d$y, as.matrix(f$beta), f$lambda), 1e-12, label = name)
  }
})

test_that("a path cut by max_steps within a group of tied entrants ends on a lasso solution", {
  # Each entrant is a step of its own: a cut group lets in only the
  # entrants its sign check keeps, and a step that leaves tied ones out for
  # the bound does not move. Balanced +-1 designs cut at each of their first
  # steps; the fuzzer's case, where the sign check lets in the second of
  # two tied columns alone.
  for (seed in 1:40) {
    d <- ties(seed)
    for (ms in 1:6) {
      f <- suppressWarnings(lasso_path(d$x, d$y, normalize = d$normalize, max_steps = ms))
      expect_lt(fit_violation(f, d$x), 1e-8, label = sprintf("ties, seed %d, max_steps %d", seed, ms))
      expect_equal(empty_steps(f), 0)
    }
  }
  x <- matrix(c(1, 0, 0, -1, 0, -1, 0, 1, -1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0), 12)
  x <- cbind(x, 2 * x[, 1], c(1, 0, -1, -1, -1, -1, -1, -1, -1, -1, 0, -1))
  y <- -x[, 4]
  full <- lasso_path(x, y, normalize = FALSE)
  cut <- suppressWarnings(lasso_path(x, y, normalize = FALSE, max_steps = 1))
  expect_identical(cut$added[1], full$added[1])
  expect_lt(fit_violation(cut, x), 1e-8)
})

test_that("the families: conditions at every breakpoint, least squares where claimed, sparse = dense", {
  judge <- function(d) {
    f <- suppressMessages(lasso_path(d$x, d$y, normalize = d$normalize))
    x <- as.matrix(d$x)
    bad <- character()
    if (fit_violation(f, x) > 1e-8) bad <- "conditions"
    if (identical(f$stop, "least squares") && nrow(x) > ncol(x) + 1 && rss_above_lm(f, x, d$y) > 1e-8)
      bad <- c(bad, "least squares")
    if (empty_steps(f) > 0) bad <- c(bad, "empty step")
    if (methods::is(d$x, "sparseMatrix")) {
      g <- suppressMessages(lasso_path(x, d$y, normalize = d$normalize))
      # the same path down to the rounding level of the penalty (below it a
      # step fits rounding noise, and whether one more is taken depends on
      # the products' rounding); the same columns set aside, unless the
      # only difference is a column that neither path ever let in
      above <- function(h) sum(h$lambda > 1e-10 * h$lambda[1])
      k <- min(above(f), above(g))
      same_path <- above(f) == above(g) && identical(f$added[seq_len(k - 1)], g$added[seq_len(k - 1)]) &&
        identical(f$dropped[seq_len(k - 1)], g$dropped[seq_len(k - 1)]) &&
        abs(f$rss[k] - g$rss[k]) <= 1e-10 * f$rss[1]
      unused <- setdiff(union(setdiff(f$ignored, g$ignored), setdiff(g$ignored, f$ignored)), c(f$added, g$added))
      if (!same_path || !setequal(union(f$ignored, unused), union(g$ignored, unused)))
        bad <- c(bad, "sparse != dense")
    }
    bad
  }
  families <- list("near copies" = function(s) near_copies(s, c(-6, -1)), "ties +-1" = ties,
                   "mixed scales" = function(s) mixed_scales(s, c(4, 12, 30, 100)),
                   "duplicated columns" = duplicated_columns, "sparse = dense" = sparse_design, tall = tall,
                   "cv folds" = cv_folds)
  for (name in names(families)) {
    for (seed in 1:150) {
      bad <- judge(families[[name]](seed))
      expect_identical(bad, character(0), label = sprintf("%s, seed %d", name, seed))
    }
  }
})
