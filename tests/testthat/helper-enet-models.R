# Oracles of the elastic net with the models' arguments (test-enet-models.R,
# bench/enet_models_families.R).

# The elastic net of a model as the lasso of an augmented design built in R:
# the fitted columns sqrt(w) (x_j - m_j) / s_j (weighted means and norms of
# the model), one row sqrt(lambda2 f_j) e_j per penalized column, the
# response sqrt(w) (y - ybar) followed by zeros. Its naive coefficients b in
# normalized units give the estimate (1 + lambda2 f_j) b_j / s_j, and the
# unpenalized coefficients and the intercept are least squares given those.
augmented_enet <- function(pb, y, lambda2, penalty_factor = NULL, positive = FALSE) {
  n <- nrow(pb$x); p <- ncol(pb$x)
  w <- pb$w; f <- pb$f; s <- ifelse(pb$s > 0, pb$s, 1)
  yb <- if (pb$intercept) sum(w * y) / sum(w) else 0
  xs <- sqrt(w) * sweep(pb$xc, 2L, s, "/")
  pen <- which(is.finite(f) & f > 0)
  free <- which(f == 0)
  A <- rbind(xs, matrix(0, length(pen), p))
  A[cbind(n + seq_along(pen), pen)] <- sqrt(lambda2 * f[pen])
  ya <- c(sqrt(w) * (y - yb), rep(0, length(pen)))
  # every column (excluded ones with their factor Inf), with the model's
  # factors before their rescaling (which is not idempotent with an Inf)
  aug <- lasso_path(A, ya, intercept = FALSE, normalize = FALSE, positive = positive,
                    penalty_factor = penalty_factor, max_steps = 500)
  b <- as.matrix(aug$beta)
  E <- b * ifelse(is.finite(f), 1 + lambda2 * f, 0)
  if (length(free)) for (k in seq_len(ncol(E)))
    E[free, k] <- qr.coef(qr(xs[, free, drop = FALSE]), sqrt(w) * (y - yb) - xs[, pen, drop = FALSE] %*% E[pen, k])
  # an unpenalized column in the span of the others adds nothing
  E[is.na(E)] <- 0
  E <- E / s
  means <- (pb$x - pb$xc)[1, ]
  list(fit = aug, beta = E, a0 = yb - drop(means %*% E), xs = xs, yb = yb)
}

# An orthonormal basis of the span of the columns of Z.
span_basis <- function(Z) {
  q <- qr(Z)
  qr.Q(q)[, seq_len(q$rank), drop = FALSE]
}

# Worst violation of the lasso conditions of the augmented problem at the
# fit's breakpoints, from the fit's estimate taken back to naive coefficients:
# with the unpenalized columns projected out of xs and of the response,
# c_j = xs_j'(y - xs b) - lambda2 f_j b_j equals lambda f_j sign(b_j) on the
# nonzero b_j (and is at most lambda f_j, in absolute value unless
# positive, elsewhere).
augmented_kkt <- function(pb, y, fit, aug, positive = FALSE) {
  f <- pb$f; s <- ifelse(pb$s > 0, pb$s, 1)
  pen <- which(is.finite(f) & f > 0 & pb$s > 0)
  free <- which(f == 0)
  X <- aug$xs
  r0 <- sqrt(pb$w) * (y - aug$yb)
  if (length(free)) {
    Q <- span_basis(X[, free, drop = FALSE])
    X <- X - Q %*% crossprod(Q, X)
    r0 <- r0 - Q %*% crossprod(Q, r0)
  }
  B <- as.matrix(fit$beta)
  worst <- 0
  for (k in seq_len(ncol(B))) {
    b <- B[pen, k] * s[pen] / (1 + fit$lambda2 * f[pen])
    cor <- drop(crossprod(X[, pen, drop = FALSE], r0 - X[, pen, drop = FALSE] %*% b)) - fit$lambda2 * f[pen] * b
    lam <- fit$lambda[k] * f[pen]
    on <- b != 0
    v <- c(abs(cor[on] - lam[on] * sign(b[on])),
           if (positive) pmax(cor[!on] - lam[!on], 0) else pmax(abs(cor[!on]) - lam[!on], 0))
    worst <- max(worst, v / (fit$lambda[1] * max(f[pen])))
    if (positive) worst <- max(worst, max(0, -b))
  }
  worst
}

enet_models <- list(
  weights = list(weights = TRUE),
  factors = list(pf = TRUE),
  no_intercept = list(intercept = FALSE),
  positive_weighted = list(positive = TRUE, weights = TRUE),
  all = list(weights = TRUE, pf = TRUE, intercept = FALSE),
  raw_scales = list(weights = TRUE, pf = TRUE, normalize = FALSE)
)

# The arguments of a model on a design of model_family() (no unpenalized
# variable with positive, which refuses them).
model_args <- function(d, m) {
  list(weights = if (isTRUE(m$weights)) d$w,
       penalty_factor = if (isTRUE(m$pf)) { if (isTRUE(m$positive)) pmax(d$pf, 0.5) else d$pf },
       intercept = !identical(m$intercept, FALSE), normalize = !identical(m$normalize, FALSE),
       positive = isTRUE(m$positive))
}

fit_enet_model <- function(d, m, lambda2, x = d$x, ...)
  suppressMessages(do.call(lasso_path, c(list(x, d$y, lambda2 = lambda2, max_steps = 500, ...), model_args(d, m))))

problem_of <- function(d, m) {
  a <- model_args(d, m)
  model_problem(d$x, d$y, weights = a$weights, penalty_factor = a$penalty_factor, intercept = a$intercept,
                normalize = a$normalize)
}
