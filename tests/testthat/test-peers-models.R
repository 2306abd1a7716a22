# The models against the packages that fit them, when installed: lars
# (type "lar" and "forward.stagewise", intercept = FALSE), glmnet (weights,
# penalty.factor, lower.limits = 0, intercept = FALSE, on glmnet's scale of
# lambda) and scikit-learn's lars_path(positive = True), whose results are
# stored as fixtures (bench/sklearn_positive.py writes them).

# The distinct breakpoints of a p x S coefficient matrix (steps of length 0
# dropped: each package records ties and drops its own way).
distinct_steps <- function(B) B[, c(TRUE, colSums(abs(B[, -1, drop = FALSE] - B[, -ncol(B), drop = FALSE])) > 0),
                                drop = FALSE]

# Forward stagewise at lars's penalty levels: on near ties the two may split a
# breakpoint into steps of lengths near zero differently, so breakpoints are
# not counted but the coefficients compared at each of lars's levels.
at_lars_levels <- function(ref, fit) {
  R <- t(ref$beta)
  B <- coef(fit, s = pmin(c(ref$lambda, 0)[seq_len(ncol(R))], fit$lambda[1]), mode = "lambda")[-1, , drop = FALSE]  # no intercept row
  max(abs(B - R)) / max(abs(R))
}

peer_designs <- function() {
  set.seed(11)
  out <- list(diabetes = list(x = as.matrix(diabetes[, 1:10]), y = diabetes$y))
  for (k in 1:6) {
    n <- c(30, 50, 80)[1 + k %% 3]; p <- c(8, 12, 20)[1 + k %% 3]
    x <- matrix(rnorm(n * p), n) %*% diag(runif(p, 0.5, 2))
    if (k %% 2 == 0) x[, 2] <- x[, 1] + 0.3 * rnorm(n)
    out[[paste0("random", k)]] <- list(x = x, y = drop(x[, 1:4] %*% c(2, -1, 1, 0.5)) + rnorm(n))
  }
  out
}

test_that("least angle regression and forward stagewise equal lars breakpoint by breakpoint", {
  skip_if_not_installed("lars")
  worst <- c(lar = 0, forward.stagewise = 0, lasso_no_intercept = 0)
  for (d in peer_designs()) {
    for (type in c("lar", "forward.stagewise")) {
      ref <- lars::lars(d$x, d$y, type = type)
      fit <- lasso_path(d$x, d$y, type = if (type == "lar") "lar" else "stagewise")
      if (type == "lar") {
        R <- distinct_steps(t(ref$beta)); B <- distinct_steps(as.matrix(fit$beta))
        expect_identical(ncol(B), ncol(R))
        if (ncol(B) == ncol(R)) worst[type] <- max(worst[type], max(abs(B - R)) / max(abs(R)))
        expect_identical(fit$added, unname(unlist(ref$actions)))
      } else worst[type] <- max(worst[type], at_lars_levels(ref, fit))
    }
    ref <- lars::lars(d$x, d$y, type = "lasso", intercept = FALSE)
    fit <- lasso_path(d$x, d$y, intercept = FALSE)
    R <- distinct_steps(t(ref$beta)); B <- distinct_steps(as.matrix(fit$beta))
    expect_identical(ncol(B), ncol(R))
    if (ncol(B) == ncol(R)) worst["lasso_no_intercept"] <- max(worst["lasso_no_intercept"], max(abs(B - R)) / max(abs(R)))
  }
  expect_lt(max(worst), 1e-9)
})

test_that("weights, penalty factors, non-negative and no-intercept fits equal glmnet at its lambda", {
  skip_if_not_installed("glmnet")
  compare <- function(g, fit, factor) {
    lam <- g$lambda * factor
    lam <- lam[lam > min(fit$lambda) & lam <= fit$lambda[1]]
    B <- as.matrix(stats::coef(g, s = lam / factor))
    A <- coef(fit, s = lam, mode = "lambda")
    max(abs(A - B)) / max(abs(B))
  }
  worst <- 0
  # at thresh = 1e-20 glmnet may stop short of the smallest lambdas (with a
  # warning) and returns the others, which are compared
  glmnet <- function(...) suppressWarnings(glmnet::glmnet(..., thresh = 1e-20))
  for (d in peer_designs()) {
    n <- nrow(d$x); p <- ncol(d$x)
    set.seed(n + p)
    w <- rexp(n)
    pf <- sample(c(0, 0.5, 1, 2, Inf), p, TRUE, prob = c(1, 2, 4, 2, 1)); pf[1] <- 1
    g <- glmnet(d$x, d$y, weights = w, penalty.factor = pf, standardize = FALSE)
    worst <- max(worst, compare(g, lasso_path(d$x, d$y, weights = w, penalty_factor = pf, normalize = FALSE), n))
    g <- glmnet(d$x, d$y, lower.limits = 0, standardize = FALSE)
    worst <- max(worst, compare(g, lasso_path(d$x, d$y, positive = TRUE, normalize = FALSE), n))
    g <- glmnet(d$x, d$y, intercept = FALSE, weights = w, standardize = FALSE)
    worst <- max(worst, compare(g, lasso_path(d$x, d$y, intercept = FALSE, weights = w, normalize = FALSE), n))
    # normalized columns against standardize = TRUE: lambda = sqrt(n) lambda_glmnet
    g <- glmnet(d$x, d$y, weights = w)
    worst <- max(worst, compare(g, lasso_path(d$x, d$y, weights = w), sqrt(n)))
  }
  # glmnet's coordinate descent converges to about 1e-10 of the coefficients
  expect_lt(worst, 1e-7)
})

test_that("the positive lasso equals scikit-learn's lars_path(positive = True) at its breakpoints", {
  for (case in c("diabetes", "gauss_40x10", "correlated_30x15")) {
    ref <- as.matrix(utils::read.csv(test_path("fixtures", paste0("sklearn-positive-", case, ".csv"))))
    d <- if (case == "diabetes") cbind(as.matrix(diabetes[, 1:10]), y = diabetes$y) else
      as.matrix(utils::read.csv(test_path("fixtures", paste0("sklearn-positive-", case, "-data.csv"))))
    x <- d[, -ncol(d)]; y <- d[, ncol(d)]
    fit <- lasso_path(x, y, positive = TRUE)
    # scikit-learn's last point can still carry a positive correlation (its
    # path is wrong at its very end): the conditions, not that point, judge
    # it; the points before it are compared
    keep <- seq_len(nrow(ref) - 1L)
    lam <- ref[keep, "lambda"]
    A <- coef(fit, s = pmin(lam, fit$lambda[1]), mode = "lambda")[-1L, , drop = FALSE]
    B <- t(ref[keep, -1L, drop = FALSE])
    expect_lt(max(abs(A - B)) / max(abs(B)), 1e-9, label = case)
    expect_lt(lasso_kkt(model_problem(x, y), fit, positive = TRUE), 1e-9)
  }
})
