# The user functions: agreement with the core, between modes and methods, and
# their argument checks.

fit_diabetes <- function(...) lasso_path(diabetes[, 1:10], diabetes$y, ...)

test_that("normalize = FALSE is exactly the core's path", {
  d <- diabetes_xy()
  fit <- lasso_path(d$x, d$y, normalize = FALSE)
  res <- core_lars(d$x, d$y)
  expect_s3_class(fit, "lasso_path")
  expect_s4_class(fit$beta, "dgCMatrix")
  expect_identical(unname(as.matrix(fit$beta)), path_matrix(res, 10))
  expect_identical(fit$norm, res$lambda)
  expect_identical(fit$steps, res$step)
  expect_identical(fit$added, res$evoAddIdx)
  expect_identical(fit$dropped, res$evoDropIdx)
  expect_equal(unname(fit$a0), res$mu - drop(colMeans(d$x) %*% path_matrix(res, 10)))
  expect_identical(rownames(fit$beta), colnames(d$x))
})

test_that("normalized fits report coefficients on the original scale", {
  fit <- fit_diabetes()
  expect_equal(fit$steps, 12L)
  expect_identical(fit$names[fit$added[1:3]], c("bmi", "ltg", "map"))
  ols <- coef(lm(y ~ ., data = diabetes))
  expect_equal(coef(fit, s = 1), ols[c("(Intercept)", names(diabetes)[1:10])], tolerance = 1e-10,
               ignore_attr = TRUE)
  # the path is the lasso path of the normalized design, rescaled
  xs <- scale(as.matrix(diabetes[, 1:10]), scale = FALSE)
  xs <- sweep(xs, 2, sqrt(colSums(xs^2)), "/")
  B <- path_matrix(core_lars(xs, diabetes$y), 10)
  expect_equal(unname(as.matrix(fit$beta)) * fit$scales, B, tolerance = 1e-10)
  expect_lt(kkt_violation(xs, diabetes$y, B), 1e-10)
})

test_that("the penalty is the largest absolute correlation at every step", {
  fit <- fit_diabetes()
  xs <- scale(as.matrix(diabetes[, 1:10]), scale = FALSE)
  xs <- sweep(xs, 2, sqrt(colSums(xs^2)), "/")
  yc <- diabetes$y - mean(diabetes$y)
  B <- as.matrix(fit$beta) * fit$scales
  lam <- apply(B, 2, function(b) max(abs(crossprod(xs, yc - xs %*% b))))
  expect_equal(fit$lambda, unname(lam), tolerance = 1e-9)
  expect_true(all(diff(fit$lambda) <= 1e-9))
  expect_equal(fit$rss, unname(apply(B, 2, function(b) sum((yc - xs %*% b)^2))), tolerance = 1e-10)
})

test_that("coef at every breakpoint agrees across the four modes", {
  fit <- fit_diabetes()
  full <- coef(fit)
  expect_identical(dim(full), c(11L, 13L))
  for (k in 0:fit$steps) {
    at_step <- coef(fit, s = k, mode = "step")
    expect_equal(at_step, full[, k + 1], ignore_attr = TRUE)
    expect_equal(coef(fit, s = fit$norm[k + 1], mode = "norm"), at_step, tolerance = 1e-10)
    expect_equal(coef(fit, s = fit$fraction[k + 1], mode = "fraction"), at_step, tolerance = 1e-10)
    expect_equal(coef(fit, s = fit$lambda[k + 1], mode = "lambda"), at_step, tolerance = 1e-8)
  }
  # half way along a segment, in each parametrization
  k <- 5
  mid <- (full[, k + 1] + full[, k + 2]) / 2
  expect_equal(coef(fit, s = k + 0.5, mode = "step"), mid, ignore_attr = TRUE)
  expect_equal(coef(fit, s = mean(fit$norm[k + 1:2]), mode = "norm"), mid, ignore_attr = TRUE)
  expect_equal(coef(fit, s = mean(fit$lambda[k + 1:2]), mode = "lambda"), mid, ignore_attr = TRUE)
  # several values at once, in their own order
  many <- coef(fit, s = c(0.7, 0, 0.3))
  expect_identical(dim(many), c(11L, 3L))
  expect_equal(many[, 2], c(mean(diabetes$y), rep(0, 10)), ignore_attr = TRUE)
  expect_equal(many[, 1], coef(fit, s = 0.7))
})

test_that("predict is the coefficients applied to newx", {
  fit <- fit_diabetes()
  newx <- as.matrix(diabetes[1:7, 1:10])
  for (s in c(0, 0.25, 0.6, 1)) {
    expect_equal(predict(fit, newx, s = s), drop(cbind(1, newx) %*% coef(fit, s = s)), ignore_attr = TRUE)
  }
  expect_equal(predict(fit, newx, s = 0.3, type = "coefficients"), coef(fit, s = 0.3))
  expect_identical(dim(predict(fit, newx)), c(7L, 13L))
  # a data frame is accepted as newx
  expect_equal(predict(fit, diabetes[1:7, 1:10], s = 0.5), predict(fit, newx, s = 0.5))
  # and fraction 1 reproduces the least-squares fit
  expect_equal(predict(fit, newx, s = 1), fitted(lm(y ~ ., data = diabetes))[1:7], ignore_attr = TRUE,
               tolerance = 1e-10)
})

test_that("constant columns are left out of a normalized fit with a message", {
  x <- cbind(as.matrix(diabetes[, 1:4]), const = 7)
  expect_message(fit <- lasso_path(x, diabetes$y), "leaving out the constant column\\(s\\) const")
  expect_identical(fit$constant, 5L)
  expect_true(all(as.matrix(fit$beta)[5, ] == 0))
  expect_true(all(is.finite(as.matrix(fit$beta))))
})

test_that("summary has one row per step with Mallows' Cp", {
  fit <- fit_diabetes()
  sm <- summary(fit)
  tab <- sm$table
  expect_identical(tab$step, 0:12)
  expect_identical(tab$action[1:3], c("", "+bmi", "+ltg"))
  # as lars reads them: hdl reaches zero at breakpoint 10 and leaves at step 11
  expect_identical(tab$action[11:13], c("+age", "-hdl", "+hdl"))
  expect_output(print(sm), "At step 10 a coefficient reaches zero")
  expect_identical(tab$df, unname(colSums(as.matrix(fit$beta) != 0)))
  sigma2 <- sum(residuals(lm(y ~ ., data = diabetes))^2) / (442 - 11)
  expect_equal(sm$sigma2, sigma2)
  expect_equal(tab$cp, tab$rss / sigma2 - 442 + 2 * (tab$df + 1))
  expect_equal(tab$cp[13], 11)
  expect_equal(summary(fit, sigma2 = 1)$table$cp, tab$rss - 442 + 2 * (tab$df + 1))
  expect_output(print(sm), "sigma\\^2 for Cp")
  expect_output(print(fit), "Lasso path: 442 observations, 10 variables, 12 steps")
  # no residual degrees of freedom: Cp is undefined
  set.seed(1)
  wide <- lasso_path(matrix(rnorm(6 * 10), 6), rnorm(6))
  expect_true(all(is.na(summary(wide)$table$cp)))
})

test_that("cross-validation is reproducible with set.seed and picks by its rules", {
  set.seed(42)
  a <- cv_lasso_path(diabetes[, 1:10], diabetes$y, nfolds = 5)
  set.seed(42)
  b <- cv_lasso_path(diabetes[, 1:10], diabetes$y, nfolds = 5)
  expect_identical(a$cv, b$cv)
  expect_identical(a$folds, b$folds)
  expect_s3_class(a, "cv_lasso_path")
  expect_identical(sort(unique(a$folds)), 1:5)
  expect_lte(diff(range(table(a$folds))), 1)
  best <- which.min(a$cv)
  expect_identical(a$fraction_min, a$fractions[best])
  ok <- a$fractions[a$cv <= a$cv[best] + a$cv_error[best]]
  expect_identical(a$fraction_1se, min(ok))
  expect_lte(a$fraction_1se, a$fraction_min)
  expect_equal(coef(a), coef(a$fit, s = a$fraction_1se))
  expect_equal(coef(a, "fraction_min"), coef(a$fit, s = a$fraction_min))
  # given folds: each training fold normalized on its own rows, its path
  # followed on those columns and read at fractions of its final L1 norm
  folds <- rep(1:4, length.out = 442)
  c4 <- cv_lasso_path(diabetes[, 1:10], diabetes$y, folds = folds, fractions = c(0, 0.5, 1))
  x <- as.matrix(diabetes[, 1:10])
  by_hand <- sapply(1:4, function(k) {
    train <- folds != k
    s <- sqrt(colSums(scale(x[train, ], scale = FALSE)^2))
    xs <- sweep(x[train, ], 2, s, "/")
    res <- core_lars(xs, diabetes$y[train], max_steps = 1000L)
    B <- path_matrix(res, 10)
    vapply(c(0, 0.5, 1), function(f) {
      pred <- res$mu + sweep(sweep(x[!train, ], 2, s, "/"), 2, colMeans(xs)) %*% coef_at_fraction(B, f)
      mean((diabetes$y[!train] - pred)^2)
    }, 0)
  })
  expect_equal(c4$cv, rowMeans(by_hand), tolerance = 1e-10)
  expect_output(print(c4), "4-fold cross-validation")
  # the C library generator, on request
  cl <- cv_lasso_path(diabetes[, 1:10], diabetes$y, nfolds = 5, fold_generator = "clib", fractions = c(0, 1))
  expect_null(cl$folds)
  expect_true(all(is.finite(cl$cv)))
})

test_that("fused coefficients in both coordinates give the same fit", {
  set.seed(8)
  x <- matrix(rnorm(60 * 12), 60)
  y <- drop(x %*% rep(c(0, 1.5, -1), each = 4)) + 0.2 * rnorm(60)
  ff <- fused_lasso_path(x, y)
  expect_s3_class(ff, c("fused_lasso_path", "lasso_path"))
  theta <- coef(ff, coordinates = "theta")
  beta <- coef(ff)
  expect_equal(beta[-1, ], apply(theta[-1, ], 2, cumsum), ignore_attr = TRUE)
  expect_identical(rownames(theta)[1:3], c("(Intercept)", "V1", "V1|V2"))
  expect_equal(beta[1, ], theta[1, ])
  res <- core_fusion(x, y)
  expect_equal(unname(theta[-1, ]), path_matrix(res, 12))
  rev_cum <- x
  for (j in 11:1) rev_cum[, j] <- rev_cum[, j] + rev_cum[, j + 1]
  for (s in c(0.2, 0.7, 1)) {
    th <- coef(ff, s = s, coordinates = "theta")
    expect_equal(predict(ff, x, s = s), drop(cbind(1, rev_cum) %*% th), tolerance = 1e-10)
    expect_equal(coef(ff, s = s)[-1], cumsum(th[-1]), ignore_attr = TRUE)
  }
})

test_that("bad arguments stop with messages naming the argument", {
  x <- as.matrix(diabetes[1:30, 1:4])
  y <- diabetes$y[1:30]
  fit <- lasso_path(x, y)
  cases <- list(
    list(quote(lasso_path(letters[1:30], y)), "`x` must be a numeric matrix"),
    list(quote(lasso_path(replace(x, 3, NA), y)), "`x` has missing values"),
    list(quote(lasso_path(replace(x, 3, Inf), y)), "`x` has infinite values"),
    list(quote(lasso_path(x, as.character(y))), "`y` must be a numeric vector"),
    list(quote(lasso_path(x, replace(y, 2, NA))), "`y` has missing values"),
    list(quote(lasso_path(x, y[-1])), "`x` and `y` have different lengths: 30 rows in `x`, 29 values in `y`"),
    list(quote(lasso_path(x[1, , drop = FALSE], y[1])), "at least 2 rows"),
    list(quote(lasso_path(data.frame(a = factor(1:30), b = y), y)), "`x` has columns that are a factor: a"),
    list(quote(lasso_path(x, factor(y))), "`y` is a factor"),
    list(quote(lasso_path(x, y, max_steps = -1)), "`max_steps` must be a single whole number"),
    list(quote(lasso_path(x, y, eps = -1)), "`eps` must be a single non-negative number"),
    list(quote(lasso_path(x, y, normalize = NA)), "`normalize` must be TRUE or FALSE"),
    list(quote(lasso_path(matrix(3, 30, 2), y)), "only constant columns"),
    list(quote(cv_lasso_path(x, y, nfolds = 1)), "`nfolds` must be a single whole number of at least 2"),
    list(quote(cv_lasso_path(x, y, nfolds = 31)), "`nfolds` = 31 is larger than the number of observations"),
    list(quote(cv_lasso_path(x, y, folds = rep(1:3, 9))), "`folds` must have one fold number per observation"),
    list(quote(cv_lasso_path(x, y, folds = rep(1, 30))), "`folds` must define at least 2 folds"),
    list(quote(cv_lasso_path(x, y, folds = c(rep(1:2, 14), NA, 1))), "`folds` must be a vector of whole"),
    list(quote(cv_lasso_path(x, y, folds = rep(c(1, 3), 15))), "`folds` leaves fold 2 empty"),
    list(quote(cv_lasso_path(x, y, folds = rep(c(0, 1), 15))), "`folds` must hold fold numbers 1, 2, ..., K"),
    list(quote(cv_lasso_path(x, y, fractions = c(0, 1.5))), "`fractions` must be numbers in \\[0, 1\\]"),
    list(quote(coef(fit, s = 1.2)), "`s` must lie in \\[0, 1\\] for mode = \"fraction\""),
    list(quote(coef(fit, s = -1, mode = "step")), "`s` must lie in \\[0, "),
    list(quote(coef(fit, s = 1e9, mode = "lambda")), "for mode = \"lambda\""),
    list(quote(coef(fit, s = NA)), "`s` must be numeric"),
    list(quote(predict(fit, unname(x[, 1:3]), s = 0.5)), "`newx` must have 4 columns like the data of the fit, not 3"),
    list(quote(predict(fit, x[, 1:3], s = 0.5)), "`newx` has no column named map"),
    list(quote(predict(fit, s = 0.5)), "`newx` is missing"),
    list(quote(summary(fit, sigma2 = -1)), "`sigma2` must be a single positive number")
  )
  for (case in cases) expect_error(eval(case[[1]]), case[[2]])
})

test_that("every plot method draws into a PNG device", {
  fit <- fit_diabetes()
  set.seed(3)
  cv <- cv_lasso_path(diabetes[, 1:10], diabetes$y, nfolds = 5, fractions = seq(0, 1, by = 0.1))
  x <- matrix(rnorm(40 * 10), 40)
  ff <- fused_lasso_path(x, drop(x %*% rep(c(1, -1), each = 5)) + rnorm(40))
  file <- tempfile(fileext = ".png")
  on.exit(unlink(file))
  draw <- list(function() plot(fit), function() plot(fit, xvar = "norm"), function() plot(fit, xvar = "step"),
               function() plot(cv), function() plot(ff), function() plot(ff, s = 0.5),
               function() plot(ff, type = "path", xvar = "step"))
  for (f in draw) {
    grDevices::png(file)
    expect_no_error(f())
    grDevices::dev.off()
    expect_gt(file.info(file)$size, 1000)
  }
})
