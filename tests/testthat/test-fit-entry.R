# The entry points of the R functions (pathFit, cvFit, foldFit) and the
# soundness of their paths on awkward data: near copies of columns, fused
# designs whose columns differ in scale by 1e16, units from 1e-300 to 1e300.

fit_options <- function(...) {
  o <- list(max_steps = 1000L, eps = 2^-52, verbose = FALSE, fused = FALSE, normalize = FALSE, threads = 1L)
  modifyList(o, list(...))
}
path_fit <- function(x, y, ...) .Call("pathFit", x, y, fit_options(...), PACKAGE = "tolvar")

# Worst violation of the lasso conditions at the breakpoints of a path, with
# set-aside columns not judged (the path is the lasso path of the columns it
# keeps) and the penalty level read from the active column of smallest
# scale (the most accurate). per_column: each column on its own scale
# |x_j| |y|, judged where the penalty lies above its rounding level
# (1e-10 |x_j| |y|); otherwise relative to the first step's largest
# correlation C0, at breakpoints whose penalty exceeds 1e-10 C0.
kkt_conditions <- function(x, y, res, per_column = TRUE) {
  xc <- sweep(x, 2L, colMeans(x)); yc <- y - mean(y)
  scale <- sqrt(colSums(xc^2)) * sqrt(sum(yc^2))
  keep <- setdiff(seq_len(ncol(x)), res$ignored)
  C0 <- max(abs(crossprod(xc, yc)))
  ref <- if (per_column) scale else rep(C0, ncol(x))
  B <- path_matrix(res, ncol(x))
  worst <- 0
  for (k in seq_len(ncol(B))) {
    cor <- drop(crossprod(xc, yc - xc %*% B[, k]))
    nz <- which(B[, k] != 0)
    lam <- if (length(nz)) abs(cor[nz[which.min(scale[nz])]]) else max(abs(cor[keep]))
    judged <- keep[lam > 1e-10 * ref[keep]]
    on <- intersect(judged, nz)
    if (length(on)) worst <- max(worst, abs(cor[on] - sign(B[on, k]) * lam) / ref[on])
    if (length(judged)) worst <- max(worst, (abs(cor[judged]) - lam) / ref[judged])
  }
  worst
}

test_that("pathFit gives the lars path with RSS, penalty, scales and the reason it ended", {
  d <- diabetes_xy()
  ref <- core_lars(d$x, d$y)
  res <- path_fit(d$x, d$y)
  # the lars list calls the L1 norms "lambda"; here lambda is the penalty
  expect_equal(setNames(res[c("norm", setdiff(names(ref), "lambda"))], names(ref)), ref, tolerance = 1e-10)
  B <- path_matrix(res, 10)
  xc <- sweep(d$x, 2L, colMeans(d$x)); yc <- d$y - mean(d$y)
  rss <- colSums((yc - xc %*% B)^2)
  expect_equal(res$rss, rss, tolerance = 1e-10)
  # the penalty is the common |correlation| of the active variables
  pen <- vapply(seq_len(ncol(B)), function(k) max(abs(crossprod(xc, yc - xc %*% B[, k]))), 0)
  expect_lt(max(abs(res$lambda - pen)) / pen[1], 1e-10)
  expect_identical(res$stop, "least squares")
  expect_identical(res$scales, rep(1, 10))
  expect_equal(res$means, unname(colMeans(d$x)))
})

test_that("pathFit normalizes in the core and maps the columns back", {
  set.seed(4)
  x <- cbind(matrix(rnorm(60), 20), 3, rnorm(20) * 1e6)
  y <- rnorm(20)
  res <- path_fit(x, y, normalize = TRUE)
  expect_identical(res$constant, 4L)
  expect_identical(res$scales[4], 0)
  xc <- sweep(x, 2L, colMeans(x))
  expect_equal(res$scales[-4], sqrt(colSums(xc^2))[-4])
  ref <- core_lars(sweep(x[, -4], 2L, res$scales[-4], "/"), y)
  map <- c(1, 2, 3, 5)
  expect_identical(res$evoAddIdx, ifelse(ref$evoAddIdx == 0L, 0L, as.integer(map[pmax(ref$evoAddIdx, 1)])))
  expect_equal(unlist(res$varCoeff), unlist(ref$varCoeff), tolerance = 1e-10)
})

test_that("pathFit: the empty path, the step bound, a zero correlation, and silence", {
  set.seed(1)
  x <- matrix(rnorm(200), 20); y <- rnorm(20)
  empty <- path_fit(x, y, max_steps = 0L)
  expect_identical(empty$step, 0L)
  expect_identical(empty$stop, "step bound")
  expect_equal(empty$rss, sum((y - mean(y))^2))
  expect_identical(path_fit(x, y, max_steps = 3L)$stop, "step bound")
  out <- capture.output(res <- path_fit(x, rep(2, 20)))
  expect_identical(res$stop, "zero correlation")
  expect_identical(out, character(0))
  trace <- capture.output(path_fit(x, y, verbose = TRUE))
  expect_true(any(grepl("LARS ALGORITHM", trace)))
  expect_true(any(grepl("^Step 1 : Variable [0-9]+ added$", trace)))
})

test_that("a long path's models: the same without the step lists, sound after collections and serialization", {
  # (vectors of more than 4096 values are allocated outside R's heap count)
  set.seed(3)
  x <- matrix(rnorm(60 * 80), 60); y <- rnorm(60)
  full <- path_fit(x, y)
  bare <- path_fit(x, y, step_lists = FALSE)
  expect_null(bare$varIdx)
  expect_null(bare$varCoeff)
  expect_identical(bare[setdiff(names(bare), c("varIdx", "varCoeff"))], full[setdiff(names(full), c("varIdx", "varCoeff"))])
  expect_gt(length(bare$model$x), 4096)
  expect_gt(length(bare$relaxed$model$i), 4096)
  fit <- lasso_path(x, y, normalize = FALSE)
  copy <- unserialize(serialize(fit, NULL))
  invisible(gc(full = TRUE)); invisible(gc(full = TRUE))
  expect_identical(copy$beta, fit$beta)
  expect_identical(copy$relaxed, fit$relaxed)
  # the models hold the step lists' coefficients (in the data's units: here the same)
  expect_equal(unname(as.matrix(fit$beta)), path_matrix(full, ncol(x)), tolerance = 1e-12)
})

test_that("pathFit fused equals fusion, and cvFit / foldFit the fold computation", {
  set.seed(2)
  x <- matrix(rnorm(300), 30); y <- rnorm(30)
  fused <- path_fit(x, y, fused = TRUE)
  names(fused)[1] <- "lambda"
  expect_equal(fused[1:8], core_fusion(x, y, max_steps = 1000L)[names(core_lars(x, y))])
  folds <- rep_len(1:5, 30)
  fr <- seq(0, 1, by = 0.1)
  cv <- .Call("cvFit", x, y, folds, fr, fit_options(), PACKAGE = "tolvar")
  ref <- core_cv(x, y, folds = folds, fraction = fr, max_steps = 1000L)
  expect_equal(cv$cv, ref$cv)
  expect_equal(cv$cvError, ref$cvError)
  expect_equal(dim(cv$foldErrors), c(11L, 5L))
  for (k in 1:5)
    expect_identical(.Call("foldFit", x, y, folds, k, fr, fit_options(), PACKAGE = "tolvar"), cv$foldErrors[, k])
  # a fold by hand: fit on the other folds, mean squared error on this one
  train <- folds != 3
  fit <- path_fit(x[train, ], y[train])
  B <- path_matrix(fit, 10)
  beta <- coef_at_fraction(B, 0.5)
  pred <- fit$mu + sweep(x[!train, ], 2L, colMeans(x[train, ])) %*% beta
  expect_equal(cv$foldErrors[6, 3], mean((y[!train] - pred)^2))
  expect_error(.Call("foldFit", x, y, folds, 6L, fr, fit_options(), PACKAGE = "tolvar"), "fold must be")
  expect_error(.Call("cvFit", x, y, folds[-1], fr, fit_options(), PACKAGE = "tolvar"), "folds must have")
  expect_error(.Call("pathFit", x, y, list(eps = 1), PACKAGE = "tolvar"), "options has no element `max_steps`")
  expect_error(path_fit(x, y, threads = 0L), "option `threads`")
})

test_that("near copies of a column give sound paths at every distance", {
  set.seed(8)
  for (delta in 10^c(-12, -10, -8, -7, -6)) for (normalize in c(FALSE, TRUE)) for (trial in 1:6) {
    n <- sample(c(5, 12, 40, 120), 1); p <- sample(c(4, 10, 25), 1)
    x <- matrix(rnorm(n * p), n)
    jk <- sample(p, 2)
    x[, jk[1]] <- x[, jk[2]] + delta * rnorm(n)
    y <- drop(x %*% rnorm(p)) + rnorm(n)
    res <- path_fit(x, y, normalize = normalize)
    label <- sprintf("delta %g, normalize %s, %d x %d", delta, normalize, n, p)
    xs <- if (normalize) sweep(x, 2L, ifelse(res$scales > 0, res$scales, 1), "/") else x
    expect_true(all(is.finite(unlist(res$varCoeff))), label = label)
    expect_lte(max(diff(res$rss)), 1e-8 * res$rss[1], label = label)
    expect_lt(kkt_conditions(xs, y, res), 1e-8, label = label)
  }
})

test_that("fused designs whose columns differ in scale by 1e16 keep the RSS falling", {
  set.seed(9)
  for (trial in 1:30) {
    n <- sample(c(10, 30, 100), 1); p <- sample(c(4, 10, 20), 1)
    x <- matrix(rnorm(n * p), n) %*% diag(10^sample(c(-8, 0, 8), p, TRUE))
    y <- rnorm(n)
    res <- path_fit(x, y, fused = TRUE)
    expect_true(all(is.finite(unlist(res$varCoeff))))
    expect_lte(max(diff(res$rss)), 1e-8 * res$rss[1])
    xf <- t(apply(x, 1L, function(r) rev(cumsum(rev(r)))))
    # within the rounding of the correlations' terms (large increments of
    # nearly equal sums make the residual a difference of large numbers)
    expect_lt(path_violation(sweep(xf, 2L, colMeans(xf)), y - mean(y), path_matrix(res, p),
                             setdiff(seq_len(p), res$ignored)), 1e-8)
  }
})

test_that("units from 1e-300 to 1e300 only scale the path", {
  d <- diabetes_xy()
  for (normalize in c(FALSE, TRUE)) {
    base <- path_fit(d$x, d$y, normalize = normalize)
    for (kx in c(-300, -150, 150, 300)) for (ky in c(-150, 0, 150)) {
      if (!normalize && abs(ky - kx) > 300) next
      res <- path_fit(d$x * 10^kx, d$y * 10^ky, normalize = normalize)
      f <- if (normalize) 10^ky else 10^(ky - kx)
      label <- sprintf("normalize %s, x 1e%d, y 1e%d", normalize, kx, ky)
      expect_identical(res$evoAddIdx, base$evoAddIdx, label = label)
      expect_equal(unlist(res$varCoeff) / f, unlist(base$varCoeff), tolerance = 1e-12, label = label)
      expect_equal(res$mu / 10^ky, base$mu, tolerance = 1e-14, label = label)
    }
  }
  expect_error(path_fit(d$x * 1e-300, d$y * 1e300), "cannot be represented")
})

test_that("columns whose scales differ by up to 1e16 end at the least-squares fit", {
  set.seed(1)
  n <- 50; x1 <- rnorm(n); x2 <- rnorm(n)
  y <- 2 * x2 + 0.5 * x1 + 0.01 * rnorm(n)
  for (s in c(1e8, 1e14, 1e16)) {
    X <- cbind(x1 * s, x2)
    res <- path_fit(X, y)
    expect_identical(res$step, 2L)
    b <- numeric(2); b[res$varIdx[[3]]] <- res$varCoeff[[3]]
    expect_equal(b, unname(coef(lm(y ~ X))[-1]), tolerance = 1e-13)
  }
})

test_that("tall designs, compressed inside the solver, give the direct path in fits, folds and fusion", {
  set.seed(21)
  n <- 300; p <- 6
  x <- matrix(rnorm(n * p), n) %*% matrix(runif(p * p), p) + 3
  y <- drop(x %*% rnorm(p)) + rnorm(n)
  res <- path_fit(x, y)
  B <- path_matrix(res, p)
  ref <- reference_path(x, y)
  expect_equal(dim(B), dim(ref))
  expect_lt(max(abs(B - ref)) / max(abs(ref)), 1e-10)
  xc <- sweep(x, 2L, colMeans(x))
  expect_equal(res$rss, colSums((y - mean(y) - xc %*% B)^2), tolerance = 1e-10)
  # the fused model on the reverse cumulative sums
  xf <- t(apply(x, 1L, function(r) rev(cumsum(rev(r)))))
  fu <- path_fit(x, y, fused = TRUE)
  reff <- reference_path(xf, y)
  expect_lt(max(abs(path_matrix(fu, p) - reff)) / max(abs(reff)), 1e-9)
  # every fold is tall too: errors from the reference path of the training rows
  folds <- rep_len(1:3, n)
  fr <- c(0.3, 0.7, 1)
  cv <- .Call("cvFit", x, y, folds, fr, fit_options(), PACKAGE = "tolvar")
  for (k in 1:3) {
    tr <- folds != k
    Bk <- reference_path(x[tr, ], y[tr])
    err <- vapply(fr, function(f) {
      b <- coef_at_fraction(Bk, f)
      pred <- mean(y[tr]) + sweep(x[!tr, ], 2L, colMeans(x[tr, ])) %*% b
      mean((y[!tr] - pred)^2)
    }, 0)
    expect_equal(cv$foldErrors[, k], err, tolerance = 1e-10)
  }
  # asked for, the path of all the rows from the merge of the folds' summaries
  expect_null(cv$fit)
  whole <- .Call("cvFit", x, y, folds, fr, c(fit_options(), with_fit = TRUE), PACKAGE = "tolvar")
  expect_identical(whole$foldErrors, cv$foldErrors)
  expect_lt(max(abs(path_matrix(whole$fit, p) - ref)) / max(abs(ref)), 1e-10)
  expect_equal(whole$fit$rss, res$rss, tolerance = 1e-10)
  expect_equal(whole$fit$lambda, res$lambda, tolerance = 1e-10)
})
