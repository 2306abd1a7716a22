# One timed fit in a fresh process, for bench/sparse_gram.R:
#   Rscript bench/sparse_gram_one.R <tool> <data.rds> [lambda_stop] [threads] [steps]
# tool: glmnet (its default path), tolvar (lasso_path down to lambda_stop),
# raw (the entry point pathFit with the same stop), floor (`steps` sparse
# products Xᵀu, Matrix's crossprod, the floor of one pass per step). Prints
# "RESULT <seconds> <peak MB beyond the data> <steps>".
args <- commandArgs(trailingOnly = TRUE)
tool <- args[[1]]
d <- readRDS(args[[2]])
lambda_stop <- if (length(args) >= 3) as.numeric(args[[3]]) else NA
threads <- if (length(args) >= 4) as.integer(args[[4]]) else 1L
floor_steps <- if (length(args) >= 5) as.integer(args[[5]]) else 0L
x <- d$x; y <- d$y
suppressMessages({ library(Matrix); library(tolvar) })
status_kb <- function(field) {
  l <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
  as.numeric(strsplit(trimws(sub(".*:", "", l)), " +")[[1]][1])
}
# Warm the code paths on a small problem first (loading, first calls).
invisible(if (tool == "glmnet") glmnet::glmnet(x[1:200, 1:300], y[1:200], standardize = FALSE)
          else if (tool == "floor") Matrix::crossprod(x, y)
          else lasso_path(x[1:200, 1:300], y[1:200], normalize = FALSE))
u <- y / sqrt(sum(y^2))
# The measurement itself must not count: the reader and system.time() run
# (and so are compiled by the JIT, whose allocations were 2.8 MB) before the
# high-water mark is reset; the resident size is read after the reset.
invisible(status_kb("VmHWM")); invisible(system.time(NULL))
invisible(gc(full = TRUE))
try(cat("5", file = "/proc/self/clear_refs"), silent = TRUE)
base <- status_kb("VmRSS")
steps <- NA_integer_
t <- system.time({
  if (tool == "glmnet") {
    fit <- glmnet::glmnet(x, y, standardize = FALSE)
    steps <- length(fit$lambda)
  } else if (tool == "floor") {
    for (k in seq_len(floor_steps)) a <- Matrix::crossprod(x, u)
    steps <- floor_steps
  } else if (tool == "tolvar") {
    fit <- lasso_path(x, y, normalize = FALSE, lambda_stop = lambda_stop, max_steps = 100000L, threads = threads)
    steps <- fit$steps
  } else {
    opts <- list(max_steps = 100000L, eps = .Machine$double.eps, verbose = FALSE, fused = FALSE,
                 normalize = FALSE, threads = threads, lambda_stop = lambda_stop)
    fit <- .Call("pathFit", x, y, opts, PACKAGE = "tolvar")
    steps <- fit$step
  }
})[["elapsed"]]
cat(sprintf("RESULT %.4f %.1f %d\n", t, (status_kb("VmHWM") - base) / 1024, steps))
