# Hostile calls of the R functions and of the raw entry points, each run in a
# child R process so that a crash (or a session that dies) shows as a failure
# of its row instead of ending the test run. Every row ends either in an R
# error whose message matches `error` (it names the argument and says what it
# must be), or in a value for which `check` is TRUE, without any warning.

hostile_setup <- c(
  "set.seed(7)",
  "x <- matrix(rnorm(100), 20); colnames(x) <- paste0('v', 1:5)",
  "y <- drop(x %*% c(2, -1, 0, 0, 1)) + rnorm(20)",
  "fr <- c(0, 0.5, 1)",
  "folds <- rep(1:4, 5)",
  "with_warning <- function(expr) { w <- NULL",
  "  v <- withCallingHandlers(expr, warning = function(c) { w <<- conditionMessage(c); invokeRestart('muffleWarning') })",
  "  list(v = v, w = w) }",
  "opts <- list(max_steps = 20L, eps = 2^-52, verbose = FALSE, fused = FALSE, normalize = TRUE, threads = 1L)",
  "fit <- lasso_path(x, y)",
  "empty <- lasso_path(x, rep(1, 20))",
  "lars <- function(...) { a <- list(x, y, 20L, 5L, 15L, 2^-52, FALSE); b <- list(...);",
  "  a[as.integer(names(b))] <- b; do.call(.Call, c(list('lars'), a, PACKAGE = 'tolvar')) }",
  "cvf <- function(...) { a <- list(x, y, 20L, 5L, 15L, 2^-52, 4L, fr, folds); b <- list(...);",
  "  a[as.integer(names(b))] <- b; do.call(.Call, c(list('cvlarsFolds'), a, PACKAGE = 'tolvar')) }",
  "cvd <- function(...) { a <- list(x, y, 20L, 5L, 15L, 2^-52, 4L, fr); b <- list(...);",
  "  a[as.integer(names(b))] <- b; do.call(.Call, c(list('cvlars'), a, PACKAGE = 'tolvar')) }"
)

row <- function(code, error = NULL, check = NULL) list(code = code, error = error, check = check)

hostile_rows <- list(
  # routine registration: argument counts
  row(".Call('cvlarsFolds', x, y, 20L, 5L, 15L, 2^-52, 4L, fr, PACKAGE = 'tolvar')",
      "Incorrect number of arguments \\(8\\), expecting 9 for 'cvlarsFolds'"),
  row(".Call('lars', x, y, PACKAGE = 'tolvar')", "Incorrect number of arguments \\(2\\), expecting 7 for 'lars'"),
  row(".Call('fusion', x, y, 20L, 5L, 15L, 2^-52, FALSE, TRUE, PACKAGE = 'tolvar')",
      "Incorrect number of arguments \\(8\\), expecting 7 for 'fusion'"),
  row(".Call('cvlars', x, y, 20L, PACKAGE = 'tolvar')", "Incorrect number of arguments \\(3\\), expecting 8"),
  row(".Call('lars', x, y, 20L, 5L, 15L, 2^-52, FALSE, PACKAGE = 'tolvar')$step > 0", check = "isTRUE(value)"),
  # scalars of the entry points
  row("lars(`6` = NaN)", "eps must be a single finite number of at least 0, not NaN"),
  row("lars(`6` = NA_real_)", "eps must be a single finite number of at least 0, not NA"),
  row("lars(`6` = Inf)", "eps must be a single finite number of at least 0, not Inf"),
  row("lars(`6` = -1)", "eps must be a single finite number of at least 0, not -1"),
  row("lars(`6` = 'a')", "eps must be a single finite number of at least 0, not \"a\""),
  row("lars(`5` = NA)", "maxSteps must be a single whole number, not NA"),
  row("lars(`5` = NaN)", "maxSteps must be a single whole number, not NaN"),
  row("lars(`5` = -100)", "maxSteps must be at least 0, not -100"),
  row("lars(`5` = 1e10)", "maxSteps must be at most 2147483647, not 10000000000"),
  row("lars(`3` = 20.5)", "nbIndiv must be a single whole number, not 20.5"),
  row("lars(`4` = '5')", "nbVar must be a single whole number, not \"5\""),
  row("lars(`4` = NULL)", "nbVar must be a single whole number, not NULL"),
  row("lars(`7` = NA)", "verbose must be TRUE or FALSE, not NA"),
  row("lars(`7` = c(TRUE, FALSE))", "verbose must be TRUE or FALSE, not a logical vector of length 2"),
  row("cvd(`7` = 2.5)", "nbFold must be a single whole number, not 2.5"),
  row("cvd(`7` = 1L)", "nbFold must be at least 2, not 1"),
  row("cvf(`6` = NaN)", "eps must be a single finite number of at least 0, not NaN"),
  # integers and logicals where doubles are expected still convert
  row("identical(lars(`1` = x * 1, `3` = 20, `4` = 5, `5` = 15, `6` = 0L, `7` = 0), lars(`6` = 0))",
      check = "isTRUE(value)"),
  # shapes and types of the data
  row("lars(`1` = matrix(letters[1:20], 4))", "x must be a numeric matrix, not a 4 x 5 character matrix"),
  row("lars(`1` = as.list(x))", "x must be a numeric matrix, not a list of length 100"),
  row("lars(`1` = NULL)", "x must be a numeric matrix, not NULL"),
  row("lars(`1` = as.data.frame(x))", "x must be a numeric matrix, not a data frame"),
  row("lars(`1` = array(x, c(20, 5, 1)))", "x must be a numeric matrix, not a 3-dimensional double array"),
  row("lars(`1` = as.vector(x))", "x must be a numeric matrix, not a double vector of length 100"),
  row("lars(`2` = as.character(y))", "y must be a numeric vector, not a character vector of length 20"),
  row("lars(`2` = as.list(y))", "y must be a numeric vector, not a list of length 20"),
  row("lars(`2` = data.frame(y = y))", "y must be a numeric vector, not a data frame"),
  row("lars(`2` = factor(round(y)))", "y must be a numeric vector, not a factor"),
  row("lars(`2` = y[-1])", "y must have nbIndiv = 20 elements, not 19"),
  row("lars(`1` = x[-1, ])", "x must have nbIndiv = 20 rows and nbVar = 5 columns, not 19 x 5"),
  row("cvd(`8` = 'a')", "fraction must be a numeric vector, not \"a\""),
  row("cvd(`8` = list(0, 1))", "fraction must be a numeric vector, not a list of length 2"),
  row("cvd(`8` = c(0, NA))", "fraction must lie in \\[0, 1\\]; element 2 does not \\(NA\\)"),
  row("cvf(`9` = replace(folds, 3, 1.7))", "folds must hold whole fold numbers from 1 to nbFold = 4; element 3 is 1.7"),
  row("cvf(`9` = NULL)", "folds must be a numeric vector of fold numbers, not NULL"),
  row("cvf(`9` = as.character(folds))", "folds must be a numeric vector of fold numbers, not a character vector"),
  row("cvf(`9` = replace(folds, 2, 5L))", "element 2 is 5"),
  # the entry points of the R functions
  row(".Call('pathFit', x, y, PACKAGE = 'tolvar')", "Incorrect number of arguments \\(2\\), expecting 3 for 'pathFit'"),
  row(".Call('pathFit', x, y, list(), PACKAGE = 'tolvar')", "options must be a named list"),
  row(".Call('pathFit', x, y, modifyList(opts, list(eps = NaN)), PACKAGE = 'tolvar')", "`eps`"),
  row(".Call('pathFit', x, y, modifyList(opts, list(max_steps = 2.5)), PACKAGE = 'tolvar')", "`max_steps` must be a whole number"),
  row(".Call('pathFit', as.data.frame(x), y, opts, PACKAGE = 'tolvar')", "x must be a numeric matrix"),
  row(".Call('cvFit', x, y, replace(folds, 1, 1.7), fr, opts, PACKAGE = 'tolvar')", "folds must hold whole fold numbers"),
  row(".Call('foldFit', x, y, folds, 5L, fr, opts, PACKAGE = 'tolvar')", "fold must be a whole number from 1 to K = 4"),
  row(".Call('pathFit', x, y, modifyList(opts, list(max_steps = 0L)), PACKAGE = 'tolvar')$step", check = "identical(value, 0L)"),
  # the R functions
  row("lasso_path(x, y, eps = 0.5)", "`eps` must be a single non-negative number of at most 1e-06"),
  row("lasso_path(x, y, eps = 10)", "`eps` must be a single non-negative number of at most 1e-06"),
  row("cv_lasso_path(x, y, eps = NaN)", "`eps` must be a single non-negative number"),
  row("fused_lasso_path(x, y, eps = 1)", "`eps` must be a single non-negative number of at most 1e-06"),
  row("lasso_path(x, y, max_steps = NA)", "`max_steps` must be a single whole number"),
  row("lasso_path(list(1, 2), y)", "`x` must be a numeric matrix"),
  row("cv_lasso_path(x, y, folds = replace(folds, 3, 1.7))", "`folds` must be a vector of whole fold numbers"),
  # max_steps = 0: the empty path, with the step bound's warning naming `max_steps`
  row("with_warning(lasso_path(x, y, max_steps = 0))",
      check = paste("value$v$steps == 0L && all(as.matrix(value$v$beta) == 0) &&",
                    "isTRUE(all.equal(unname(value$v$a0), mean(y))) && grepl('`max_steps`', value$w)")),
  row("with_warning(fused_lasso_path(x, y, max_steps = 0))",
      check = "value$v$steps == 0L && all(as.matrix(value$v$beta) == 0) && grepl('`max_steps`', value$w)"),
  row("with_warning(cv_lasso_path(x, y, folds = folds, fractions = fr, max_steps = 0))",
      check = paste("all(is.finite(value$v$cv)) && length(value$v$cv) == 3 && value$v$fit$steps == 0L &&",
                    "isTRUE(all.equal(value$v$cv[1], cv_lasso_path(x, y, folds = folds, fractions = 0)$cv))")),
  row("coef(fit, s = numeric(0))", check = "is.matrix(value) && identical(dim(value), c(6L, 0L))"),
  row("predict(fit, x[0, ], s = 0.5)", check = "identical(value, numeric(0))"),
  row("predict(fit, x[0, ], s = c(0.2, 0.5))", check = "identical(dim(value), c(0L, 2L))"),
  row("{ png(tempfile()); on.exit(dev.off()); plot(empty); plot(empty, xvar = 'step'); 'drawn' }",
      check = "identical(value, 'drawn')"),
  row("{ png(tempfile()); on.exit(dev.off()); plot(cv_lasso_path(x, y, folds = folds, fractions = numeric(0))) }",
      "the cross-validation has no fractions to plot"),
  row("summary(empty)$table", check = "nrow(value) == 1L && !any(is.nan(value$cp))")
)

# Runs every row in its own Rscript (several at a time) and returns, per row,
# the child's exit status and what it reported.
run_hostile_rows <- function(rows) {
  rscript <- file.path(R.home("bin"), "Rscript")
  run_one <- function(r) {
    script <- tempfile(fileext = ".R")
    out <- tempfile(fileext = ".rds")
    on.exit(unlink(c(script, out)))
    writeLines(c(
      sprintf(".libPaths(%s)", paste(deparse(.libPaths()), collapse = "")),
      "suppressMessages(library(tolvar))",
      "sink(tempfile())",  # the solver's early-end messages
      hostile_setup,
      "sink()",
      "res <- tryCatch(list(value = {", r$code, "}),",
      "  error = function(e) list(error = conditionMessage(e)),",
      "  warning = function(w) list(warning = conditionMessage(w)))",
      if (!is.null(r$check)) c("if (!is.null(res$value)) { value <- res$value; res$ok <- isTRUE(", r$check, ") }"),
      sprintf("saveRDS(res, %s)", deparse(out))
    ), script)
    status <- suppressWarnings(system2(rscript, c("--vanilla", shQuote(script)), stdout = FALSE, stderr = FALSE))
    list(status = status, res = if (file.exists(out)) readRDS(out))
  }
  # R CMD check --as-cran allows two processes at a time.
  check <- tolower(Sys.getenv("_R_CHECK_LIMIT_CORES_"))
  limit <- if (nzchar(check) && check != "false") 2L else 8L
  cores <- if (.Platform$OS.type == "unix") min(limit, max(1L, parallel::detectCores(), na.rm = TRUE)) else 1L
  parallel::mclapply(rows, run_one, mc.cores = cores)
}

test_that("every hostile row ends in a clear error or a documented result, never a crash", {
  expect_gte(length(hostile_rows), 40L)
  results <- run_hostile_rows(hostile_rows)
  for (i in seq_along(hostile_rows)) {
    r <- hostile_rows[[i]]
    got <- results[[i]]
    label <- paste0("row ", i, ": ", r$code)
    expect(identical(got$status, 0L) && !is.null(got$res),
           paste0(label, "\n  the child R process failed (status ", format(got$status), ")"))
    if (is.null(got$res)) next
    expect(is.null(got$res$warning), paste0(label, "\n  warning: ", got$res$warning))
    if (!is.null(r$error)) {
      expect(!is.null(got$res$error) && grepl(r$error, got$res$error),
             paste0(label, "\n  expected an error matching: ", r$error, "\n  got: ",
                    if (is.null(got$res$error)) "no error" else got$res$error))
    } else {
      expect(is.null(got$res$error) && isTRUE(got$res$ok),
             paste0(label, "\n  expected: ", r$check, "\n  got: ",
                    if (!is.null(got$res$error)) paste("error", got$res$error) else "a value that fails it"))
    }
  }
})

test_that("every entry point is registered and refuses calls with another number of arguments", {
  routines <- getDLLRegisteredRoutines("tolvar")$.Call
  counts <- vapply(routines, function(r) r$numParameters, 0L)
  names(counts) <- vapply(routines, function(r) r$name, "")
  expect_identical(counts[c("lars", "cvlars", "cvlarsFolds", "fusion")],
                   c(lars = 7L, cvlars = 8L, cvlarsFolds = 9L, fusion = 7L))
  for (name in names(counts)) for (k in c(counts[[name]] - 1L, counts[[name]] + 1L)) {
    args <- rep(list(NULL), max(k, 0L))
    expect_error(do.call(.Call, c(list(name), args, PACKAGE = "tolvar")),
                 sprintf("Incorrect number of arguments \\(%d\\), expecting %d for '%s'", k, counts[[name]], name))
  }
})
