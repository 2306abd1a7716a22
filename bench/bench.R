# Timings of tolvar's lasso path against other lasso software, when it is
# installed (the `lars` package computes the same exact path by a Cholesky
# update of the Gram matrix; `glmnet` a grid of 100 penalties by coordinate
# descent). Run with `make bench`; optional packages are installed into
# build/bench-lib by the Makefile when the repository can be reached.
suppressMessages(library(tolvar))
bench_lib <- file.path("build", "bench-lib")
if (dir.exists(bench_lib)) .libPaths(c(normalizePath(bench_lib), .libPaths()))
have <- function(pkg) requireNamespace(pkg, quietly = TRUE)

time_it <- function(f, reps) {
  f()  # warm-up
  t <- vapply(seq_len(reps), function(i) system.time(f())[["elapsed"]], numeric(1))
  median(t)
}

set.seed(1)
designs <- list(
  "diabetes 442 x 10" = list(x = as.matrix(diabetes[, 1:10]), y = diabetes$y, reps = 50),
  "wide 100 x 2000" = local({ x <- matrix(rnorm(100 * 2000), 100)
    list(x = x, y = drop(x[, 1:10] %*% rnorm(10)) + rnorm(100), reps = 5) }),
  "wide 200 x 10000" = local({ x <- matrix(rnorm(200 * 10000), 200)
    list(x = x, y = drop(x[, 1:20] %*% rnorm(20)) + rnorm(200), reps = 3) }),
  "tall 2000 x 100" = local({ x <- matrix(rnorm(2000 * 100), 2000)
    list(x = x, y = drop(x[, 1:30] %*% rnorm(30)) + rnorm(2000), reps = 3) }),
  "correlated 300 x 300" = local({ z <- matrix(rnorm(300 * 300), 300)
    for (j in 2:300) z[, j] <- 0.9 * z[, j - 1] + sqrt(1 - 0.81) * z[, j]
    list(x = z, y = drop(z[, seq(1, 300, 30)] %*% rep(1, 10)) + rnorm(300), reps = 3) })
)

rows <- list()
for (name in names(designs)) {
  d <- designs[[name]]
  fit <- lasso_path(d$x, d$y, normalize = FALSE)
  row <- data.frame(design = name, steps = fit$steps,
                    tolvar = time_it(function() lasso_path(d$x, d$y, normalize = FALSE), d$reps),
                    lars = NA_real_, lars_steps = NA_integer_, glmnet = NA_real_)
  if (have("lars")) {
    ref <- lars::lars(d$x, d$y, type = "lasso", normalize = FALSE, intercept = TRUE, max.steps = 8 * min(dim(d$x)))
    row$lars_steps <- nrow(ref$beta) - 1L
    row$lars <- time_it(function() lars::lars(d$x, d$y, type = "lasso", normalize = FALSE, intercept = TRUE,
                                             max.steps = 8 * min(dim(d$x))), d$reps)
  }
  if (have("glmnet"))
    row$glmnet <- time_it(function() glmnet::glmnet(d$x, d$y, standardize = FALSE), d$reps)
  rows[[name]] <- row
  print(row, row.names = FALSE)
}
cat("\nMedian elapsed seconds per fit (R ", as.character(getRversion()), ", ", parallel::detectCores(),
    " cores):\n", sep = "")
print(do.call(rbind, rows), row.names = FALSE)
