# One timed run in a fresh process: Rscript bench/one.R <tool> <shape> <threads> [steps]
# Prints "RESULT <seconds> <peak MB beyond the data> <steps> <note>".
args <- commandArgs(trailingOnly = TRUE)
tool <- args[[1]]; shape <- args[[2]]; threads <- as.integer(args[[3]])
source(file.path("bench", "common.R"))
suppressMessages(library(tolvar))
d <- read_data(shape)
x <- d$x; y <- d$y
n <- nrow(x); p <- ncol(x)
ms <- step_bound(shape, x)
K <- 10L
set.seed(2)
folds <- sample(rep_len(seq_len(K), n))
fractions <- seq(0, 1, by = 0.01)
note <- ""
steps <- NA_integer_

run <- switch(tool,
  tolvar = function() {
    fit <- if (has_arg(lasso_path, "threads"))
      tryCatch(suppressWarnings(lasso_path(x, y, normalize = FALSE, max_steps = ms, threads = threads)),
               error = function(e) NULL)
    if (!is.null(fit)) {
      steps <<- fit$steps
    } else {
      note <<- "lasso_path without threads or this input: raw entry point"
      steps <<- path_raw(x, y, ms, threads)$step
    }
  },
  raw = function() { res <- path_raw(x, y, ms, threads); steps <<- res$step; res },
  blas = function() {
    # One BLAS Xᵀu per step of tolvar's path (R's crossprod calls dgemv;
    # matprod = "blas" leaves out the scan of x for NaN that R's default
    # makes before each product, which costs as much as the product).
    options(matprod = "blas")
    xc <- sweep(x, 2L, colMeans(x)); u <- rnorm(n)
    nsteps <- as.integer(args[[4]])
    base <- reset_peak()
    nrep <- if (shapes[[shape]]$kind == "diabetes") 50L else 1L
    t <- system.time(for (r in seq_len(nrep)) for (s in seq_len(nsteps)) crossprod(xc, u))[["elapsed"]] / nrep
    steps <<- nsteps
    cat(sprintf("RESULT %.4f %.1f %d %s\n", t, peak_mb(base), nsteps, "")); quit(save = "no")
  },
  lars = function() {
    fit <- lars::lars(x, y, type = "lasso", normalize = FALSE, intercept = TRUE, max.steps = ms,
                      use.Gram = p <= 2000)
    steps <<- nrow(fit$beta) - 1L
    fit
  },
  glmnet = function() {
    fit <- glmnet::glmnet(x, y, standardize = FALSE)
    steps <<- length(fit$lambda)
    note <<- "grid"
    fit
  },
  cv_tolvar = function() {
    cv <- if (has_arg(cv_lasso_path, "threads"))
      tryCatch(suppressWarnings(cv_lasso_path(x, y, folds = folds, normalize = FALSE, max_steps = ms,
                                              threads = threads)), error = function(e) NULL)
    if (is.null(cv)) {
      note <<- "cv_lasso_path without threads or this input: raw entry point"
      .Call("cvFit", x, y, folds, fractions, raw_options(ms, threads), PACKAGE = "tolvar")
    }
  },
  cv_parallel = function() {
    cv <- suppressWarnings(cv_lasso_path(x, y, folds = folds, normalize = FALSE, max_steps = ms,
                                         parallel = TRUE))
  },
  cv_glmnet = function() glmnet::cv.glmnet(x, y, foldid = folds, standardize = FALSE),
  cv_lars = function() lars::cv.lars(x, y, K = K, type = "lasso", normalize = FALSE, plot.it = FALSE,
                                     use.Gram = p <= 2000, max.steps = ms),
  stop("unknown tool ", tool))

if (tool == "cv_parallel") {
  if (!has_arg(cv_lasso_path, "parallel")) { cat("RESULT NA NA NA no parallel argument yet\n"); quit(save = "no") }
  future::plan(future::multisession, workers = threads)
  invisible(future.apply::future_lapply(seq_len(threads), function(i) i))  # workers started before timing
}
# A tiny fit is repeated so that the clock's resolution does not matter.
nrep <- if (shapes[[shape]]$kind == "diabetes") 50L else 1L
base <- reset_peak()
t <- system.time(for (r in seq_len(nrep)) fit <- run())[["elapsed"]] / nrep
cat(sprintf("RESULT %.4f %.1f %s %s\n", t, peak_mb(base), as.character(steps), note))

# The breakpoints for the agreement table (after timing): penalty levels on
# tolvar's scale (the common |correlation| of the active variables) and the
# coefficients there, p x breakpoints.
save_to <- Sys.getenv("BENCH_SAVE")
if (nzchar(save_to) && tool %in% c("raw", "lars", "glmnet")) {
  out <- switch(tool,
    raw = list(penalty = if (is.null(fit$penalty)) fit$lambda else fit$penalty, beta = Matrix::Matrix(raw_coefficients(fit, p), sparse = TRUE)),
    lars = list(penalty = fit$lambda, beta = Matrix::t(Matrix::Matrix(fit$beta, sparse = TRUE))),
    glmnet = list(penalty = fit$lambda * n, beta = fit$beta))
  saveRDS(out, save_to)
}
