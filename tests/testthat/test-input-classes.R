# Every Matrix class as the design, and the responses the least-squares
# lasso can take.

messages_of <- function(expr) {
  msgs <- character(0)
  value <- withCallingHandlers(expr, message = function(m) {
    msgs <<- c(msgs, conditionMessage(m))
    invokeRestart("muffleMessage")
  })
  list(value = value, messages = msgs)
}

test_that("every sparse and dense Matrix class gives the dense fit, kept compressed", {
  set.seed(11)
  n <- 30
  x <- as.matrix(Matrix::rsparsematrix(n, n, density = 0.3))
  x <- x + t(x)                  # square and symmetric, for the symmetric classes
  diag(x) <- diag(x) + 1
  y <- drop(x[, 1:4] %*% c(2, -1, 1, 0.5)) + rnorm(n)
  dense <- lasso_path(x, y)
  s <- Matrix::Matrix(x, sparse = TRUE)
  classes <- list(
    dgCMatrix = methods::as(s, "generalMatrix"),
    dgTMatrix = methods::as(methods::as(s, "generalMatrix"), "TsparseMatrix"),
    dgRMatrix = methods::as(methods::as(s, "generalMatrix"), "RsparseMatrix"),
    dsCMatrix = s,
    dsTMatrix = methods::as(s, "TsparseMatrix"),
    dgeMatrix = methods::as(Matrix::Matrix(x, sparse = FALSE), "generalMatrix"),
    dsyMatrix = Matrix::Matrix(x, sparse = FALSE)
  )
  for (nm in names(classes)) {
    m <- classes[[nm]]
    expect_identical(class(m)[1], nm)
    fit <- lasso_path(m, y)
    expect_lt(max(abs(coef(fit) - coef(dense))), 1e-10 * max(abs(coef(dense))))
    # sparse input stays compressed (the core gets its columns, never a dense copy)
    expect_true(if (methods::is(m, "sparseMatrix")) inherits(fit$x, "dgCMatrix") else is.matrix(fit$x), info = nm)
    expect_equal(predict(fit, m[1:4, ], s = 0.5), predict(dense, x[1:4, ], s = 0.5), tolerance = 1e-9)
  }
  cv <- cv_lasso_path(classes$dgTMatrix, y, folds = rep_len(1:3, n), fractions = c(0.2, 0.6))
  expect_equal(cv$cv, cv_lasso_path(x, y, folds = rep_len(1:3, n), fractions = c(0.2, 0.6))$cv, tolerance = 1e-9)
  # triangular (a unit diagonal too) and diagonal classes
  tri <- Matrix::triu(s)
  expect_s4_class(tri, "dtCMatrix")
  expect_equal(coef(lasso_path(tri, y)), coef(lasso_path(as.matrix(tri), y)), tolerance = 1e-10)
  unit <- Matrix::Matrix(upper.tri(matrix(0, 6, 6)) * 2 + diag(6), sparse = TRUE)
  unit <- methods::as(Matrix::triu(unit, 1) + Matrix::Diagonal(6), "triangularMatrix")
  # Six centred columns of six rows have rank 5: below the penalty where the fifth variable
  # enters, the lasso coefficients are not unique (rounding decides which variable a tie
  # takes), its fitted values are: compare those at every breakpoint and in between.
  yu <- 1:6 + 0.1 * (1:6)^2
  dense_unit <- lasso_path(as.matrix(unit), yu)
  lam <- sort(unique(c(dense_unit$lambda, 0.1, 0.01)), decreasing = TRUE)
  expect_equal(predict(lasso_path(unit, yu), unit, s = lam, mode = "lambda"),
               predict(dense_unit, as.matrix(unit), s = lam, mode = "lambda"), tolerance = 1e-10)
  expect_equal(coef(lasso_path(Matrix::Diagonal(5, 2), c(1, 4, 2, 8, 5))),
               coef(lasso_path(diag(2, 5), c(1, 4, 2, 8, 5))), tolerance = 1e-10)
})

test_that("logical and pattern sparse matrices count as 0/1, like dense logical matrices", {
  set.seed(12)
  b <- matrix(runif(40 * 8) < 0.3, 40)
  colnames(b) <- paste0("b", 1:8)
  y <- drop(b %*% c(3, -2, 1, 0, 0, 1, 0, 2)) + rnorm(40)
  ref <- coef(lasso_path(b * 1, y))
  lg <- Matrix::Matrix(b, sparse = TRUE)
  expect_s4_class(lg, "lgCMatrix")
  ng <- methods::as(lg, "nMatrix")
  expect_s4_class(ng, "ngCMatrix")
  for (m in list(lg, ng, methods::as(lg, "TsparseMatrix"), b)) {
    fit <- lasso_path(m, y)
    expect_equal(coef(fit), ref, tolerance = 1e-10)
    expect_identical(fit$names, colnames(b))
  }
  na <- lg
  na@x[3] <- NA
  expect_error(lasso_path(na, y), "`x` has missing values")
})

test_that("what is not numeric is refused, naming its class", {
  y <- rnorm(10)
  stm <- structure(list(i = 1:3, j = 1:3, v = c(1, 2, 3), nrow = 10, ncol = 3), class = "simple_triplet_matrix")
  expect_error(lasso_path(stm, y), "`x` is of class \"simple_triplet_matrix\"; it must be a numeric matrix")
  expect_error(lasso_path(matrix(letters[1:20], 10), y), "`x` must be a numeric matrix")
  fit <- lasso_path(matrix(rnorm(30), 10), y)
  expect_error(predict(fit, stm), "`newx` is of class \"simple_triplet_matrix\"")
})

test_that("one response column: a matrix or data frame of more is refused", {
  x <- as.matrix(diabetes[1:40, 1:5])
  y <- diabetes$y[1:40]
  one <- lasso_path(x, matrix(y, ncol = 1))
  expect_equal(coef(one), coef(lasso_path(x, y)))
  expect_equal(coef(lasso_path(x, data.frame(y = y))), coef(one))
  expect_error(lasso_path(x, cbind(y, y)), "`y` has 2 columns: one response column is expected")
  expect_error(cv_lasso_path(x, data.frame(a = y, b = y, c = y)), "`y` has 3 columns: one response column")
  expect_error(lasso_path(y ~ ., data = data.frame(x, y = I(cbind(y, y)))), "`y` has 2 columns")
})

test_that("a two-valued response is fitted as least squares with one message; a factor of more levels is refused", {
  x <- as.matrix(diabetes[, 1:10])
  high <- diabetes$y > 150
  ref <- coef(suppressMessages(lasso_path(x, as.numeric(high))))
  calls <- list(
    numeric = quote(lasso_path(x, as.numeric(high))),
    logical = quote(lasso_path(x, high)),
    factor = quote(lasso_path(x, factor(high, labels = c("low", "high")))),
    formula = quote(lasso_path(y ~ ., data = transform(diabetes, y = factor(high)))),
    cv = quote(cv_lasso_path(x, high, nfolds = 3, fractions = c(0, 0.5, 1))),
    fused = quote(fused_lasso_path(x[, 1:4], as.numeric(high)))
  )
  for (nm in names(calls)) {
    res <- messages_of(eval(calls[[nm]]))
    expect_length(res$messages, 1L)
    expect_match(res$messages, "the least-squares lasso is fitted", info = nm)
    fit <- if (inherits(res$value, "cv_lasso_path")) res$value$fit else res$value
    if (nm != "fused") expect_equal(coef(fit), ref, ignore_attr = TRUE, tolerance = 1e-12)
  }
  expect_match(messages_of(eval(calls$factor))$messages, "coded 0 for \"low\" and 1 for \"high\"")
  # the first level is 0 whatever the values' order
  rev_levels <- factor(ifelse(high, "yes", "no"), levels = c("yes", "no"))
  expect_equal(coef(suppressMessages(lasso_path(x, rev_levels))),
               coef(suppressMessages(lasso_path(x, as.numeric(!high)))))
  expect_error(lasso_path(x, cut(diabetes$y, 3)), "`y` is a factor of 3 levels")
  expect_error(lasso_path(x, factor(rep("a", 442))), "`y` is a factor of 1 level;")
  # a response of other values says nothing
  expect_length(messages_of(lasso_path(x, diabetes$y))$messages, 0L)
  expect_length(messages_of(lasso_path(x, rep(c(0, 1, 2), length.out = 442)))$messages, 0L)
})

test_that("columns without names are called V1, V2, ..., in every result that names them", {
  # the names are made in the core: compared with R's own, across the
  # lengths of their numbers (9 | 10, 99 | 100, ...)
  for (p in c(0L, 1L, 9L, 10L, 11L, 99L, 100L, 101L, 12345L))
    expect_identical(.Call("defaultColumnNames", p, PACKAGE = "tolvar"), paste0("V", seq_len(p))[seq_len(p)])
  expect_error(.Call("defaultColumnNames", -1L, PACKAGE = "tolvar"), "at least 0")
  expect_error(.Call("defaultColumnNames", NA_integer_, PACKAGE = "tolvar"), "at least 0")
  expect_error(.Call("defaultColumnNames", 1:2, PACKAGE = "tolvar"), "single count")
  set.seed(4)
  x <- matrix(rnorm(6 * 105), 6)
  y <- x[, 3] - x[, 101] + rnorm(6, sd = 0.1)
  fit <- lasso_path(x, y)
  nm <- paste0("V", 1:105)
  expect_identical(fit$names, nm)
  expect_identical(rownames(fit$beta), nm)
  expect_identical(rownames(fit$relaxed$beta), nm)
  expect_identical(rownames(coef(fit)), c("(Intercept)", nm))
})
