# The R interface as users call it: silence, formulas, names, the usual
# methods, cross-validation choices, the fused model and the step bound.

test_that("nothing reaches standard output unless verbose, and the trace is capturable", {
  code <- c(
    "x <- model.matrix(Ozone ~ . - 1, na.omit(airquality)); y <- na.omit(airquality)$Ozone",
    "f <- lasso_path(x, y)",                                  # ends early at the least-squares fit
    "f <- lasso_path(cbind(x, x[, 1]), y)",                    # a duplicated column set aside
    "f <- lasso_path(x[1:4, ], y[1:4])",                       # wide: ends with zero correlation
    "set.seed(1); cv <- cv_lasso_path(x, y, nfolds = 3, fractions = c(0, 0.5, 1))",
    "cf <- cv_fused_lasso_path(x, y, nfolds = 3, fractions = c(0, 1))",
    "ff <- fused_lasso_path(x, y)",
    "ff <- fused_lasso_path(x[, 1], y)"
  )
  expect_length(child_stdout(code), 0L)
  # with verbose = TRUE the trace goes through R's console
  x <- as.matrix(diabetes[, 1:10])
  trace <- capture.output(fit <- lasso_path(x, diabetes$y, verbose = TRUE))
  expect_gt(length(trace), 0L)
  expect_identical(capture.output(fit2 <- lasso_path(x, diabetes$y)), character(0))
  expect_equal(fit2$beta, fit$beta)
  expect_gt(length(capture.output(fused_lasso_path(x, diabetes$y, verbose = TRUE))), 0L)
})

test_that("the end of the path is kept and printed", {
  fit <- lasso_path(diabetes[, 1:10], diabetes$y)
  expect_identical(fit$stop, "least squares")
  expect_output(print(fit), "Path ended: least-squares fit")
  # Columns whose scales span 200 orders of magnitude: some paths end where
  # double precision can no longer resolve the next step, and say so; none
  # lets the RSS rise.
  ended <- NULL
  for (seed in 1:20) {
    set.seed(seed)
    z <- matrix(rnorm(20 * 19), 20)
    y <- drop(z %*% rnorm(19)) + rnorm(20)
    xs <- sweep(z, 2, 10^round(runif(19, -100, 100)), "*")
    fs <- lasso_path(xs, y, normalize = FALSE)
    expect_true(all(diff(fs$rss) <= 1e-10 * fs$rss[1]), label = paste("seed", seed))
    if (is.null(ended) && identical(fs$stop, "precision")) ended <- fs
  }
  expect_false(is.null(ended))
  expect_output(print(ended), "Path ended: the next step could not be resolved in double precision")
  set.seed(2)
  wide <- lasso_path(matrix(rnorm(5 * 8), 5), rnorm(5))
  expect_true(wide$stop %in% c("least squares", "zero correlation"))
  expect_lte(max(wide$df), 4)
})

test_that("the step bound warns by name and the default lets paths end", {
  x <- as.matrix(diabetes[, 1:10])
  expect_warning(cut <- lasso_path(x, diabetes$y, max_steps = 4), "`max_steps` = 4")
  expect_identical(cut$stop, "step bound")
  expect_identical(cut$steps, 4L)
  expect_no_warning(fit <- lasso_path(x, diabetes$y))
  expect_identical(fit$max_steps, 8L * 10L)
  # the default is 8 min(n - 1, p)
  expect_identical(tolvar:::default_max_steps(5, 100), 32L)
  expect_identical(tolvar:::default_max_steps(1000, 1000), 7992L)
  expect_equal(as.matrix(cut$beta), as.matrix(fit$beta)[, 1:5], ignore_attr = TRUE)
})

test_that("RSS, penalty and coefficients agree with a computation from the design", {
  x <- as.matrix(diabetes[, 1:10])
  y <- diabetes$y
  for (normalize in c(TRUE, FALSE)) {
    fit <- lasso_path(x, y, normalize = normalize)
    xc <- sweep(x, 2, colMeans(x))
    sc <- if (normalize) sqrt(colSums(xc^2)) else rep(1, 10)
    B <- as.matrix(fit$beta)
    r <- (y - mean(y)) - xc %*% B
    expect_equal(fit$rss, unname(colSums(r^2)), tolerance = 1e-10)
    cors <- abs(crossprod(sweep(xc, 2, sc, "/"), r))
    expect_equal(fit$lambda, unname(apply(cors, 2, max)), tolerance = 1e-8, ignore_attr = TRUE)
    # intercepts: the fit passes through the means
    expect_equal(unname(fit$a0), unname(mean(y) - drop(colMeans(x) %*% B)))
    expect_equal(deviance(fit), setNames(fit$rss, 0:fit$steps))
  }
})

test_that("formula fits equal the matrix fits and predict(newdata) equals predict(newx)", {
  aq <- airquality
  aq$Month <- factor(aq$Month)
  expect_message(fit <- lasso_path(Ozone ~ ., data = aq), "42 rows with missing values left out")
  cc <- na.omit(aq)
  X <- model.matrix(Ozone ~ ., cc)[, -1]
  mfit <- lasso_path(X, cc$Ozone)
  expect_equal(fit$beta, mfit$beta)
  expect_equal(fit$a0, mfit$a0)
  expect_identical(fit$names, colnames(X))
  expect_identical(fit$n, 111L)
  new <- airquality[c(1:3, 150:153), ]
  new$Month <- factor(new$Month, levels = 5:9)
  ok <- complete.cases(new[, -1])
  Xn <- model.matrix(~ Solar.R + Wind + Temp + Month + Day, new[ok, ])[, -1]
  expect_equal(unname(predict(fit, newdata = new[ok, ], s = 0.5)), unname(predict(mfit, Xn, s = 0.5)))
  expect_equal(predict(fit, new[ok, ], s = 0.5), predict(fit, newdata = new[ok, ], s = 0.5))
  # a row with a missing value gives NA, not an error
  new$Solar.R[1] <- NA
  expect_true(is.na(predict(fit, newdata = new, s = 1)[1]))
  # a subset and a single factor level only in new data
  sub <- lasso_path(Ozone ~ Temp + Wind + Month, data = aq, subset = Month != "9")
  expect_identical(sub$n, sum(complete.cases(aq[aq$Month != "9", c("Ozone", "Temp", "Wind")])))
  expect_error(predict(sub, newdata = aq[aq$Month == "9", ], s = 0.5), "level the fit has not seen")
  # the cross-validation and the fused model take formulas too
  folds <- rep(1:4, length.out = 111)
  cvf <- cv_lasso_path(Ozone ~ ., data = aq, folds = folds, fractions = c(0, 0.5, 1))
  cvm <- cv_lasso_path(X, cc$Ozone, folds = folds, fractions = c(0, 0.5, 1))
  expect_identical(cvf$cv, cvm$cv)
  expect_equal(predict(cvf, newdata = cc[1:3, ], s = "fraction_min"), predict(cvm, X[1:3, ], s = "fraction_min"))
  ff <- fused_lasso_path(Ozone ~ Solar.R + Wind + Temp, data = aq)
  expect_equal(ff$theta, fused_lasso_path(as.matrix(cc[, c("Solar.R", "Wind", "Temp")]), cc$Ozone)$theta)
})

test_that("named newx is matched by name, unnamed by position", {
  x <- as.matrix(diabetes[, 1:10])
  fit <- lasso_path(x, diabetes$y)
  ref <- predict(fit, x[1:3, ], s = 0.5)
  expect_equal(predict(fit, x[1:3, c(2, 1, 3:10)], s = 0.5), ref)
  expect_equal(predict(fit, diabetes[1:3, c("y", rev(names(diabetes)[1:10]))], s = 0.5), ref, ignore_attr = TRUE)
  expect_equal(predict(fit, unname(x[1:3, ]), s = 0.5), ref, ignore_attr = TRUE)
  expect_error(predict(fit, x[1:3, -4], s = 0.5), "no column named map")
  # a fit of an unnamed matrix matches by position
  ufit <- lasso_path(unname(x), diabetes$y)
  expect_equal(predict(ufit, x[1:3, ], s = 0.5), ref, ignore_attr = TRUE)
})

test_that("a sparse design gives the dense design's fit and methods", {
  set.seed(9)
  x <- as.matrix(Matrix::rsparsematrix(50, 30, density = 0.2, rand.x = rnorm))
  y <- drop(x[, 1:3] %*% c(2, -1, 1)) + rnorm(50)
  sx <- Matrix::Matrix(x, sparse = TRUE)
  for (normalize in c(TRUE, FALSE)) {
    d <- lasso_path(x, y, normalize = normalize)
    s <- lasso_path(sx, y, normalize = normalize)
    expect_equal(as.matrix(s$beta), as.matrix(d$beta), tolerance = 1e-10, ignore_attr = TRUE)
    expect_equal(s$a0, d$a0, tolerance = 1e-10)
    expect_equal(s$rss, d$rss, tolerance = 1e-10)
    expect_equal(fitted(s, s = 0.5), fitted(d, s = 0.5), tolerance = 1e-10, ignore_attr = TRUE)
    expect_equal(predict(s, x[1:4, ], s = 0.5), predict(d, x[1:4, ], s = 0.5), tolerance = 1e-10)
  }
  folds <- rep(1:5, 10)
  expect_equal(cv_lasso_path(sx, y, folds = folds)$cv, cv_lasso_path(x, y, folds = folds)$cv, tolerance = 1e-10)
})

test_that("the path's sparse matrices are the valid objects the Matrix constructor builds", {
  # the path objects' dgCMatrix slots are set without Matrix's checks: each
  # must equal the object new() builds, after its validity methods, from the
  # same slots
  same_as_checked <- function(m) {
    expect_true(methods::validObject(m))
    expect_identical(m, methods::new("dgCMatrix", i = m@i, p = m@p, x = m@x, Dim = m@Dim, Dimnames = m@Dimnames))
  }
  set.seed(12)
  xd <- as.matrix(diabetes[, 1:10])
  xw <- matrix(rnorm(15 * 40), 15)
  xs <- Matrix::rsparsematrix(40, 12, density = 0.3, rand.x = rnorm)
  fits <- list(lasso_path(xd, diabetes$y), lasso_path(xd, diabetes$y, type = "lar"),
               lasso_path(xd, diabetes$y, type = "stagewise"), lasso_path(xw, rnorm(15)),
               lasso_path(xs, rnorm(40)), lasso_path(xd[, 1, drop = FALSE], diabetes$y),
               lasso_path(xd, diabetes$y, lambda2 = 1),
               suppressWarnings(lasso_path(xd, diabetes$y, max_steps = 0)),
               fused_lasso_path(xw[, 1:10], rnorm(15)))
  for (fit in fits) {
    same_as_checked(fit$beta)
    expect_identical(unname(fit$df), if (is.null(fit$theta)) diff(as.numeric(fit$beta@p)) else
                       diff(as.numeric(fit$theta@p)))
    if (!is.null(fit$theta)) same_as_checked(fit$theta)
    if (!is.null(fit$relaxed)) {
      same_as_checked(fit$relaxed$beta)
      same_as_checked(fit$relaxed$drop_beta)
    }
  }
  expect_true(length(fits[[1]]$relaxed$drop_steps) > 0)
})

test_that("fitted, residuals, deviance and nobs", {
  x <- as.matrix(diabetes[, 1:10])
  y <- diabetes$y
  fit <- lasso_path(x, y)
  ols <- lm(y ~ x)
  expect_equal(unname(fitted(fit)), unname(fitted(ols)), tolerance = 1e-10)
  expect_equal(unname(residuals(fit)), unname(residuals(ols)), tolerance = 1e-8)
  for (s in c(0, 0.3, 1)) {
    expect_equal(fitted(fit, s = s) + residuals(fit, s = s), y, ignore_attr = TRUE)
    expect_equal(fitted(fit, s = s), predict(fit, x, s = s))
  }
  expect_equal(deviance(fit, s = c(0, 1)), fit$rss[c(1, fit$steps + 1)], tolerance = 1e-10, ignore_attr = TRUE)
  for (k in 0:fit$steps) expect_equal(deviance(fit, s = k, mode = "step"), fit$rss[k + 1], tolerance = 1e-10)
  expect_equal(sum(residuals(fit)^2), sum(residuals(ols)^2))
  expect_identical(nobs(fit), 442L)
})

test_that("cross-validation coef and predict honour s and type", {
  x <- as.matrix(diabetes[, 1:10])
  folds <- rep(1:5, length.out = 442)
  cv <- cv_lasso_path(x, diabetes$y, foldid = folds, fractions = seq(0, 1, by = 0.05))
  expect_identical(cv$folds, as.integer(folds))
  expect_identical(cv$cv, cv_lasso_path(x, diabetes$y, folds = folds, fractions = seq(0, 1, by = 0.05))$cv)
  expect_error(cv_lasso_path(x, diabetes$y, folds = folds, foldid = folds), "either as `folds` or as `foldid`")
  cases <- list(list("fraction_min", cv$fraction_min), list("fraction_1se", cv$fraction_1se),
                list("lambda.min", cv$fraction_min), list("lambda.1se", cv$fraction_1se), list(0.4, 0.4))
  for (case in cases) {
    b <- coef(cv$fit, s = case[[2]])
    expect_equal(coef(cv, s = case[[1]]), b)
    expect_equal(predict(cv, x[1:4, ], s = case[[1]], type = "coefficients"), b)
    expect_equal(predict(cv, x[1:4, ], s = case[[1]]), drop(cbind(1, x[1:4, ]) %*% b), ignore_attr = TRUE)
  }
  expect_equal(coef(cv), coef(cv$fit, s = cv$fraction_1se))
  expect_error(coef(cv, s = "best"), "`s` must be")
  # the table at the two choices
  out <- capture.output(print(cv))
  expect_true(any(grepl("^min ", out)) && any(grepl("^1se ", out)))
  tab <- summary(cv)$table
  expect_identical(rownames(tab), c("min", "1se"))
  expect_identical(tab$fraction, c(cv$fraction_min, cv$fraction_1se))
  expect_identical(tab$error, cv$cv[c(cv$index_min, cv$index_1se)])
  expect_identical(tab$nonzero, as.integer(colSums(coef(cv$fit, s = tab$fraction)[-1, ] != 0)))
  # cv and its standard error combine the fold errors
  E <- cv$fold_errors
  expect_identical(dim(E), c(21L, 5L))
  expect_equal(cv$cv, rowMeans(E))
  expect_equal(cv$cv_error, apply(E, 1, sd) / sqrt(5))
})

test_that("each fold's error is the test error of the path fitted without it", {
  set.seed(4)
  n <- 36
  x <- matrix(rnorm(n * 6), n)
  y <- drop(x %*% c(2, 2, 0, -1, -1, 0)) + rnorm(n)
  folds <- rep(1:3, length.out = n)
  fr <- c(0, 0.3, 0.8, 1)
  for (fused in c(FALSE, TRUE)) {
    cv <- if (fused) cv_fused_lasso_path(x, y, folds = folds, fractions = fr)
          else cv_lasso_path(x, y, folds = folds, fractions = fr, normalize = FALSE)
    manual <- sapply(1:3, function(k) {
      tr <- folds != k
      f <- if (fused) fused_lasso_path(x[tr, ], y[tr]) else lasso_path(x[tr, ], y[tr], normalize = FALSE)
      colMeans((y[!tr] - predict(f, x[!tr, ], s = fr))^2)
    })
    expect_equal(cv$fold_errors, unname(manual), tolerance = 1e-10, ignore_attr = TRUE)
    expect_s3_class(cv, if (fused) "cv_fused_lasso_path" else "cv_lasso_path")
  }
})

test_that("parallel folds through the future framework equal the sequential run", {
  skip_if_not_installed("future.apply")
  skip_if_not_installed("future")
  x <- as.matrix(diabetes[, 1:10])
  folds <- rep(1:4, length.out = 442)
  seq_cv <- cv_lasso_path(x, diabetes$y, folds = folds, fractions = seq(0, 1, by = 0.1))
  old_libs <- Sys.getenv("R_LIBS")
  Sys.setenv(R_LIBS = paste(.libPaths(), collapse = .Platform$path.sep))
  old_plan <- future::plan(future::multisession, workers = 2)
  on.exit({
    future::plan(old_plan)
    Sys.setenv(R_LIBS = old_libs)
  })
  par_cv <- cv_lasso_path(x, diabetes$y, folds = folds, fractions = seq(0, 1, by = 0.1), parallel = TRUE)
  expect_identical(par_cv$fold_errors, seq_cv$fold_errors)
  expect_identical(par_cv$cv, seq_cv$cv)
  expect_identical(par_cv$cv_error, seq_cv$cv_error)
  pf <- cv_fused_lasso_path(x, diabetes$y, folds = folds, fractions = c(0, 0.5, 1), parallel = TRUE)
  expect_identical(pf$cv, cv_fused_lasso_path(x, diabetes$y, folds = folds, fractions = c(0, 0.5, 1))$cv)
})

test_that("the thread count changes nothing in the R functions' results", {
  set.seed(10)
  x <- matrix(rnorm(40 * 600), 40)
  y <- drop(x[, 1:4] %*% c(2, -2, 1, 1)) + rnorm(40)
  folds <- rep(1:4, 10)
  one <- lasso_path(x, y, threads = 1)
  cv1 <- cv_lasso_path(x, y, folds = folds, fractions = seq(0, 1, by = 0.1), threads = 1)
  for (threads in c(2, 4)) {
    expect_identical(lasso_path(x, y, threads = threads)[c("beta", "a0", "lambda", "rss")],
                     one[c("beta", "a0", "lambda", "rss")])
    expect_identical(cv_lasso_path(x, y, folds = folds, fractions = seq(0, 1, by = 0.1), threads = threads)$cv,
                     cv1$cv)
  }
  expect_error(lasso_path(x, y, threads = 0), "`threads` must be a single whole number of at least 1")
})

test_that("the fused model: p = 1, df of increments, actions named after jumps", {
  set.seed(5)
  x1 <- matrix(rnorm(30), 30)
  y <- 2 * x1[, 1] + rnorm(30)
  f1 <- fused_lasso_path(x1, y)
  expect_identical(f1$steps, 1L)
  expect_equal(coef(f1, s = 1), coef(lm(y ~ x1)), ignore_attr = TRUE, tolerance = 1e-10)
  expect_output(print(summary(f1)), "\\+V1")
  # a piecewise-constant signal: beta has many nonzeros, the increments few
  x <- matrix(rnorm(80 * 12), 80)
  colnames(x) <- paste0("g", 1:12)
  y <- drop(x %*% rep(c(1, 3, -1), each = 4)) + 0.1 * rnorm(80)
  ff <- fused_lasso_path(x, y)
  theta <- as.matrix(ff$theta)
  expect_equal(unname(ff$df), unname(colSums(theta != 0)))
  expect_identical(summary(ff)$table$df, unname(ff$df))
  expect_identical(ff$df[[2]], 1)
  expect_gt(sum(as.matrix(ff$beta)[, 2] != 0), 1)
  actions <- summary(ff)$table$action
  expect_true(all(grepl("^([+-](g1|g[0-9]+\\|g[0-9]+) ?)+$", actions[-1][nzchar(actions[-1])])))
  # the first two jumps of the signal are the first to enter
  # the level and the two jumps of the signal make the active set once the path
  # has found the structure
  th <- coef(ff, coordinates = "theta")[-1, ]
  expect_setequal(rownames(th)[th[, 5] != 0], c("g1", "g4|g5", "g8|g9"))
  # g1|g2 reaches zero where g4|g5 has entered: it leaves at the next step
  expect_identical(actions[5:6], c("+g4|g5", "-g1|g2"))
  expect_identical(rownames(coef(ff, coordinates = "theta"))[1:3], c("(Intercept)", "g1", "g1|g2"))
})

test_that("every plot draws at p = 10 and p = 1000", {
  set.seed(6)
  file <- tempfile(fileext = ".png")
  on.exit(unlink(file))
  for (p in c(10, 1000)) {
    x <- matrix(rnorm(60 * p), 60)
    y <- drop(x[, 1:5] %*% c(3, -2, 2, -1, 1)) + rnorm(60)
    fit <- lasso_path(x, y)
    cv <- cv_lasso_path(x, y, nfolds = 3, fractions = seq(0, 1, by = 0.1))
    ff <- fused_lasso_path(x, y)
    cf <- cv_fused_lasso_path(x, y, nfolds = 3, fractions = seq(0, 1, by = 0.1))
    draws <- c(lapply(c("fraction", "norm", "step", "lambda", "df"), function(xv) function() plot(fit, xvar = xv)),
               list(function() plot(fit, nlabels = 3, top_axis = FALSE), function() plot(cv), function() plot(cf),
                    function() plot(ff), function() plot(ff, type = "path", xvar = "lambda")))
    for (f in draws) {
      grDevices::png(file)
      expect_no_error(f())
      grDevices::dev.off()
      expect_gt(file.info(file)$size, 1000)
    }
  }
})

test_that("each plot is one page, also when the legend needs room above the data", {
  set.seed(3)
  x <- matrix(rnorm(200 * 10), 200)
  y <- drop(x %*% (1:10)) + 0.3 * rnorm(200)
  cv <- cv_lasso_path(x, y, nfolds = 5, fractions = seq(0, 1, by = 0.05))
  expect_identical(cv$fraction_min, 1)
  dir <- tempfile()
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  grDevices::png(file.path(dir, "page%03d.png"))
  plot(cv)
  plot(cv$fit, xvar = "lambda")
  grDevices::dev.off()
  expect_length(list.files(dir), 2L)
})

test_that("the README's R examples run as written", {
  readme <- system.file("README.md", package = "tolvar")
  if (!nzchar(readme)) readme <- file.path("..", "..", "README.md")
  skip_if_not(file.exists(readme), "README.md not found")
  lines <- readLines(readme, encoding = "UTF-8")
  start <- which(lines == "```r")
  expect_gt(length(start), 0L)
  grDevices::png(tempfile(fileext = ".png"))
  on.exit(grDevices::dev.off())
  for (s in start) {
    end <- s + which(lines[-(1:s)] == "```")[1]
    code <- lines[(s + 1):(end - 1)]
    code <- code[!grepl("^library\\(tolvar", code)]
    env <- new.env(parent = asNamespace("tolvar"))
    expect_no_error(suppressMessages(capture.output(eval(parse(text = code), envir = env))))
  }
})
