# Cross-validation of any model: every fold refitted with the same model
# (its columns normalized on its own training rows), over fractions or over
# penalty levels, against folds fitted one by one with lasso_path().

# Fold errors computed fold by fold in R: the path of the training rows with
# the same model, read at `at` (fractions, or full-data penalty levels read
# at lambda * share, share = n_k / n or its root on normalized columns), the
# weighted mean squared error of the held-out rows.
by_hand <- function(x, y, folds, at, mode, normalize = TRUE, weights = NULL, ...) {
  n <- nrow(x)
  w <- if (is.null(weights)) rep(1, n) else weights
  sapply(seq_len(max(folds)), function(k) {
    train <- folds != k
    share <- sum(train) / n
    scale <- if (normalize) sqrt(share) else share
    fit <- suppressMessages(lasso_path(x[train, , drop = FALSE], y[train], normalize = normalize,
                                       weights = if (is.null(weights)) NULL else weights[train], ...))
    P <- if (mode == "lambda") predict(fit, x[!train, , drop = FALSE], s = pmin(at * scale, fit$lambda[1]),
                                       mode = "lambda")
         else predict(fit, x[!train, , drop = FALSE], s = at)
    P <- matrix(P, ncol = length(at))
    colSums(w[!train] * (y[!train] - P)^2) / sum(w[!train])
  })
}

test_that("each fold is refitted with the same model, over fractions and over penalty levels", {
  set.seed(3)
  n <- 45; p <- 9
  x <- matrix(rnorm(n * p), n) * rep(c(1, 10, 0.1), length.out = p)[col(matrix(0, n, p))]
  y <- drop(x[, 1:3] %*% c(1, 0.1, 10)) + rnorm(n)
  w <- rexp(n)
  folds <- rep_len(1:4, n)
  cases <- list(list(), list(weights = w), list(penalty_factor = c(0, 1, 2, rep(1, p - 3))),
                list(positive = TRUE, intercept = FALSE), list(type = "lar", weights = w),
                list(type = "stagewise"), list(weights = w, normalize = FALSE))
  for (case in cases) {
    normalize <- if (is.null(case$normalize)) TRUE else case$normalize
    case$normalize <- NULL
    fr <- c(0, 0.2, 0.6, 1)
    cv <- do.call(cv_lasso_path, c(list(x = x, y = y, folds = folds, fractions = fr, normalize = normalize), case))
    ref <- do.call(by_hand, c(list(x = x, y = y, folds = folds, at = fr, mode = "fraction", normalize = normalize),
                              case))
    expect_equal(cv$fold_errors, ref, tolerance = 1e-9, ignore_attr = TRUE, label = deparse(names(case)))
    lam <- c(2, 0.5, 0.1, 0.01) * cv$fit$lambda[1]
    cvl <- do.call(cv_lasso_path, c(list(x = x, y = y, folds = folds, mode = "lambda", lambda = lam,
                                         normalize = normalize), case))
    refl <- do.call(by_hand, c(list(x = x, y = y, folds = folds, at = lam, mode = "lambda", normalize = normalize),
                               case))
    expect_equal(cvl$fold_errors, refl, tolerance = 1e-9, ignore_attr = TRUE, label = deparse(names(case)))
    expect_identical(cvl$lambda, lam)
  }
})

test_that("lambda mode chooses penalties, and lambda_min means a penalty in both modes", {
  set.seed(1)
  cv <- cv_lasso_path(diabetes[, 1:10], diabetes$y, nfolds = 5, mode = "lambda", nlambda = 30)
  expect_identical(cv$mode, "lambda")
  expect_length(cv$lambda, 30)
  expect_equal(cv$lambda[1], cv$fit$lambda[1])
  expect_equal(cv$lambda[30], cv$fit$lambda[1] * 1e-4)
  best <- which.min(cv$cv)
  expect_identical(cv$lambda_min, cv$lambda[best])
  within <- cv$cv <= cv$cv[best] + cv$cv_error[best]
  expect_identical(cv$lambda_1se, max(cv$lambda[within]))
  expect_true(is.na(cv$fraction_min))
  expect_equal(coef(cv, s = "lambda.min"), coef(cv$fit, s = cv$lambda_min, mode = "lambda"))
  expect_equal(coef(cv, s = "lambda_1se"), coef(cv$fit, s = cv$lambda_1se, mode = "lambda"))
  expect_equal(coef(cv), coef(cv, s = "lambda_1se"))
  expect_equal(predict(cv, diabetes[1:4, 1:10], s = "min"),
               predict(cv$fit, diabetes[1:4, 1:10], s = cv$lambda_min, mode = "lambda"))
  expect_error(coef(cv, s = "fraction_min"), "over penalty levels")
  expect_output(print(cv), "over 30 penalty levels")
  # in fraction mode lambda.min is the penalty of the path at fraction_min: the same model
  set.seed(1)
  cf <- cv_lasso_path(diabetes[, 1:10], diabetes$y, nfolds = 5)
  expect_equal(unname(coef(cf, s = "lambda.min")), unname(coef(cf$fit, s = cf$fraction_min)), tolerance = 1e-9)
  expect_equal(unname(coef(cf)), unname(coef(cf$fit, s = cf$fraction_1se)))
  expect_error(cv_lasso_path(diabetes[, 1:10], diabetes$y, mode = "lambda", lambda = -1), "`lambda` must be")
  expect_error(cv_lasso_path(diabetes[, 1:10], diabetes$y, mode = "lambda", lambda_min_ratio = 2),
               "`lambda_min_ratio`")
})

test_that("the formula method of the cross-validation reads the weights in the data", {
  d <- diabetes
  d$w <- rep(1:3, length.out = nrow(d))
  folds <- rep_len(1:3, nrow(d))
  a <- cv_lasso_path(y ~ . - w, data = d, weights = w, folds = folds, fractions = c(0, 0.5, 1))
  b <- cv_lasso_path(as.matrix(diabetes[, 1:10]), diabetes$y, weights = d$w, folds = folds, fractions = c(0, 0.5, 1))
  expect_equal(a$cv, b$cv, tolerance = 1e-12)
})

test_that("with weights the mean absolute error of a fold is weighted too", {
  set.seed(5)
  x <- matrix(rnorm(60 * 6), 60); y <- drop(x[, 1:2] %*% c(1, -1)) + rnorm(60)
  w <- rexp(60)
  folds <- rep_len(1:3, 60)
  cv <- cv_lasso_path(x, y, weights = w, folds = folds, fractions = c(0, 0.5, 1), type.measure = "mae", keep = TRUE)
  P <- cv$fit.preval
  ref <- sapply(1:3, function(k) colSums(w[folds == k] * abs(y[folds == k] - P[folds == k, ])) / sum(w[folds == k]))
  expect_equal(cv$fold_errors, ref, tolerance = 1e-12, ignore_attr = TRUE)
})
