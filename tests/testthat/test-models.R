# The models of lasso_path(): each against its own optimality conditions at
# every breakpoint (helper-models.R) on families with exact ties, duplicated
# columns and uneven scales; their combinations; dense, sparse and tall
# designs; the early stops; the errors for what is not offered.

model_args <- list(
  lasso = list(),
  positive = list(positive = TRUE),
  weights = list(weights = "w"),
  factors = list(penalty_factor = "pf"),
  no_intercept = list(intercept = FALSE),
  all = list(weights = "w", penalty_factor = "pf", intercept = FALSE),
  positive_weighted = list(positive = TRUE, weights = "w", intercept = FALSE),
  lar = list(type = "lar"),
  lar_weighted = list(type = "lar", weights = "w", penalty_factor = "pf"),
  stagewise = list(type = "stagewise"),
  stagewise_weighted = list(type = "stagewise", weights = "w", intercept = FALSE)
)

# The fit of a model on a family member, and its worst violation.
fit_model <- function(d, model, sparse = FALSE, threads = 1L, normalize = TRUE) {
  args <- model_args[[model]]
  d$pf[1] <- 1
  if (isTRUE(args$positive)) d$pf[d$pf == 0] <- 1
  vals <- lapply(args, function(a) if (identical(a, "w")) d$w else if (identical(a, "pf")) d$pf else a)
  x <- if (sparse) Matrix::Matrix(d$x, sparse = TRUE) else d$x
  fit <- suppressMessages(do.call(lasso_path, c(list(x = x, y = d$y, normalize = normalize, threads = threads),
                                                vals)))
  pb <- model_problem(d$x, d$y, weights = vals$weights, penalty_factor = vals$penalty_factor,
                      intercept = if (is.null(vals$intercept)) TRUE else vals$intercept, normalize = normalize)
  v <- switch(if (is.null(vals$type)) "lasso" else vals$type,
              lasso = lasso_kkt(pb, fit, positive = isTRUE(vals$positive)),
              lar = lar_kkt(pb, fit),
              stagewise = stagewise_conditions(pb, fit))
  list(fit = fit, violation = v)
}

test_that("every model meets its own conditions at every breakpoint on hard families", {
  for (kind in c("gauss", "ties", "duplicates", "scales"))
    for (seed in 1:10) {
      d <- model_family(kind, seed)
      for (model in names(model_args)) {
        r <- fit_model(d, model, normalize = seed %% 3 != 0)
        expect_lt(r$violation, 1e-9, label = paste(kind, seed, model))
      }
    }
})

test_that("stagewise: an entrant the cone leaves out must not outgrow the active ones", {
  # Exact ties (+-1 columns) where the non-negative least squares leaves an
  # entrant out with a correlation that would then grow past the common one:
  # it has to move again, as a stopped variable would.
  for (case in list(list(seed = 891, model = "stagewise"), list(seed = 95, model = "stagewise_weighted"))) {
    d <- model_family("ties", case$seed)
    expect_lt(fit_model(d, case$model, normalize = case$seed %% 3 != 0)$violation, 1e-9,
              label = paste("ties", case$seed, case$model))
  }
})

test_that("sparse designs, threads and tall designs give the same models", {
  for (seed in 1:3) {
    d <- model_family("gauss", seed)
    for (model in c("positive", "all", "lar_weighted", "stagewise_weighted")) {
      dense <- fit_model(d, model)$fit
      sparse <- fit_model(d, model, sparse = TRUE)$fit
      threaded <- fit_model(d, model, threads = 3L)$fit
      expect_identical(sparse$steps, dense$steps, label = model)
      expect_lt(max(abs(as.matrix(sparse$beta) - as.matrix(dense$beta))), 1e-9 * max(abs(dense$beta)))
      expect_equal(sparse$a0, dense$a0, tolerance = 1e-9)
      expect_identical(threaded$beta, dense$beta)
    }
  }
  # tall: more rows than variables, the design compressed to its factor
  set.seed(9)
  n <- 400; p <- 12
  x <- matrix(rnorm(n * p), n) * rep(c(1, 100), length.out = p)[col(matrix(0, n, p))]
  y <- drop(x[, 1:4] %*% c(1, 0.02, -1, 0.01)) + rnorm(n)
  d <- list(x = x, y = y, w = rexp(n), pf = c(1, 0, rep(c(1, 2), 5)))
  for (model in c("all", "positive_weighted", "lar_weighted", "stagewise_weighted"))
    expect_lt(fit_model(d, model)$violation, 1e-9, label = paste("tall", model))
})

test_that("unpenalized variables are in the model throughout, excluded ones never", {
  d <- model_family("gauss", 4)
  pf <- c(0, 1, Inf, rep(1, ncol(d$x) - 3))
  fit <- lasso_path(d$x, d$y, penalty_factor = pf)
  expect_identical(fit$unpenalized, 1L)
  expect_identical(fit$excluded, 3L)
  expect_true(all(fit$beta[1, ] != 0))
  expect_true(all(fit$beta[3, ] == 0))
  # at the start the unpenalized variable has its least-squares coefficient
  expect_equal(unname(coef(fit, s = 0)), unname(c(coef(lm(d$y ~ d$x[, 1])), rep(0, ncol(d$x) - 1))),
               tolerance = 1e-10)
  # factors are rescaled by the number of columns over their sum (an
  # excluded one counting 1), as glmnet does
  p <- ncol(d$x)
  expect_equal(fit$factors, pf * p / (sum(pf[is.finite(pf)]) + 1))
  # named factors: the columns not named keep 1
  colnames(d$x) <- paste0("v", seq_len(ncol(d$x)))
  named <- lasso_path(d$x, d$y, penalty_factor = c(v1 = 0, v3 = Inf))
  expect_identical(named$beta, lasso_path(d$x, d$y, penalty_factor = pf)$beta)
})

test_that("weights: rows of weight 0 take no part, whole weights are repeated rows", {
  d <- model_family("gauss", 6)
  w <- rep(c(0, 1, 2), length.out = nrow(d$x))
  a <- lasso_path(d$x, d$y, weights = w)
  rep_rows <- rep(seq_len(nrow(d$x)), w)
  b <- lasso_path(d$x[rep_rows, ], d$y[rep_rows])
  expect_identical(a$steps, b$steps)
  expect_lt(max(abs(as.matrix(a$beta) - as.matrix(b$beta))), 1e-9 * max(abs(b$beta)))
  expect_equal(a$a0, b$a0, tolerance = 1e-9)
  # the formula method reads the weights in the data, as lm does
  df <- data.frame(d$x, y = d$y, w = w)
  f <- lasso_path(y ~ . - w, data = df, weights = w)
  expect_equal(unname(as.matrix(f$beta)), unname(as.matrix(a$beta)), tolerance = 1e-12)
})

test_that("dfmax and lambda_stop end the path where they say", {
  d <- model_family("gauss", 2)
  full <- lasso_path(d$x, d$y)
  for (k in c(0, 1, 3)) {
    fit <- lasso_path(d$x, d$y, dfmax = k)
    expect_identical(fit$stop, "dfmax")
    expect_lte(max(fit$df), k)
    # the path up to there is the full path's
    S <- fit$steps
    expect_equal(as.matrix(fit$beta), as.matrix(full$beta)[, seq_len(S + 1), drop = FALSE], ignore_attr = TRUE)
    expect_gt(full$df[S + 2], k - 1)
    expect_output(print(fit), paste0("cut by dfmax = ", k))
  }
  # unpenalized variables count
  expect_lte(max(lasso_path(d$x, d$y, dfmax = 3, penalty_factor = c(0, rep(1, ncol(d$x) - 1)))$df), 3)
  lam <- full$lambda[4] * 0.7 + full$lambda[5] * 0.3
  cut <- lasso_path(d$x, d$y, lambda_stop = lam)
  expect_identical(cut$stop, "lambda stop")
  expect_identical(cut$lambda[cut$steps + 1], lam)
  # the last point is the full path read at that penalty
  expect_equal(unname(coef(cut, s = cut$steps, mode = "step")), unname(coef(full, s = lam, mode = "lambda")),
               tolerance = 1e-10)
  expect_identical(lasso_path(d$x, d$y, lambda_stop = 2 * full$lambda[1])$steps, 0L)
  expect_output(print(cut), "cut at lambda_stop")
})

test_that("what is not offered is refused with the arguments named", {
  x <- diabetes[, 1:10]; y <- diabetes$y
  expect_error(lasso_path(x, y, type = "lar", positive = TRUE), "`positive = TRUE` needs `type = \"lasso\"`")
  expect_error(lasso_path(x, y, type = "stagewise", positive = TRUE), "`positive = TRUE` needs")
  expect_error(fused_lasso_path(x, y, type = "lar"), "`type = \"lar\"` is not offered for the fused lasso")
  expect_error(lasso_path(x, y, positive = TRUE, penalty_factor = c(0, rep(1, 9))), "unpenalized")
  expect_error(lasso_path(x, y, weights = rep(1, 3)), "`weights` must have one value per observation")
  expect_error(lasso_path(x, y, weights = rep(-1, 442)), "`weights` must be finite non-negative")
  expect_error(lasso_path(x, y, weights = rep(0, 442)), "`weights` must not all be 0")
  expect_error(lasso_path(x, y, penalty_factor = 1:3), "`penalty_factor` must have one value per column")
  expect_error(lasso_path(x, y, penalty_factor = c(NA, rep(1, 9))), "`penalty_factor` must be non-negative")
  expect_error(lasso_path(x, y, penalty_factor = rep(Inf, 10)), "penalty_factor excludes every column")
  expect_error(lasso_path(x, y, type = "forward"), "'arg' should be one of")
  expect_error(lasso_path(x, y, dfmax = -1), "`dfmax` must be a single whole number")
  expect_error(lasso_path(x, y, lambda_stop = -1), "`lambda_stop` must be a single finite number")
  expect_error(lasso_path(x, y, intercept = NA), "`intercept` must be TRUE or FALSE")
  for (type in c("lar", "stagewise"))
    expect_error(lasso_path(x, y, lambda2 = 1, weights = x$age, type = type),
                 paste0("`lambda2` \\(the elastic net\\) needs `type = \"lasso\"`, not `type = \"", type, "\"`"))
})

test_that("the models print what they are and why they ended", {
  x <- diabetes[, 1:10]; y <- diabetes$y
  expect_output(print(lasso_path(x, y, type = "lar")), "^Least angle regression path")
  expect_output(print(lasso_path(x, y, type = "stagewise")), "^Forward stagewise path")
  expect_output(print(lasso_path(x, y, positive = TRUE)), "non-negative.*\nCall.*\n.*\nPath ended: no positive correlation left")
  expect_output(print(lasso_path(x, y, weights = x$age, intercept = FALSE)), "weighted, no intercept")
  expect_output(print(lasso_path(x, y, penalty_factor = c(0, Inf, rep(1, 8)))), "Unpenalized: age\nExcluded: sex")
})

test_that("weighted and uncentred tall rows: their factor gives the copied rows' path and ends at least squares", {
  # Dense rows are reduced in place to their factor, compressed columns are
  # copied, weighted and centred: two routes to one path. With more rows of
  # positive weight than columns it ends at the weighted least-squares fit.
  set.seed(11)
  n <- 300; p <- 10
  x <- matrix(rnorm(n * p), n) * rep(10^(-3:6), each = n)
  x[, 2] <- x[, 1] * 1e-2 + rnorm(n, sd = 1e-3)
  y <- drop(x %*% (c(1, 0.5, -1, 0, 2, rep(0, p - 5)) / 10^(-3:6))) + rnorm(n)
  w <- rexp(n)
  w[sample(n, 30)] <- 0
  for (intercept in c(TRUE, FALSE))
    for (normalize in c(TRUE, FALSE)) {
      label <- paste("intercept", intercept, "normalize", normalize)
      dense <- lasso_path(x, y, normalize = normalize, weights = w, intercept = intercept)
      sparse <- lasso_path(Matrix::Matrix(x, sparse = TRUE), y, normalize = normalize, weights = w,
                           intercept = intercept)
      expect_identical(dense$steps, sparse$steps, label = label)
      expect_lt(max(abs(as.matrix(dense$beta) - as.matrix(sparse$beta)) / pmax(abs(as.matrix(sparse$beta)), 1e-300)),
                1e-8, label = label)
      expect_equal(dense$a0, sparse$a0, tolerance = 1e-9, label = label)
      z <- sweep(x, 2, 10^(-3:6), "/")
      ls <- lm.wfit(if (intercept) cbind(1, z) else z, y, w)$coefficients
      ls <- (if (intercept) ls[-1] else ls) / 10^(-3:6)
      expect_lt(max(abs(as.matrix(dense$beta)[, dense$steps + 1] - ls) / abs(ls)), 1e-9, label = label)
    }
})

test_that("dfmax holds where tied variables must enter together", {
  # Balanced +-1 designs: a variable tied with the active ones whose
  # correlation would outgrow them must enter in the same step; when the
  # bound leaves no room for it, the path ends where it stands (and so it
  # stays a solution of its model) instead of letting it in beyond the bound.
  bad <- character()
  for (seed in 1:60) {
    d <- ties(seed)
    set.seed(seed)
    w <- runif(nrow(d$x), 0.2, 3)
    for (type in c("lasso", "lar", "stagewise")) for (k in 1:4) for (weighted in c(FALSE, TRUE)) {
      f <- suppressMessages(suppressWarnings(lasso_path(d$x, d$y, normalize = d$normalize, type = type, dfmax = k,
                                                        weights = if (weighted) w)))
      nonzero <- max(colSums(as.matrix(f$beta) != 0))
      violation <- if (type == "lasso" && !weighted) fit_violation(f, d$x) else 0
      if (nonzero > k || violation > 1e-8 || empty_steps(f) > 0)
        bad <- c(bad, sprintf("seed %d %s dfmax %d%s", seed, type, k, if (weighted) " weighted" else ""))
    }
  }
  expect_identical(bad, character())
})
