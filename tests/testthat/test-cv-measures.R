# Cross-validation measures: the held-out predictions kept with keep = TRUE
# and the mean absolute error, against paths fitted fold by fold in R.

# Held-out predictions computed independently: for each fold, the path of the
# other folds' rows (their columns normalized on those rows, as the
# cross-validation does) read at the fractions on the fold's rows.
held_out_reference <- function(x, y, folds, fractions, fused = FALSE) {
  P <- matrix(NA_real_, nrow(x), length(fractions))
  x <- as.matrix(x)
  for (k in seq_len(max(folds))) {
    out <- folds == k
    train <- x[!out, , drop = FALSE]
    # normalization: each centred column of the training rows to unit norm
    scales <- if (fused) rep(1, ncol(x)) else sqrt(colSums(sweep(train, 2L, colMeans(train))^2))
    fit <- if (fused) fused_lasso_path(train, y[!out])
           else lasso_path(train %*% diag(1 / scales, ncol(x)), y[!out], normalize = FALSE)
    P[out, ] <- predict(fit, x[out, , drop = FALSE] %*% diag(1 / scales, ncol(x)), s = fractions)
  }
  P
}

cv_family <- function(seed) {
  set.seed(seed)
  n <- 37
  p <- 6 + seed %% 4
  x <- matrix(rnorm(n * p), n) * rep(c(1, 10, 0.1), length.out = p)[col(matrix(0, n, p))]
  colnames(x) <- paste0("v", seq_len(p))
  y <- drop(x[, 1:3] %*% c(2, 0.1, 5)) + rnorm(n)
  list(x = x, y = y, folds = rep_len(1:(3 + seed %% 3), n)[sample(n)])
}

test_that("keep = TRUE returns each row's prediction by the path fitted without its fold", {
  fractions <- c(0, 0.15, 0.5, 0.9, 1)
  for (seed in 1:12) {
    d <- cv_family(seed)
    for (normalize in c(TRUE, FALSE)) {
      cv <- suppressWarnings(cv_lasso_path(d$x, d$y, folds = d$folds, fractions = fractions, normalize = normalize,
                                           keep = TRUE))
      P <- cv$fit.preval
      expect_identical(dim(P), c(37L, 5L))
      ref <- if (normalize) held_out_reference(d$x, d$y, d$folds, fractions)
             else {
               r <- matrix(NA_real_, 37, 5)
               for (k in unique(d$folds)) {
                 out <- d$folds == k
                 r[out, ] <- predict(lasso_path(d$x[!out, ], d$y[!out], normalize = FALSE), d$x[out, ], s = fractions)
               }
               r
             }
      expect_lt(max(abs(P - ref)), 1e-9 * max(abs(ref)))
      # the fold errors are the mean squared errors of these predictions
      mse <- sapply(seq_len(cv$nfolds), function(k) colMeans((d$y[d$folds == k] - P[d$folds == k, ])^2))
      expect_equal(cv$fold_errors, mse, tolerance = 1e-12, ignore_attr = TRUE)
    }
  }
  # sparse and fused designs
  d <- cv_family(3)
  sx <- Matrix::Matrix(d$x * (matrix(runif(length(d$x)), nrow(d$x)) < 0.5), sparse = TRUE)
  dense <- cv_lasso_path(as.matrix(sx), d$y, folds = d$folds, fractions = fractions, keep = TRUE)
  sparse <- cv_lasso_path(sx, d$y, folds = d$folds, fractions = fractions, keep = TRUE)
  expect_equal(sparse$fit.preval, dense$fit.preval, tolerance = 1e-10)
  fused <- cv_fused_lasso_path(d$x, d$y, folds = d$folds, fractions = fractions, keep = TRUE)
  expect_equal(fused$fit.preval, held_out_reference(d$x, d$y, d$folds, fractions, fused = TRUE),
               tolerance = 1e-9, ignore_attr = TRUE)
  # without keep nothing is kept
  expect_null(cv_lasso_path(d$x, d$y, folds = d$folds, fractions = fractions)$fit.preval)
  expect_identical(rownames(cv_lasso_path(diabetes[1:40, 1:10], diabetes$y[1:40], nfolds = 3, keep = TRUE)$fit.preval),
                   rownames(diabetes)[1:40])
})

test_that("type.measure = \"mae\" cross-validates the mean absolute error of the held-out predictions", {
  fractions <- seq(0, 1, by = 0.1)
  for (seed in 1:8) {
    d <- cv_family(seed)
    cv <- cv_lasso_path(d$x, d$y, folds = d$folds, fractions = fractions, type.measure = "mae")
    ref <- held_out_reference(d$x, d$y, d$folds, fractions)
    K <- max(d$folds)
    mae <- sapply(seq_len(K), function(k) colMeans(abs(d$y[d$folds == k] - ref[d$folds == k, ])))
    expect_equal(cv$fold_errors, mae, tolerance = 1e-9, ignore_attr = TRUE)
    expect_equal(cv$cv, rowMeans(mae), tolerance = 1e-9, ignore_attr = TRUE)
    expect_equal(cv$cv_error, apply(mae, 1, sd) / sqrt(K), tolerance = 1e-9, ignore_attr = TRUE)
    expect_identical(cv$fraction_min, fractions[which.min(cv$cv)])
    expect_identical(cv$type.measure, "mae")
    expect_null(cv$fit.preval)
  }
  d <- cv_family(2)
  cv <- cv_lasso_path(d$x, d$y, folds = d$folds, type.measure = "mae")
  expect_output(print(cv), "Measure: mean absolute error")
  expect_output(print(summary(cv)), "Measure: mean absolute error")
  expect_output(print(cv_lasso_path(d$x, d$y, folds = d$folds)), "Measure: mean squared error")
  # the plot's axis says which measure it draws
  file <- tempfile(fileext = ".png")
  grDevices::png(file)
  grDevices::dev.control(displaylist = "enable")
  plot(cv)
  rec <- grDevices::recordPlot()
  grDevices::dev.off()
  unlink(file)
  titles <- Filter(function(e) e[[2]][[1]]$name == "C_title", rec[[1]])
  ylab <- unlist(lapply(titles, function(e) e[[2]][[5]]))
  expect_identical(ylab, "Mean absolute error")
  # the fused path and a formula take it as well
  cf <- cv_fused_lasso_path(d$x, d$y, folds = d$folds, type.measure = "mae", keep = TRUE)
  expect_equal(cf$cv, rowMeans(sapply(seq_len(max(d$folds)), function(k)
    colMeans(abs(d$y[d$folds == k] - cf$fit.preval[d$folds == k, , drop = FALSE])))), tolerance = 1e-12,
    ignore_attr = TRUE)
  cm <- cv_lasso_path(y ~ ., data = diabetes, foldid = rep_len(1:4, 442), type.measure = "mae")
  expect_identical(cm$type.measure, "mae")
  expect_error(cv_lasso_path(d$x, d$y, type.measure = "auc"), "'arg' should be one of")
  expect_error(cv_lasso_path(d$x, d$y, keep = NA), "`keep` must be TRUE or FALSE")
})

test_that("drawn folds, parallel folds and threads give the same held-out predictions", {
  d <- cv_family(5)
  fractions <- c(0, 0.4, 1)
  clib <- cv_lasso_path(d$x, d$y, nfolds = 4, fold_generator = "clib", fractions = fractions, keep = TRUE,
                        type.measure = "mae")
  # the folds the core drew come back, and everything follows from them
  expect_length(clib$folds, 37L)
  expect_setequal(clib$folds, 1:4)
  expect_equal(clib$fit.preval, held_out_reference(d$x, d$y, clib$folds, fractions), tolerance = 1e-9,
               ignore_attr = TRUE)
  again <- cv_lasso_path(d$x, d$y, folds = clib$folds, fractions = fractions, type.measure = "mae", keep = TRUE)
  expect_equal(clib$cv, again$cv, tolerance = 1e-12)
  expect_output(print(clib), "folds drawn by the C library generator")
  seq_cv <- cv_lasso_path(d$x, d$y, folds = d$folds, fractions = fractions, keep = TRUE, type.measure = "mae")
  threads <- cv_lasso_path(d$x, d$y, folds = d$folds, fractions = fractions, keep = TRUE, type.measure = "mae",
                           threads = 3)
  expect_identical(threads$fit.preval, seq_cv$fit.preval)
  skip_if_not_installed("future.apply")
  oplan <- future::plan(future::sequential)
  on.exit(future::plan(oplan))
  par_cv <- cv_lasso_path(d$x, d$y, folds = d$folds, fractions = fractions, keep = TRUE, type.measure = "mae",
                          parallel = TRUE)
  expect_identical(par_cv$fit.preval, seq_cv$fit.preval)
  expect_identical(par_cv$cv, seq_cv$cv)
})
