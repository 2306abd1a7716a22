# Cost of the R layer: one run of lasso_path() or of the raw pathFit entry
# point with the same options, in a fresh process, on a simulated design.
# Usage: Rscript bench/rlayer.R n p raw|r
# Prints the elapsed time of the fit; run it under /usr/bin/time -v for the
# peak memory of the process.
args <- commandArgs(trailingOnly = TRUE)
n <- as.integer(args[1])
p <- as.integer(args[2])
what <- args[3]
suppressMessages(library(tolvar))
set.seed(1)
x <- matrix(rnorm(n * p), n)
y <- drop(x[, 1:10] %*% rep(c(2, -2), 5)) + rnorm(n)
invisible(gc())
t0 <- proc.time()[["elapsed"]]
if (what == "raw") {
  opt <- list(max_steps = as.integer(8 * min(n - 1, p)), eps = 2^-52, verbose = FALSE, fused = FALSE,
              normalize = TRUE, threads = 1L)
  res <- .Call("pathFit", x, y, opt, PACKAGE = "tolvar")
  steps <- res$step
} else {
  fit <- lasso_path(x, y)
  steps <- fit$steps
}
cat(sprintf("%s %d x %d: %.3f s, %d steps\n", what, n, p, proc.time()[["elapsed"]] - t0, steps))
