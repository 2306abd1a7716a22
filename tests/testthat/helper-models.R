# Oracles of the models of lasso_path(): each model's own optimality
# conditions at every breakpoint, computed in R from the data and the fit's
# coefficients alone (the solver's internal quantities are not used).

# The fit's problem in R: weights rescaled to sum to n, (weighted) means,
# normalization divisors and penalty factors as the documentation defines
# them, so that the conditions are independent of the core.
model_problem <- function(x, y, weights = NULL, penalty_factor = NULL, intercept = TRUE, normalize = TRUE) {
  x <- as.matrix(x)
  n <- nrow(x); p <- ncol(x)
  w <- if (is.null(weights)) rep(1, n) else weights * n / sum(weights)
  m <- if (intercept) colSums(w * x) / sum(w) else rep(0, p)
  s <- if (normalize) sqrt(colSums(w * sweep(x, 2L, m)^2)) else rep(1, p)
  f <- if (is.null(penalty_factor)) rep(1, p) else {
    pf <- penalty_factor
    pf * p / sum(ifelse(is.infinite(pf), 1, pf))
  }
  list(x = x, y = y, w = w, s = s, f = f, intercept = intercept, xc = sweep(x, 2L, m))
}

# Residuals and weighted correlations c_j = sum_i w_i x_ij r_i of every
# breakpoint (columns 0..S of the fit).
model_correlations <- function(pb, fit) {
  B <- as.matrix(fit$beta)
  R <- pb$y - sweep(pb$x %*% B, 2L, fit$a0, "+")
  list(B = B, R = R, C = crossprod(pb$x, pb$w * R))
}

# Worst violation of the lasso conditions (relative to the first penalty
# level): at every breakpoint with penalty lambda, c_j = lambda d_j sign(b_j)
# where b_j != 0, |c_j| <= lambda d_j (c_j <= lambda d_j when positive)
# elsewhere, c_j = 0 for the unpenalized, sum_i w_i r_i = 0 with an
# intercept; d_j = s_j f_j. Columns set aside or excluded are not judged.
lasso_kkt <- function(pb, fit, positive = FALSE) {
  k <- model_correlations(pb, fit)
  d <- pb$s * pb$f
  lam0 <- fit$lambda[1]
  skip <- c(fit$ignored, which(is.infinite(pb$f)), which(pb$s == 0))
  judged <- setdiff(seq_len(ncol(pb$x)), skip)
  worst <- 0
  # each column's correlation on the scale of its penalty (the unpenalized
  # ones on the scale of their norm)
  ref <- ifelse(d > 0, d, pb$s)
  for (t in seq_along(fit$lambda)) {
    lam <- fit$lambda[t]; c <- k$C[, t]; b <- k$B[, t]
    if (pb$intercept) worst <- max(worst, abs(sum(pb$w * k$R[, t])) / (lam0 * sqrt(sum(pb$w))))
    for (j in judged) {
      v <- if (d[j] == 0) abs(c[j])
           else if (b[j] != 0) abs(c[j] - lam * d[j] * sign(b[j]))
           else if (positive) max(0, c[j] - lam * d[j])
           else max(0, abs(c[j]) - lam * d[j])
      worst <- max(worst, v / (lam0 * ref[j]))
    }
    if (positive) worst <- max(worst, max(0, -b) / max(1, max(abs(k$B))))
  }
  worst
}

# Least angle regression: every variable that has entered (and not been set
# aside) has |c_j| = lambda d_j, the others |c_j| <= lambda d_j.
lar_kkt <- function(pb, fit) {
  k <- model_correlations(pb, fit)
  d <- pb$s * pb$f
  lam0 <- fit$lambda[1]
  free <- which(d == 0)
  judged <- setdiff(which(is.finite(d) & d > 0), fit$ignored)
  entered <- integer(0)
  worst <- 0
  for (t in seq_along(fit$lambda)) {
    if (t > 1 && fit$added[t - 1] != 0) entered <- union(entered, fit$added[t - 1])
    on <- intersect(entered, judged)
    lam <- fit$lambda[t]; c <- k$C[, t] / d
    worst <- max(worst, max(0, abs(c[judged]) - lam) / lam0)
    if (length(on)) worst <- max(worst, abs(abs(c[on]) - lam) / lam0)
    if (length(free)) worst <- max(worst, abs(k$C[free, t]) / (lam0 * pb$s[free]))
  }
  worst
}

# Forward stagewise: along every step (breakpoint t to t + 1) the coefficients
# that move are tied at the largest |c_j| and move the way of their
# correlation, no correlation exceeds it, and no variable tied at the top
# falls more slowly than the moving ones (the steepest descent within the
# cone). Steps whose largest correlation is at rounding level are skipped.
stagewise_conditions <- function(pb, fit) {
  k <- model_correlations(pb, fit)
  # on the fitted columns x_j / d_j: correlations divided by d_j, the
  # coefficients multiplied
  d <- pb$s * pb$f
  k$C <- k$C / d
  k$B <- k$B * d
  C0 <- max(abs(k$C[, 1]))
  if (any(d == 0 | !is.finite(d))) stop("the stagewise conditions are written for penalized columns only")
  # columns set aside (in the span of the active ones) are not judged
  keep <- setdiff(seq_len(ncol(pb$x)), fit$ignored)
  worst <- 0
  for (t in seq_len(ncol(k$B) - 1L)) {
    c <- k$C[, t]; C <- max(abs(c[keep]))
    if (C < 1e-8 * C0) break
    dir <- k$B[, t + 1] - k$B[, t]
    moving <- which(abs(dir) > 1e-10 * max(abs(k$B)))
    if (!length(moving)) next
    worst <- max(worst, (C - abs(c[moving])) / C0)
    worst <- max(worst, max(0, -dir[moving] * sign(c[moving])) / max(abs(dir)))
    # the change of the correlations along the step (the intercept moves too:
    # on the centred columns)
    a <- sign(c) * drop(crossprod(pb$xc, pb$w * (pb$xc %*% (dir / d)))) / d
    tied <- intersect(which(abs(c) > C * (1 - 1e-9)), keep)
    worst <- max(worst, max(0, min(a[moving]) - min(a[tied])) / max(abs(a[moving])) * (C / C0))
  }
  worst
}

# Families of hard designs: exact ties (balanced +-1 columns), duplicated
# columns, columns of uneven scales, and plain Gaussian ones.
model_family <- function(kind, seed) {
  set.seed(seed)
  n <- 16 + seed %% 7
  p <- 8 + seed %% 9
  x <- switch(kind,
    ties = matrix(sample(c(-1, 1), n * p, TRUE), n, p),
    duplicates = { z <- matrix(rnorm(n * p), n, p); z[, 2] <- z[, 1]; z[, p] <- z[, 3]; z },
    scales = sweep(matrix(rnorm(n * p), n, p), 2L, 10^seq(-4, 4, length.out = p), "*"),
    gauss = matrix(rnorm(n * p), n, p))
  y <- drop(x[, 1:3] %*% c(2, -1, 0.5)) + rnorm(n)
  if (kind == "scales") y <- drop(scale(x[, 1:3], scale = TRUE) %*% c(2, -1, 0.5)) + rnorm(n)
  list(x = x, y = y, w = rexp(n) * (runif(n) > 0.15), pf = sample(c(0.5, 1, 2, 0, Inf), p, TRUE,
                                                                   prob = c(3, 4, 3, 1, 1)))
}
