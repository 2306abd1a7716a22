# The models of tall rows fitted from their triangular factor: penalty
# factors applied to the factor (columns divided, the unpenalized ones
# projected out, the excluded ones left out) give the path of the rows
# copied (a compressed-column design, which is never reduced to a factor)
# and meet the lasso conditions with lambda * pf_j; row blocks take them too.

tall_pf_data <- function(seed, n = 240, p = 9) {
  set.seed(seed)
  x <- matrix(rnorm(n * p), n) * rep(10^seq(-2, 3, length.out = p), each = n)
  y <- drop(x %*% (c(1, -0.5, 0.8, 0, 2, rep(0, p - 5)) / 10^seq(-2, 3, length.out = p))) + rnorm(n)
  list(x = x, y = y, w = rexp(n) * (runif(n) > 0.1))
}

tall_pf_cases <- list(
  list(label = "factors", pf = c(2, 0.5, 1, 1, 3, 1, 1, 0.25, 1)),
  list(label = "unpenalized and excluded", pf = c(0, 1, Inf, 2, 1, 0, 1, Inf, 0.5)),
  # column 7 a copy of unpenalized column 1: in their span, it has no
  # coefficient of its own; column 4 copies penalized column 2
  list(label = "unpenalized copy", pf = c(0, 1, 1, 1, 2, 1, 0, 1, 1), copy = c(7, 1)),
  list(label = "penalized copy of an unpenalized one", pf = c(0, 1, 1, 1, 2, 1, 1, 1, 1), copy = c(4, 1))
)

test_that("penalty factors on tall rows: the factor's path is the copied rows' and meets the conditions", {
  for (case in tall_pf_cases)
    for (seed in 1:3)
      for (setting in list(list(), list(weights = TRUE), list(intercept = FALSE), list(normalize = FALSE),
                           list(weights = TRUE, intercept = FALSE, normalize = FALSE))) {
        d <- tall_pf_data(seed)
        if (!is.null(case$copy)) d$x[, case$copy[1]] <- d$x[, case$copy[2]]
        label <- paste(case$label, "seed", seed, paste(names(setting), collapse = "+"))
        w <- if (isTRUE(setting$weights)) d$w
        intercept <- !identical(setting$intercept, FALSE)
        normalize <- !identical(setting$normalize, FALSE)
        args <- list(y = d$y, penalty_factor = case$pf, weights = w, intercept = intercept, normalize = normalize)
        dense <- do.call(lasso_path, c(list(d$x), args))
        sparse <- do.call(lasso_path, c(list(Matrix::Matrix(d$x, sparse = TRUE)), args))
        expect_identical(dense$steps, sparse$steps, label = label)
        scale_b <- max(abs(as.matrix(sparse$beta)))
        expect_lt(max(abs(as.matrix(dense$beta) - as.matrix(sparse$beta))) / scale_b, 1e-10, label = label)
        expect_equal(dense$lambda, sparse$lambda, tolerance = 1e-10, label = label)
        expect_equal(dense$a0, sparse$a0, tolerance = 1e-9, label = label)
        expect_equal(dense$rss, sparse$rss, tolerance = 1e-10, label = label)
        pb <- model_problem(d$x, d$y, weights = w, penalty_factor = case$pf, intercept = intercept,
                            normalize = normalize)
        expect_lt(lasso_kkt(pb, dense), 1e-9, label = label)
        # the unpenalized variables outside the others' span are in the model throughout
        free <- setdiff(which(case$pf == 0), if (!is.null(case$copy) && case$pf[case$copy[1]] == 0) case$copy[1])
        expect_true(all(as.matrix(dense$beta)[free, ] != 0), label = label)
        expect_true(all(as.matrix(dense$beta)[is.infinite(case$pf), ] == 0), label = label)
      }
})

test_that("penalty factors with the elastic net on tall rows are those of the copied rows", {
  d <- tall_pf_data(7)
  pf <- c(0, 1, Inf, 2, 1, 0.5, 1, 1, 3)
  for (lambda2 in c(0.1, 10)) {
    dense <- lasso_path(d$x, d$y, penalty_factor = pf, lambda2 = lambda2, weights = d$w)
    sparse <- lasso_path(Matrix::Matrix(d$x, sparse = TRUE), d$y, penalty_factor = pf, lambda2 = lambda2,
                         weights = d$w)
    expect_identical(dense$steps, sparse$steps)
    expect_lt(max(abs(as.matrix(dense$beta) - as.matrix(sparse$beta))) / max(abs(as.matrix(sparse$beta))), 1e-10)
    expect_equal(dense$df_enet, sparse$df_enet, tolerance = 1e-10)
  }
})

test_that("row blocks take penalty factors: the path and the cross-validation of the rows in memory", {
  d <- tall_pf_data(11, n = 1200, p = 6)
  colnames(d$x) <- paste0("v", 1:6)
  cuts <- split(seq_len(nrow(d$x)), rep(1:3, c(500, 300, 400)))
  pf <- c(0, 1, 2, Inf, 1, 0.5)
  set.seed(12)
  folds <- sample(rep_len(1:4, nrow(d$x)))
  blocks <- lapply(cuts, function(r) list(x = d$x[r, ], y = d$y[r], weights = d$w[r], folds = folds[r]))
  for (intercept in c(TRUE, FALSE)) {
    memory <- lasso_path(d$x, d$y, penalty_factor = pf, weights = d$w, intercept = intercept)
    fit <- lasso_path(row_blocks(rev(blocks)), penalty_factor = pf, intercept = intercept)
    expect_identical(fit$steps, memory$steps)
    expect_lt(max(abs(as.matrix(fit$beta) - as.matrix(memory$beta))) / max(abs(as.matrix(memory$beta))), 1e-10)
    expect_equal(fit$a0, memory$a0, tolerance = 1e-10)
    expect_identical(fit$unpenalized, 1L)
    expect_identical(fit$excluded, 4L)
    cvm <- cv_lasso_path(d$x, d$y, penalty_factor = pf, weights = d$w, folds = folds, intercept = intercept)
    cvb <- cv_lasso_path(row_blocks(blocks), penalty_factor = pf, intercept = intercept)
    expect_equal(cvb$fold_errors, cvm$fold_errors, tolerance = 1e-10)
  }
  # named factors: by the blocks' column names, 1 for the others
  named <- lasso_path(row_blocks(blocks), penalty_factor = c(v1 = 0, v3 = 2, v4 = Inf, v6 = 0.5))
  expect_identical(named$beta, lasso_path(row_blocks(blocks), penalty_factor = pf)$beta)
  expect_error(lasso_path(row_blocks(blocks), penalty_factor = c(1, 2)),
               "`penalty_factor` must have one value per column of `x` \\(6\\), not 2")
})

test_that("tall cross-validation of every model from its folds' factors equals the folds refitted one by one", {
  d <- tall_pf_data(21, n = 600, p = 8)
  set.seed(22)
  folds <- sample(rep_len(1:5, nrow(d$x)))
  pf <- c(0, 1, 2, Inf, 1, 0.5, 1, 1)
  models <- list(
    weights = list(weights = d$w),
    factors = list(penalty_factor = pf),
    no_intercept = list(intercept = FALSE),
    all = list(weights = d$w, penalty_factor = pf, intercept = FALSE, normalize = FALSE),
    positive = list(positive = TRUE, weights = d$w),
    lar = list(type = "lar", penalty_factor = pf),
    stagewise = list(type = "stagewise", weights = d$w, intercept = FALSE)
  )
  for (name in names(models)) {
    args <- c(list(x = d$x, y = d$y, folds = folds), models[[name]])
    factors <- do.call(cv_lasso_path, args)
    # compressed columns are never reduced to factors: each fold is refitted from its rows
    sparse <- do.call(cv_lasso_path, modifyList(args, list(x = Matrix::Matrix(d$x, sparse = TRUE), keep = TRUE)))
    expect_equal(factors$fold_errors, sparse$fold_errors, tolerance = 1e-10, label = name)
    # held-out predictions: the folds fitted from their factors, their rows read once more
    kept <- do.call(cv_lasso_path, c(args, keep = TRUE))
    expect_equal(kept$fold_errors, factors$fold_errors, tolerance = 1e-12, label = name)
    expect_lt(max(abs(kept$fit.preval - sparse$fit.preval)) / max(abs(sparse$fit.preval)), 1e-10, label = name)
    expect_identical(kept$fit$beta, factors$fit$beta, label = name)
    expect_lt(max(abs(as.matrix(factors$fit$beta) - as.matrix(sparse$fit$beta))) / max(abs(as.matrix(sparse$fit$beta))),
              1e-10, label = name)
    # over a penalty grid read from the path of all the rows first
    lam <- do.call(cv_lasso_path, c(args, mode = "lambda", nlambda = 20))
    lam_sparse <- do.call(cv_lasso_path, modifyList(args, list(x = Matrix::Matrix(d$x, sparse = TRUE), mode = "lambda",
                                                               nlambda = 20)))
    expect_equal(lam$lambda, lam_sparse$lambda, tolerance = 1e-10, label = name)
    expect_equal(lam$fold_errors, lam_sparse$fold_errors, tolerance = 1e-10, label = name)
  }
})

test_that("tall cross-validation with mae, the C library's folds or parallel = TRUE takes the folds' factors", {
  d <- tall_pf_data(31, n = 500, p = 6)
  xs <- Matrix::Matrix(d$x, sparse = TRUE)
  set.seed(32)
  folds <- sample(rep_len(1:4, nrow(d$x)))
  for (args in list(list(), list(weights = d$w, penalty_factor = c(0, 1, 1, 2, Inf, 1)))) {
    mae <- do.call(cv_lasso_path, c(list(d$x, d$y, folds = folds, type.measure = "mae"), args))
    mae_sparse <- do.call(cv_lasso_path, c(list(xs, d$y, folds = folds, type.measure = "mae"), args))
    expect_equal(mae$fold_errors, mae_sparse$fold_errors, tolerance = 1e-10)
    expect_equal(mae$cv, mae_sparse$cv, tolerance = 1e-10)
    # folds drawn by the C library: returned with keep = TRUE, the same folds refitted otherwise
    clib <- do.call(cv_lasso_path, c(list(d$x, d$y, nfolds = 4, fold_generator = "clib", keep = TRUE), args))
    again <- do.call(cv_lasso_path, c(list(xs, d$y, folds = clib$folds), args))
    expect_equal(clib$fold_errors, again$fold_errors, tolerance = 1e-10)
    expect_lt(max(abs(as.matrix(clib$fit$beta) - as.matrix(again$fit$beta))) / max(abs(as.matrix(again$fit$beta))),
              1e-10)
    # tall folds are fitted from their factors in this session: parallel changes nothing
    par <- do.call(cv_lasso_path, c(list(d$x, d$y, folds = folds, parallel = TRUE), args))
    expect_identical(par$fold_errors, do.call(cv_lasso_path, c(list(d$x, d$y, folds = folds), args))$fold_errors)
  }
})

test_that("a value of tall rows that is not finite stops the fit with the message of any x", {
  # the values of tall dense rows are checked by the pass that reduces them
  d <- tall_pf_data(41, n = 200, p = 5)
  for (bad in list(list(v = NA, msg = "`x` has missing values \\(NA or NaN\\)"),
                   list(v = NaN, msg = "`x` has missing values \\(NA or NaN\\)"),
                   list(v = Inf, msg = "`x` has infinite values"),
                   list(v = -Inf, msg = "`x` has infinite values")))
    for (args in list(list(), list(normalize = FALSE, intercept = FALSE), list(positive = TRUE),
                      list(penalty_factor = c(1, 1, Inf, 1, 1)), list(penalty_factor = c(1, 1, 0, 1, 1)),
                      list(lambda2 = 1), list(weights = d$w), list(type = "lar"))) {
      x <- d$x
      x[17, 3] <- bad$v
      fit <- NULL
      expect_error(fit <- do.call(lasso_path, c(list(x, d$y), args)), bad$msg)
      expect_null(fit)
    }
  # a constant column of huge values and one whose squares overflow are finite
  x <- d$x
  x[, 2] <- 1e300
  x[, 4] <- x[, 4] * 1e200
  fit <- suppressMessages(lasso_path(x, d$y))
  expect_identical(fit$constant, 2L)
  expect_true(all(is.finite(as.matrix(fit$beta))))
})

test_that("values of weighted tall rows and of tall folds that are not finite give the messages of a scan of x", {
  # Weighted fits leave the values of tall dense rows to the reduction,
  # whose check does not judge rows of weight 0: those are scanned alone,
  # and an error anywhere gives the message of x scanned whole (NA before
  # Inf) before any other argument's; cross-validations give the same.
  d <- tall_pf_data(42, n = 240, p = 5)
  w <- d$w
  zero <- which(w == 0)[1:2]
  used <- which(w > 0)[1:2]
  folds <- rep_len(1:4, nrow(d$x))
  na <- "^`x` has missing values \\(NA or NaN\\)$"
  inf <- "^`x` has infinite values$"
  put <- function(rows, values) {
    x <- d$x
    x[cbind(rows, c(2, 4)[seq_along(rows)])] <- values
    x
  }
  fits <- list(
    fit = function(x, ...) lasso_path(x, d$y, ...),
    cv = function(x, ...) cv_lasso_path(x, d$y, folds = folds, ...),
    clib = function(x, ...) cv_lasso_path(x, d$y, nfolds = 4, fold_generator = "clib", ...),
    lambda = function(x, ...) cv_lasso_path(x, d$y, folds = folds, mode = "lambda", ...),
    lambda_given = function(x, ...) cv_lasso_path(x, d$y, folds = folds, mode = "lambda", lambda = c(1, 0.1), ...),
    mae = function(x, ...) cv_lasso_path(x, d$y, folds = folds, type.measure = "mae", ...))
  cases <- list(
    list(x = put(used[1], NA), msg = na),
    list(x = put(used[1], NaN), msg = na),
    list(x = put(used[1], -Inf), msg = inf),
    list(x = put(zero[1], NA), msg = na),
    list(x = put(zero[1], Inf), msg = inf),
    list(x = put(c(used[1], zero[1]), c(Inf, NA)), msg = na),
    list(x = put(c(zero[1], used[1]), c(Inf, NA)), msg = na),
    list(x = put(zero, c(Inf, NaN)), msg = na),
    # another bad argument: x's message first
    list(x = put(used[1], NA), msg = na, args = list(penalty_factor = 1:3)),
    list(x = put(zero[1], Inf), msg = inf, args = list(eps = 1)),
    list(x = put(used[1], NA), msg = na, args = list(intercept = NA)))
  for (name in names(fits)) for (weights in list(NULL, w)) for (case in cases) {
    res <- NULL
    expect_error(res <- do.call(fits[[name]], c(list(case$x, weights = weights), case$args)), case$msg,
                 info = paste(name, is.null(weights), deparse(case$args)))
    expect_null(res)
  }
  # a response that is not finite, in a row of weight 0 too
  y <- d$y
  y[zero[1]] <- NA
  expect_error(lasso_path(d$x, y, weights = w), "^`y` has missing values")
  expect_error(cv_lasso_path(d$x, y, weights = w, folds = folds), "^`y` has missing values")
  expect_error(lasso_path(put(used[1], NA), y, weights = w), na)
  # folds too small for their summaries are fitted from their rows: x is
  # scanned for them
  small <- put(used[1], Inf)[1:8, ]
  expect_error(cv_lasso_path(small, d$y[1:8], folds = rep_len(1:4, 8)), inf)
  # finite values whose squares overflow are no error: the folds go the QR route
  x <- d$x
  x[, 4] <- x[, 4] * 1e200
  cv <- cv_lasso_path(x, d$y, weights = w, folds = folds)
  expect_true(all(is.finite(cv$cv)))
  expect_equal(cv$cv, cv_lasso_path(d$x, d$y, weights = w, folds = folds)$cv, tolerance = 1e-8)
})
