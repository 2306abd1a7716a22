# The elastic net with the models' arguments (weights, penalty factors,
# positive, no intercept) against the lasso path of the explicitly augmented
# design, its optimality conditions, glmnet, and sparse, tall and threaded
# fits of the same data.

test_that("the elastic net of every model is the lasso of its augmented design, and meets its conditions", {
  for (name in names(enet_models)) for (kind in c("gauss", "ties", "duplicates", "scales")) for (seed in 1:3) {
    m <- enet_models[[name]]
    d <- model_family(kind, seed)
    for (l2 in c(0.05, 4)) {
      fit <- fit_enet_model(d, m, l2)
      pb <- problem_of(d, m)
      aug <- augmented_enet(pb, d$y, l2, model_args(d, m)$penalty_factor, positive = isTRUE(m$positive))
      label <- paste(name, kind, seed, l2)
      expect_equal(fit$steps, aug$fit$steps, label = label)
      if (fit$steps != aug$fit$steps) next
      B <- as.matrix(fit$beta)
      scale <- max(abs(aug$beta), 1e-300)
      expect_lt(max(abs(B - aug$beta)) / scale, 1e-9, label = label)
      expect_lt(max(abs(fit$lambda - aug$fit$lambda)) / fit$lambda[1], 1e-9, label = label)
      expect_equal(unname(fit$a0), unname(aug$a0), tolerance = 1e-9, label = label)
      v <- augmented_kkt(pb, d$y, fit, aug, positive = isTRUE(m$positive))
      expect_lt(v, 1e-9, label = label)
    }
  }
})

test_that("rss and degrees of freedom are those of the estimate with weights, factors and unpenalized variables", {
  d <- model_family("gauss", 5)
  for (m in enet_models[c("all", "raw_scales", "factors")]) {
    l2 <- 1.5
    fit <- fit_enet_model(d, m, l2)
    pb <- problem_of(d, m)
    r <- d$y - sweep(d$x %*% as.matrix(fit$beta), 2L, fit$a0, "+")
    expect_equal(unname(fit$rss), unname(colSums(pb$w * r^2)), tolerance = 1e-10)
    # tr(F (X'X + lambda2 diag(f))^-1 X'X) on the active penalized columns of
    # the weighted, normalized design with the unpenalized ones projected
    # out, F = diag(1 + lambda2 f), plus one per unpenalized variable
    s <- ifelse(pb$s > 0, pb$s, 1)
    X <- sqrt(pb$w) * sweep(pb$xc, 2L, s, "/")
    free <- which(pb$f == 0)
    if (length(free)) {
      Q <- span_basis(X[, free, drop = FALSE])
      X <- X - Q %*% crossprod(Q, X)
    }
    for (k in seq_len(fit$steps + 1L)) {
      a <- setdiff(which(fit$beta[, k] != 0), free)
      G <- crossprod(X[, a, drop = FALSE])
      ref <- if (length(a)) sum(diag((1 + l2 * pb$f[a]) * solve(G + diag(l2 * pb$f[a], length(a)), G))) else 0
      expect_equal(unname(fit$df_enet[k]), ref + sum(fit$beta[free, k] != 0), tolerance = 1e-10)
    }
  }
  expect_output(print(fit_enet_model(d, enet_models$all, 1)),
                "1/2 weighted RSS \\+ lambda2/2 \\* sum f_j \\* b_j\\^2 .*b_j = coefficient_j / \\(1 \\+ lambda2 \\* f_j\\)")
})

test_that("glmnet fits the naive elastic net of the models at its matching penalty", {
  skip_if_not_installed("glmnet")
  # With sum(w) = n, glmnet's objective (1/2n) sum w r^2 + lg sum f (alpha |b| +
  # (1 - alpha) b^2 / 2) on columns of unit weighted variance, and of a
  # response of unit weighted variance (glmnet scales y before its ridge
  # term), is 1/n times the naive elastic net of the normalized columns at
  # lambda = sqrt(n) lg alpha and lambda2 = lg (1 - alpha); on raw columns at
  # lambda = n lg alpha and lambda2 = n lg (1 - alpha). (Without an
  # intercept glmnet still divides the columns by their centred standard
  # deviations, where the model divides by their raw norms: that case is
  # compared on raw columns.)
  d <- model_family("gauss", 11)
  n <- nrow(d$x)
  d$w <- d$w + 0.1
  d$pf <- c(0.5, 2, 1, 1, 3, rep(1, ncol(d$x) - 5))
  for (m in list(list(weights = TRUE), list(weights = TRUE, pf = TRUE), list(weights = TRUE, positive = TRUE),
                 list(pf = TRUE, normalize = FALSE), list(weights = TRUE, intercept = FALSE, normalize = FALSE))) {
    a <- model_args(d, m)
    w <- if (is.null(a$weights)) rep(1, n) else a$weights * n / sum(a$weights)
    yc <- if (a$intercept) d$y - sum(w * d$y) / n else d$y
    dm <- d
    dm$y <- d$y / sqrt(sum(w * yc^2) / n)
    l2 <- 0.8
    fit <- fit_enet_model(dm, m, l2)
    f <- if (is.null(a$penalty_factor)) rep(1, ncol(d$x)) else a$penalty_factor * ncol(d$x) / sum(a$penalty_factor)
    for (k in 2:4) {
      lam <- fit$lambda[k]
      if (a$normalize) { lg <- l2 + lam / sqrt(n); alpha <- lam / sqrt(n) / lg }
      else { lg <- (lam + l2) / n; alpha <- lam / (lam + l2) }
      g <- glmnet::glmnet(d$x, dm$y, weights = a$weights, penalty.factor = f, alpha = alpha,
                          lambda = lg, standardize = a$normalize, intercept = a$intercept,
                          lower.limits = if (a$positive) 0 else -Inf, thresh = 1e-22, maxit = 1e7)
      b <- as.numeric(fit$beta[, k]) / (1 + l2 * f)
      expect_lt(max(abs(as.numeric(stats::coef(g))[-1L] - b)) / max(abs(b)), 1e-8)
    }
  }
})

test_that("sparse designs equal dense ones, tall designs their augmented lasso, and threads change nothing", {
  set.seed(21)
  n <- 30; p <- 14
  x <- matrix(rnorm(n * p), n, p) * (runif(n * p) < 0.4)
  x[, 3] <- x[, 2]
  wide <- list(x = x, y = drop(x[, 1:4] %*% c(2, -1, 1, 3)) + rnorm(n), w = rexp(n) * (runif(n) > 0.1),
               pf = c(0, 1, 2, 0.5, Inf, rep(1, p - 5)))
  N <- 3000
  z <- matrix(rnorm(N * 6), N, 6) %*% diag(c(1, 10, 0.1, 1, 1, 3))
  tall <- list(x = z, y = drop(z %*% c(1, 0, 2, 0, -1, 0)) + rnorm(N), w = rexp(N), pf = c(1, 0, 2, 1, 0.5, 1))
  models <- c(list(plain = list()), enet_models[c("all", "positive_weighted", "factors")])
  for (name in names(models)) {
    m <- models[[name]]
    dense <- fit_enet_model(wide, m, 0.7)
    sparse <- fit_enet_model(wide, m, 0.7, x = Matrix::Matrix(wide$x, sparse = TRUE))
    expect_equal(sparse$lambda, dense$lambda, tolerance = 1e-10, label = name)
    expect_equal(as.matrix(sparse$beta), as.matrix(dense$beta), tolerance = 1e-10, label = name)
    expect_identical(fit_enet_model(wide, m, 0.7, threads = 3)$beta, dense$beta)
    expect_identical(fit_enet_model(wide, m, 0.7, x = Matrix::Matrix(wide$x, sparse = TRUE), threads = 3)$beta,
                     sparse$beta)
    one <- fit_enet_model(tall, m, 2)
    aug <- augmented_enet(problem_of(tall, m), tall$y, 2, model_args(tall, m)$penalty_factor,
                          positive = isTRUE(m$positive))
    expect_equal(one$steps, aug$fit$steps, label = name)
    expect_lt(max(abs(as.matrix(one$beta) - aug$beta)) / max(abs(aug$beta)), 1e-9, label = name)
    expect_equal(unname(one$rss), unname(colSums(problem_of(tall, m)$w *
                                                 (tall$y - sweep(tall$x %*% as.matrix(one$beta), 2L, one$a0, "+"))^2)),
                 tolerance = 1e-9, label = name)
    expect_identical(fit_enet_model(tall, m, 2, threads = 3)$beta, one$beta)
  }
})

test_that("cross-validation over lambda2 refits every fold with the model", {
  d <- model_family("gauss", 8)
  folds <- rep_len(1:4, nrow(d$x))
  cv <- cv_lasso_path(d$x, d$y, lambda2 = c(0, 0.5, 5), weights = d$w + 0.1, penalty_factor = pmax(d$pf, 0.5),
                      intercept = FALSE, folds = folds)
  expect_true(cv$lambda2 %in% c(0, 0.5, 5))
  expect_equal(nrow(cv$lambda2_table), 3L)
  one <- cv_lasso_path(d$x, d$y, lambda2 = 0.5, weights = d$w + 0.1, penalty_factor = pmax(d$pf, 0.5),
                       intercept = FALSE, folds = folds)
  expect_equal(cv$cv_lambda2[, 2], unname(one$cv), ignore_attr = TRUE)
})
