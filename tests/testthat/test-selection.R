# Information criteria along the path, select_path(), type = "nonzero",
# tidy()/glance() and the penalty scale against glmnet's.

fixture <- function(name) test_path("fixtures", name)

sklearn_cases <- function() {
  ref <- utils::read.csv(fixture("sklearn-ic.csv"), stringsAsFactors = FALSE)
  split(ref, factor(ref$case, levels = unique(ref$case)))
}

sklearn_design <- function(case) {
  if (startsWith(case, "diabetes")) return(list(x = as.matrix(diabetes[, 1:10]), y = diabetes$y))
  d <- as.matrix(utils::read.csv(fixture(paste0("sklearn-ic-", case, ".csv"))))
  list(x = d[, -ncol(d)], y = d[, ncol(d)])
}

test_that("AIC, BIC and the chosen steps equal scikit-learn's LassoLarsIC on its fixtures", {
  for (ref in sklearn_cases()) {
    case <- ref$case[1]
    d <- sklearn_design(case)
    fit <- lasso_path(d$x, d$y, normalize = ref$normalize[1] == 1)
    wide <- nrow(d$x) <= ncol(d$x) + 1
    s2 <- if (wide) ref$sigma2[1] else NULL
    expect_equal(fit$steps + 1L, nrow(ref), info = case)
    expect_equal(unname(fit$lambda[-(fit$steps + 1L)]), ref$lambda[-nrow(ref)], tolerance = 1e-9, info = case)
    expect_equal(unname(fit$df), ref$df, info = case)
    expect_equal(unname(AIC(fit, sigma2 = s2)), ref$aic, tolerance = 1e-10, info = case)
    expect_equal(unname(BIC(fit, sigma2 = s2)), ref$bic, tolerance = 1e-10, info = case)
    expect_equal(select_path(fit, "aic", sigma2 = s2)$step, ref$chosen_aic[1], info = case)
    expect_equal(select_path(fit, "bic", sigma2 = s2)$step, ref$chosen_bic[1], info = case)
    if (!wide) expect_equal(attr(logLik(fit), "sigma2"), ref$sigma2[1], tolerance = 1e-10, info = case)
  }
})

test_that("logLik is the Gaussian log-density of the residuals at every point, with df the nonzero count", {
  set.seed(11)
  x <- matrix(rnorm(60 * 7), 60, 7)
  y <- drop(x %*% c(2, -1, 0, 0, 1, 0, 0)) + rnorm(60)
  fit <- lasso_path(x, y)
  s <- c(0, 0.15, 0.5, 0.83, 1)
  ll <- logLik(fit, s = s, sigma2 = 1.3)
  f <- fitted(fit, s = s)
  direct <- vapply(seq_along(s), function(k) sum(dnorm(y, f[, k], sqrt(1.3), log = TRUE)), numeric(1))
  expect_equal(unclass(ll)[seq_along(s)], direct, tolerance = 1e-12, ignore_attr = TRUE)
  expect_equal(attr(ll, "df"), unname(colSums(coef(fit, s = s)[-1, ] != 0)))
  expect_equal(attr(ll, "nobs"), 60L)
  # stats' own AIC of the logLik object, and the criteria at the breakpoints read by step
  expect_equal(stats::AIC(ll), unname(AIC(fit, s = s, sigma2 = 1.3)))
  expect_equal(unname(BIC(fit, s = 0:fit$steps, mode = "step")), unname(BIC(fit)), tolerance = 1e-12)
})

test_that("the noise variance is that of lm(), from the path's end or from a fit of its own", {
  set.seed(3)
  x <- matrix(rnorm(40 * 5), 40, 5)
  x <- cbind(x, x[, 2] + x[, 3])  # rank 5 of 6 columns
  y <- drop(x[, 1:5] %*% c(1, 2, 0, -1, 0)) + rnorm(40)
  lm_s2 <- summary(lm(y ~ x))$sigma^2
  full <- lasso_path(x, y)
  expect_equal(attr(logLik(full), "sigma2"), lm_s2, tolerance = 1e-10)
  cut <- suppressWarnings(lasso_path(x, y, max_steps = 2))
  expect_identical(cut$stop, "step bound")
  expect_equal(attr(logLik(cut), "sigma2"), lm_s2, tolerance = 1e-10)
  # a sparse design cut early goes through the same least-squares fit
  xs <- Matrix::Matrix(x * (abs(x) > 0.5), sparse = TRUE)
  cut_s <- suppressWarnings(lasso_path(xs, y, max_steps = 2))
  expect_equal(attr(logLik(cut_s), "sigma2"), summary(lm(y ~ as.matrix(xs)))$sigma^2, tolerance = 1e-10)
})

test_that("the criteria refuse an unknown noise variance they cannot estimate", {
  set.seed(5)
  wide <- lasso_path(matrix(rnorm(10 * 20), 10, 20), rnorm(10))
  expect_error(select_path(wide), "give `sigma2`")
  expect_error(AIC(wide), "10 observations and 20 variables")
  expect_silent(select_path(wide, sigma2 = 1))
  # n = p + 2 with an exact linear response: no residual variance
  x <- matrix(rnorm(8 * 6), 8, 6)
  exact <- lasso_path(x, drop(x %*% (1:6)))
  expect_error(BIC(exact), "exact fit")
  for (bad in list(0, -1, NA, c(1, 2), "1", Inf))
    expect_error(select_path(exact, sigma2 = bad), "`sigma2` must be a single positive number")
  expect_error(AIC(exact, 3), "unused argument")
})

test_that("select_path returns the minimizing breakpoint, its coefficients and the whole curve", {
  fit <- lasso_path(diabetes[, 1:10], diabetes$y)
  for (crit in c("bic", "aic", "cp")) {
    sel <- select_path(fit, crit)
    expect_named(sel[c("step", "lambda", "coefficients", "criterion")])
    expect_length(sel$criterion, fit$steps + 1L)
    expect_equal(sel$step, unname(which.min(sel$criterion)) - 1L)
    expect_equal(sel$lambda, fit$lambda[sel$step + 1L])
    expect_equal(sel$coefficients, coef(fit, s = sel$step, mode = "step"))
  }
  # Cp as the summary's table gives it (the same noise variance on this tall design)
  expect_equal(unname(select_path(fit, "cp")$criterion), summary(fit)$table$cp, tolerance = 1e-12)
  # a cross-validation is read through its path
  cv <- cv_lasso_path(diabetes[, 1:10], diabetes$y, nfolds = 3)
  expect_equal(select_path(cv)$step, select_path(cv$fit)$step)
  expect_output(print(select_path(fit)), "BIC choice: step 7 of 12, 7 nonzero coefficients")
  pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_invisible(plot(select_path(fit, "aic")))
  expect_error(select_path(list()), "`fit` must be a path")
})

test_that("type = \"nonzero\" lists the columns of the nonzero coefficients", {
  fit <- lasso_path(diabetes[, 1:10], diabetes$y)
  B <- coef(fit)[-1, ]
  whole <- coef(fit, type = "nonzero")
  expect_length(whole, fit$steps + 1L)
  for (k in seq_along(whole)) expect_equal(whole[[k]], which(B[, k] != 0))
  at <- coef(fit, s = 0.4, type = "nonzero")
  expect_equal(names(at), names(which(coef(fit, s = 0.4)[-1] != 0)))
  expect_equal(unname(at), unname(which(coef(fit, s = 0.4)[-1] != 0)))
  expect_length(coef(fit, s = c(0, 0.4, 1), type = "nonzero"), 3L)
  expect_length(coef(fit, s = 0, type = "nonzero"), 0L)
  cv <- cv_lasso_path(diabetes[, 1:10], diabetes$y, nfolds = 3)
  expect_equal(coef(cv, s = 0.4, type = "nonzero"), at)
})

test_that("tidy() has one row per step and term, glance() one row per fit", {
  skip_if_not_installed("generics")
  fit <- lasso_path(diabetes[, 1:10], diabetes$y)
  td <- generics::tidy(fit)
  expect_equal(nrow(td), sum(fit$df) + fit$steps + 1)
  B <- coef(fit)
  rebuilt <- matrix(0, nrow(B), ncol(B), dimnames = dimnames(B))
  rebuilt[cbind(match(td$term, rownames(B)), td$step + 1L)] <- td$estimate
  expect_equal(rebuilt, B)
  expect_equal(td$lambda, fit$lambda[td$step + 1L])
  expect_equal(nrow(generics::tidy(fit, return_zeros = TRUE)), (fit$p + 1) * (fit$steps + 1))
  gl <- generics::glance(fit)
  expect_equal(nrow(gl), 1L)
  expect_equal(gl$steps, fit$steps)
  expect_equal(gl$nobs, 442L)
  cv <- cv_lasso_path(diabetes[, 1:10], diabetes$y, nfolds = 3, fractions = c(0, 0.5, 1))
  tc <- generics::tidy(cv)
  expect_equal(tc$estimate, cv$cv)
  expect_equal(tc$nzero, c(0, 7, 10))
  expect_equal(generics::glance(cv)$fraction_min, cv$fraction_min)
})

test_that("print gives glmnet's penalty level, which reproduces the path in glmnet", {
  fit <- lasso_path(diabetes[, 1:10], diabetes$y)
  n <- 442
  expect_output(print(fit), paste0("lambda / sqrt\\(n\\): ", format(fit$lambda[1] / sqrt(n), digits = 6)))
  raw <- lasso_path(diabetes[, 1:10], diabetes$y, normalize = FALSE)
  expect_output(print(raw), "glmnet's lambda \\(standardize = FALSE\\) is lambda / n")
  skip_if_not_installed("glmnet")
  x <- as.matrix(diabetes[, 1:10])
  for (f in list(fit, raw)) {
    k <- 2:6
    g <- glmnet::glmnet(x, diabetes$y, standardize = f$normalize,
                        lambda = f$lambda[k] / (if (f$normalize) sqrt(n) else n), thresh = 1e-20, maxit = 1e7)
    B <- coef(f)[, k]
    expect_lt(max(abs(as.matrix(stats::coef(g)) - B) / max(abs(B))), 1e-7)
  }
})
