# One timed lasso_path of the tall shape in a fresh process:
#   Rscript bench/models_tall_one.R <library> <model> <n> <p>
# model: lasso, weights, no_intercept, both (weights without intercept),
# factors (penalty factors), weights_factors, each
# with "_norm" for normalize = TRUE; with "cv_" before it, the 10-fold
# cross-validation of that model (folds given, over fractions) instead of
# the fit. Prints "RESULT <seconds> <peak MB beyond the data> <steps>".
args <- commandArgs(trailingOnly = TRUE)
suppressMessages(library(tolvar, lib.loc = args[[1]]))
source(file.path("bench", "common.R"))
model <- args[[2]]; n <- as.numeric(args[[3]]); p <- as.numeric(args[[4]])
set.seed(1)
x <- matrix(rnorm(n * p), n)
b <- numeric(p); b[1:30] <- rnorm(30)
y <- drop(x %*% b) + rnorm(n)
wf <- model_weights_factors(n, p)
w <- wf$w; pf <- wf$pf
normalize <- grepl("_norm$", model)
cv <- grepl("^cv_", model)
model <- sub("^cv_", "", model)
set.seed(2)
folds <- sample(rep_len(1:10, n))
args <- switch(sub("_norm$", "", model), lasso = list(), weights = list(weights = w),
               no_intercept = list(intercept = FALSE), both = list(weights = w, intercept = FALSE),
               factors = list(penalty_factor = pf), weights_factors = list(weights = w, penalty_factor = pf))
base <- reset_peak()
t <- system.time(fit <- suppressWarnings(
  if (cv) do.call(cv_lasso_path, c(list(x, y, normalize = normalize, max_steps = 100, folds = folds), args))$fit
  else do.call(lasso_path, c(list(x, y, normalize = normalize, max_steps = 100), args))))
cat(sprintf("RESULT %.4f %.1f %d\n", t[["elapsed"]], peak_mb(base), fit$steps))
