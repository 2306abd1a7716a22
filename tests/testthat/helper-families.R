# Generators of the families of hard designs, one design per seed: near
# copies, exact ties of +-1 columns, mixed scales, duplicated columns, sparse
# designs of mixed scales, tall designs with near copies, cross-validation
# folds, fused designs. Shared by the suite (a few hundred seeds each) and by
# bench/families.R (thousands, against CRAN lars and genlasso). Each returns
# list(x, y, normalize). The suite leaves out what double precision cannot
# resolve for any solver, near copies closer than 1e-6.

near_copies <- function(seed, log_delta = c(-8, -1)) {
  set.seed(seed)
  n <- sample(c(10, 20, 50, 100, 200, 1000), 1)
  p <- sample(c(3, 5, 10, 30, 100, 300), 1)
  if (n * p > 1e5) p <- max(3, floor(1e5 / n))
  delta <- 10^runif(1, log_delta[1], log_delta[2])
  x <- matrix(rnorm(n * p), n)
  k <- sample(1:3, 1)
  for (r in seq_len(k)) { jk <- sample(p, 2); x[, jk[1]] <- x[, jk[2]] + delta * rnorm(n) }
  b <- numeric(p); nz <- sample(p, min(p, 5)); b[nz] <- rnorm(length(nz), 0, 2)
  y <- drop(x %*% b) + rnorm(n)
  list(x = x, y = y, normalize = seed %% 2 == 0)
}

ties <- function(seed) {
  set.seed(seed)
  n <- sample(c(8, 10, 12, 16), 1); p <- sample(4:20, 1)
  x <- matrix(sample(c(-1, 1), n * p, TRUE), n)
  if (p > 3) for (r in seq_len(sample(0:3, 1))) { jk <- sample(p, 2); x[, jk[1]] <- sample(c(-1, 1), 1) * x[, jk[2]] }
  y <- as.numeric(sample(0:3, n, TRUE))
  list(x = x, y = y, normalize = seed %% 2 == 0)
}

mixed_scales <- function(seed, ranges = c(4, 8, 30)) {
  set.seed(seed)
  n <- sample(c(20, 50, 200), 1); p <- sample(c(3, 5, 10, 19), 1)
  z <- matrix(rnorm(n * p), n)
  y <- drop(z %*% rnorm(p)) + rnorm(n)
  range <- ranges[sample(length(ranges), 1)]
  x <- sweep(z, 2, 10^round(runif(p, -range, range)), "*")
  list(x = x, y = y, normalize = FALSE)
}

duplicated_columns <- function(seed) {
  set.seed(seed)
  n <- sample(30:80, 1); p <- sample(20:120, 1); x <- matrix(rnorm(n * p), n, p)
  k <- sample(1:3, 1); src <- sample(p, k); pos <- sample(p + k)
  x <- cbind(x, x[, src, drop = FALSE])[, pos]; p <- p + k
  b <- numeric(p); nz <- sample(p, min(p, sample(3:15, 1)))
  b[nz] <- rnorm(length(nz), sd = 2) / apply(x[, nz, drop = FALSE], 2, sd)
  y <- drop(x %*% b) + rnorm(n, sd = sample(c(0.1, 1, 3), 1))
  list(x = x, y = y, normalize = seed %% 2 == 0)
}

tall <- function(seed) {
  set.seed(seed)
  n <- sample(c(500, 2000, 10000), 1); p <- sample(c(5, 10, 20), 1)
  x <- sweep(matrix(rnorm(n * p), n), 2, exp(rnorm(p)), "*")
  x[, 2] <- x[, 1] + 10^runif(1, -7, -3) * rnorm(n)
  x[, p] <- x[, 3] + 10^runif(1, -7, -3) * rnorm(n)
  beta <- numeric(p); beta[sample(p, p - 2)] <- rnorm(p - 2, 0, 2)
  y <- drop(x %*% beta) + rnorm(n)
  list(x = x, y = y, normalize = seed %% 2 == 0)
}

cv_folds <- function(seed) {
  set.seed(seed)
  n <- sample(c(20, 50, 200), 1); p <- sample(c(5, 20, 100), 1); K <- sample(c(2, 5, 10, n), 1)
  x <- sweep(matrix(rnorm(n * p), n), 2, exp(rnorm(p)), "*"); x[, 2] <- x[, 1] + 1e-3 * rnorm(n)
  y <- drop(x[, 1:3] %*% c(2, -1, .5)) + rnorm(n); folds <- sample(rep_len(1:K, n))
  k <- sample(K, 1)
  list(x = x[folds != k, , drop = FALSE], y = y[folds != k], normalize = seed %% 2 == 0)
}

sparse_design <- function(seed) {
  set.seed(seed)
  n <- sample(c(50, 200), 1); p <- sample(c(20, 100), 1)
  S <- Matrix::rsparsematrix(n, p, 3 / n, rand.x = rnorm)
  sc <- 10^runif(p, -3, 3)
  S <- as(S %*% Matrix::Diagonal(p, sc), "CsparseMatrix")
  beta <- numeric(p); j <- sample(p, 6); beta[j] <- rnorm(6) / sc[j]
  y <- drop(as.matrix(S) %*% beta) + rnorm(n)
  list(x = S, y = y, normalize = seed %% 2 == 0)
}

# The fused lasso: tolvar's path is a lasso path on the reverse cumulative
# sums Z of x (theta the increments); genlasso solves the same problem with
# the penalty matrix D = [e1; first differences] on centred data.
fused <- function(seed) {
  set.seed(seed)
  p <- sample(5:40, 1); n <- p + sample(3:40, 1); x <- matrix(rnorm(n * p), n)
  beta <- rep(rnorm(4, 0, 2), length.out = p)[order(rep(1:4, length.out = p))]
  x <- x %*% chol(0.8^abs(outer(1:p, 1:p, "-")))
  y <- drop(x %*% beta) + rnorm(n)
  list(x = x, y = y)
}

