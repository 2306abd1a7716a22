# Agreement of the models with the packages that fit them, on more designs
# than the test suite's (Rscript bench/models_peers.R [designs, 100]): the
# largest difference of the coefficients relative to the largest, at the
# breakpoints (lars) or at glmnet's penalties, and the number of designs;
# with ties, duplicates and uneven scales among them (the test suite's
# families, where a peer may break: its own conditions are then reported).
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
  g_cmp <- function(g, fit, factor) {
    lam <- g$lambda * factor
    lam <- lam[lam > min(fit$lambda) & lam <= fit$lambda[1]]
    B <- as.matrix(stats::coef(g, s = lam / factor))
    max(abs(coef(fit, s = lam, mode = "lambda") - B)) / max(abs(B))
  }
  gl <- function(...) suppressWarnings(glmnet::glmnet(..., thresh = 1e-20))
  add("glmnet weights + penalty.factor", g_cmp(gl(d$x, d$y, weights = w, penalty.factor = pf, standardize = FALSE),
                                               lasso_path(d$x, d$y, weights = w, penalty_factor = pf, normalize = FALSE), n))
  add("glmnet lower.limits = 0", g_cmp(gl(d$x, d$y, lower.limits = 0, standardize = FALSE),
                                       lasso_path(d$x, d$y, positive = TRUE, normalize = FALSE), n))
  add("glmnet intercept = FALSE, weights", g_cmp(gl(d$x, d$y, intercept = FALSE, weights = w, standardize = FALSE),
                                                 lasso_path(d$x, d$y, intercept = FALSE, weights = w, normalize = FALSE), n))
  add("glmnet weights, standardize", g_cmp(gl(d$x, d$y, weights = w), lasso_path(d$x, d$y, weights = w), sqrt(n)))
}
tab <- data.frame(peer = names(result), designs = vapply(result, length, 0L),
                  worst = vapply(result, max, 0), median = vapply(result, stats::median, 0), row.names = NULL)
print(tab, row.names = FALSE)
