# One timed cross-validation over the default penalty grid (mode = "lambda")
# of the 1e6 x 100 design that bench/tall_factor.R writes, in a fresh process:
#   Rscript bench/tall_cv_lambda.R <library of tolvar, or - for R_LIBS's>
# Prints "RESULT seconds".
args <- commandArgs(TRUE)
suppressMessages(library(tolvar, lib.loc = if (args[1] == "-") NULL else args[1]))
prefix <- "build/bench-data/tall-1000000x100"
d <- readBin(paste0(prefix, ".dim"), "integer", 2)
x <- matrix(readBin(paste0(prefix, ".x"), "double", d[1] * d[2]), d[1], d[2]); y <- readBin(paste0(prefix, ".y"), "double", d[1])
set.seed(2); folds <- sample(rep_len(1:10, nrow(x)))
invisible(cv_lasso_path(x[1:2000, ], y[1:2000], folds = folds[1:2000], mode = "lambda", normalize = FALSE))
t <- system.time(cv_lasso_path(x, y, folds = folds, mode = "lambda", normalize = FALSE))[["elapsed"]]
cat("RESULT", t, "\n")
