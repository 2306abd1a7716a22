# The elastic-net conditions over many designs (the suite runs a few dozen):
#   Rscript bench/enet_families.R [seeds]      (after make install)
# Families: grouped near copies (noise 0.001 to 1) on wide, square and tall
# designs, with mixed column scales, sparse, and with exact duplicates;
# lambda2 from 1e-4 to 100. Prints the worst violation of each family,
# relative to the first penalty level, and the designs beyond 1e-9.
# Result of 1000 seeds (2026-12-26, after exact ties that reach 0 together
# leave together): grouped 8.2e-14, scales 1.6e-12, sparse 2.5e-15,
# duplicates 1.7e-11, none beyond. (Before: duplicates 31 beyond, worst 0.58,
# exact copies leaving one per step and the one left active growing again.)
lib <- file.path(getwd(), ".Rlib")
if (dir.exists(lib)) .libPaths(c(lib, .libPaths()))
library(tolvar)
seeds <- as.integer(commandArgs(TRUE)[1])
if (is.na(seeds)) seeds <- 1000L

# c = X'(y - Xb) - lambda2 b equals lambda sign(b) on the nonzero naive
# coefficients b and stays within [-lambda, lambda] elsewhere
violation <- function(fit, x, y) {
  x <- as.matrix(x)
  xc <- sweep(x, 2L, colMeans(x))
  sc <- ifelse(fit$scales > 0, fit$scales, 1)
  xs <- sweep(xc, 2L, sc, "/")
  yc <- y - mean(y)
  worst <- 0
  for (k in seq_len(fit$steps + 1L)) {
    b <- as.numeric(fit$beta[, k]) * sc / (1 + fit$lambda2)
    cor <- drop(crossprod(xs, yc - xs %*% b)) - fit$lambda2 * b
    on <- b != 0
    worst <- max(worst, abs(cor[on] - fit$lambda[k] * sign(b[on])), pmax(abs(cor[!on]) - fit$lambda[k], 0))
  }
  worst / fit$lambda[1]
}

design <- function(seed, family) {
  set.seed(seed)
  shape <- c("wide", "square", "tall")[seed %% 3 + 1]
  n <- switch(shape, wide = 15, square = 25, tall = 80)
  groups <- 4; size <- if (shape == "tall") 4 else 8
  z <- matrix(rnorm(n * groups), n)
  x <- z[, rep(seq_len(groups), each = size)] + 10^runif(1, -3, 0) * matrix(rnorm(n * groups * size), n)
  if (family == "scales") x <- sweep(x, 2L, 10^runif(ncol(x), -4, 4), "*")
  if (family == "sparse") x <- x * (runif(length(x)) < 0.4)
  if (family == "duplicates") x[, 2] <- x[, 1]
  y <- drop(z %*% rnorm(groups)) + rnorm(n)
  list(x = if (family == "sparse") Matrix::Matrix(x, sparse = TRUE) else x, y = y, dense = x)
}

for (family in c("grouped", "scales", "sparse", "duplicates")) {
  worst <- 0
  bad <- character(0)
  for (seed in seq_len(seeds)) {
    d <- design(seed, family)
    l2 <- 10^runif(1, -4, 2)
    fit <- suppressMessages(suppressWarnings(lasso_path(d$x, d$y, lambda2 = l2, normalize = seed %% 2 == 0)))
    v <- violation(fit, d$dense, d$y)
    worst <- max(worst, v)
    if (v > 1e-9) bad <- c(bad, sprintf("seed %d (lambda2 %.3g): %.2e", seed, l2, v))
  }
  cat(sprintf("%-10s %d designs, worst %.2e, beyond 1e-9: %d %s\n", family, seeds, worst, length(bad),
              paste(head(bad, 5), collapse = "; ")))
}
