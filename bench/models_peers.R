# Agreement of the models with the packages that fit them, on more designs
# than the test suite's (Rscript bench/models_peers.R [designs, 100]): the
# largest and the median difference of the coefficients relative to the
# largest, at the breakpoints (lars) or at glmnet's penalties, over Gaussian
# designs of 30 to 200 rows and 8 to 40 columns (scales 0.5 to 2), every third
# with a correlated pair of columns; observation weights exponential,
# penalty factors drawn from {0, 0.5, 1, 2, Inf}. Each glmnet comparison also
# gives the worst violation of the lasso conditions of the common objective
# by each side at glmnet's penalties ([tolvar conditions], [glmnet
# conditions]), which says whose difference it is. The elastic net
# (lambda2 = 0.5) is compared with elasticnet's path and, with weights and
# penalty factors, with glmnet's naive coefficients. (The test suite's
# families of ties, duplicates and extreme scales, where a peer may break,
# are judged by the conditions in tests/testthat and bench/models_families.R.)
suppressMessages(library(tolvar))
source(file.path("tests", "testthat", "helper-models.R"))
args <- commandArgs(trailingOnly = TRUE)
count <- if (length(args)) as.integer(args[[1]]) else 100L
distinct_steps <- function(B) B[, c(TRUE, colSums(abs(B[, -1, drop = FALSE] - B[, -ncol(B), drop = FALSE])) > 0),
                                drop = FALSE]
designs <- function(k) {
  set.seed(1000 + k)
  n <- c(30, 50, 80, 200)[1 + k %% 4]; p <- c(8, 12, 20, 40)[1 + (k %/% 4) %% 4]
  x <- matrix(rnorm(n * p), n) %*% diag(runif(p, 0.5, 2))
  if (k %% 3 == 0) x[, 2] <- x[, 1] + 0.3 * rnorm(n)
  list(x = x, y = drop(x[, 1:4] %*% c(2, -1, 1, 0.5)) + rnorm(n))
}
# Worst violation of the lasso conditions of the model pb (model_problem) by
# coefficients B (intercept first, one column per penalty level lam), relative
# to the largest level: c_j = sum_i w_i x_ij r_i equals lam s_j f_j sign(b_j)
# on the nonzero penalized b_j and stays within it elsewhere (below it when
# positive), 0 for the unpenalized and for the intercept's sum of residuals.
# A coefficient below 1e-9 of the largest of the path is judged as a zero (an iterative
# solver leaves such remnants, whose sign says nothing).
conditions <- function(pb, B, lam, positive = FALSE) {
  d <- pb$s * pb$f
  judged <- which(is.finite(d) & pb$s > 0)
  top <- max(abs(B[-1, ]))
  worst <- 0
  for (t in seq_along(lam)) {
    b <- B[-1, t]
    r <- pb$y - B[1, t] - drop(pb$x %*% b)
    c <- drop(crossprod(pb$x, pb$w * r))
    if (pb$intercept) worst <- max(worst, abs(sum(pb$w * r)) / (lam[1] * sqrt(sum(pb$w))))
    tiny <- abs(b) <= 1e-9 * top
    for (j in judged) {
      v <- if (d[j] == 0) abs(c[j]) / pb$s[j]
           else if (!tiny[j]) abs(c[j] - lam[t] * d[j] * sign(b[j])) / d[j]
           else if (positive) max(0, c[j] - lam[t] * d[j]) / d[j]
           else max(0, abs(c[j]) - lam[t] * d[j]) / d[j]
      worst <- max(worst, v / lam[1])
    }
  }
  worst
}
result <- list()
add <- function(name, value) result[[name]] <<- c(result[[name]], value)
for (k in seq_len(count)) {
  d <- designs(k); n <- nrow(d$x); p <- ncol(d$x)
  for (type in c("lar", "forward.stagewise")) {
    ref <- lars::lars(d$x, d$y, type = type)
    fit <- lasso_path(d$x, d$y, type = if (type == "lar") "lar" else "stagewise")
    if (type == "lar") {
      R <- distinct_steps(t(ref$beta)); B <- distinct_steps(as.matrix(fit$beta))
      add(paste("lars", type), if (ncol(B) == ncol(R)) max(abs(B - R)) / max(abs(R)) else Inf)
    } else {
      # at lars's levels: near ties split into near-zero steps differently
      R <- t(ref$beta)
      B <- coef(fit, s = pmin(c(ref$lambda, 0)[seq_len(ncol(R))], fit$lambda[1]), mode = "lambda")[-1, , drop = FALSE]  # no intercept row
      add(paste("lars", type, "(at its levels)"), max(abs(B - R)) / max(abs(R)))
    }
  }
  ref <- lars::lars(d$x, d$y, type = "lasso", intercept = FALSE)
  fit <- lasso_path(d$x, d$y, intercept = FALSE)
  R <- distinct_steps(t(ref$beta)); B <- distinct_steps(as.matrix(fit$beta))
  add("lars lasso, intercept = FALSE", if (ncol(B) == ncol(R)) max(abs(B - R)) / max(abs(R)) else Inf)
  set.seed(k)
  w <- rexp(n)
  pf <- sample(c(0, 0.5, 1, 2, Inf), p, TRUE, prob = c(1, 2, 4, 2, 1)); pf[1] <- 1
  # Each comparison with glmnet also reports how far each side is from the
  # lasso conditions of the common objective at glmnet's penalties (the
  # worst of the two columns says whose difference it is).
  g_cmp <- function(name, g, fit, factor, pb, positive = FALSE) {
    lam <- g$lambda * factor
    lam <- lam[lam > min(fit$lambda) & lam <= fit$lambda[1]]
    B <- as.matrix(stats::coef(g, s = lam / factor))
    T <- coef(fit, s = lam, mode = "lambda")
    add(name, max(abs(T - B)) / max(abs(B)))
    add(paste(name, "[tolvar conditions]"), conditions(pb, T, lam, positive))
    add(paste(name, "[glmnet conditions]"), conditions(pb, B, lam, positive))
  }
  gl <- function(...) suppressWarnings(glmnet::glmnet(..., thresh = 1e-20))
  mp <- function(...) model_problem(d$x, d$y, ...)
  g_cmp("glmnet weights + penalty.factor", gl(d$x, d$y, weights = w, penalty.factor = pf, standardize = FALSE),
        lasso_path(d$x, d$y, weights = w, penalty_factor = pf, normalize = FALSE), n,
        mp(weights = w, penalty_factor = pf, normalize = FALSE))
  g_cmp("glmnet lower.limits = 0", gl(d$x, d$y, lower.limits = 0, standardize = FALSE),
        lasso_path(d$x, d$y, positive = TRUE, normalize = FALSE), n, mp(normalize = FALSE), positive = TRUE)
  g_cmp("glmnet intercept = FALSE, weights", gl(d$x, d$y, intercept = FALSE, weights = w, standardize = FALSE),
        lasso_path(d$x, d$y, intercept = FALSE, weights = w, normalize = FALSE), n,
        mp(weights = w, intercept = FALSE, normalize = FALSE))
  g_cmp("glmnet weights, standardize", gl(d$x, d$y, weights = w), lasso_path(d$x, d$y, weights = w), sqrt(n),
        mp(weights = w))
  # The elastic net (lambda2 = 0.5): elasticnet's exact path of the plain
  # model breakpoint by breakpoint, and glmnet's naive coefficients (the
  # estimate over 1 + lambda2 f_j, penalized variables only: the unpenalized
  # ones are least squares given the estimate here, given the naive
  # coefficients there) at three breakpoints of the path with weights and
  # penalty factors, the response of unit weighted variance, where glmnet's
  # alpha and lambda are lambda / (lambda + lambda2) and (lambda + lambda2) / n.
  l2 <- 0.5
  if (requireNamespace("elasticnet", quietly = TRUE)) {
    e <- elasticnet::enet(d$x, d$y, lambda = l2, max.steps = 500)
    fit <- lasso_path(d$x, d$y, lambda2 = l2, max_steps = 500)
    E <- e$beta.pure
    add("elasticnet enet, lambda2 = 0.5", if (nrow(E) == fit$steps + 1L)
      max(abs(t(as.matrix(fit$beta)) - E)) / max(abs(E)) else Inf)
  }
  ww <- w * n / sum(w)
  ys <- d$y / sqrt(sum(ww * (d$y - sum(ww * d$y) / n)^2) / n)
  fit <- lasso_path(d$x, ys, lambda2 = l2, weights = w, penalty_factor = pf, normalize = FALSE)
  f <- fit$factors
  pen <- which(is.finite(f) & f > 0)
  worst <- 0
  for (t in unique(pmax(2L, round(c(0.25, 0.5, 0.75) * fit$steps)))) {
    lam <- fit$lambda[t]
    g <- gl(d$x, ys, weights = w, penalty.factor = pf, standardize = FALSE, alpha = lam / (lam + l2),
            lambda = (lam + l2) / n, maxit = 1e6)
    b <- as.numeric(fit$beta[, t]) / (1 + l2 * f)
    worst <- max(worst, max(abs(as.numeric(stats::coef(g))[-1L][pen] - b[pen])) / max(abs(b[pen])))
  }
  add("glmnet elastic net, weights + penalty.factor", worst)
}
tab <- data.frame(peer = names(result), designs = vapply(result, length, 0L),
                  worst = vapply(result, max, 0), median = vapply(result, stats::median, 0), row.names = NULL)
options(width = 200)
print(tab, row.names = FALSE)
