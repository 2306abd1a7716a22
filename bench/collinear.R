# Near-collinear designs: column j = column k + delta * noise. For each delta,
# the share of random designs whose path fails one of: finite coefficients,
# RSS non-increasing along the breakpoints (beyond 1e-8 of the null RSS), the
# lasso optimality conditions to 1e-8 relative at every breakpoint above
# rounding level (see kkt() below). Also fused designs with columns scaled by 1e+-8.
#   Rscript bench/collinear.R [library] [designs per cell]
args <- commandArgs(TRUE)
lib <- if (length(args) >= 1) args[1] else ".Rlib"
reps <- if (length(args) >= 2) as.integer(args[2]) else 50L
suppressMessages(library(tolvar, lib.loc = lib))

# Worst violation of the optimality conditions over the breakpoints of B
# (columns) for the centred design xc and response yc, column by column on
# the column's own scale |x_j|·|y|: every nonzero coefficient's correlation
# equals sign(beta_j)·lambda, no kept column's exceeds lambda. A column is
# judged only at breakpoints where lambda is above its rounding level
# (1e-10·|x_j|·|y|): below it, its correlation is noise in double precision.
kkt <- function(xc, yc, B, ignored) {
  scale <- sqrt(colSums(xc^2)) * sqrt(sum(yc^2))
  keep <- setdiff(seq_len(ncol(xc)), ignored)
  worst <- 0
  for (k in seq_len(ncol(B))) {
    r <- yc - xc %*% B[, k]
    cor <- drop(crossprod(xc, r))
    nz <- which(B[, k] != 0)
    # lambda read from the active column of smallest scale, whose correlation is the most accurate
    lam <- if (length(nz)) abs(cor[nz[which.min(scale[nz])]]) else max(abs(cor[keep]))
    judged <- keep[lam > 1e-10 * scale[keep]]
    if (!length(judged)) next
    on <- intersect(judged, nz)
    if (length(on)) worst <- max(worst, abs(cor[on] - sign(B[on, k]) * lam) / scale[on])
    worst <- max(worst, (abs(cor[judged]) - lam) / scale[judged])
  }
  worst
}

check <- function(x, y, normalize, fused = FALSE) {
  fit <- tryCatch(if (fused) fused_lasso_path(x, y) else lasso_path(x, y, normalize = normalize),
                  error = function(e) NULL, message = function(m) invokeRestart("muffleMessage"))
  if (is.null(fit)) return("error")
  B <- as.matrix(fit$beta)
  if (any(!is.finite(B))) return("not finite")
  if (fused) {
    B <- rbind(B[1, ], diff(B))                    # the increments
    xd <- t(apply(x, 1, function(r) rev(cumsum(rev(r)))))
  } else {
    B <- B * fit$scales
    xd <- sweep(x, 2L, fit$scales, "/")
  }
  xc <- sweep(xd, 2L, colMeans(xd)); yc <- y - mean(y)
  rss <- colSums((yc - xc %*% B)^2)
  if (any(diff(rss) > 1e-8 * rss[1])) return("rss rises")
  if (kkt(xc, yc, B, fit$ignored) > 1e-8) return("kkt")
  "ok"
}

set.seed(2026)
deltas <- 10^(-12:-6)
cat(sprintf("%-8s %10s %10s %10s\n", "delta", "normalize", "failures", "kinds"))
for (d in deltas) for (nz in c(TRUE, FALSE)) {
  res <- character(reps)
  for (r in seq_len(reps)) {
    n <- sample(c(5, 10, 30, 100, 200), 1); p <- sample(c(4, 10, 20, 40), 1)
    x <- matrix(rnorm(n * p), n)
    jk <- sample(p, 2)
    x[, jk[1]] <- x[, jk[2]] + d * rnorm(n)
    y <- drop(x %*% rnorm(p)) + rnorm(n)
    res[r] <- check(x, y, nz)
  }
  bad <- res[res != "ok"]
  cat(sprintf("%-8g %10s %9.0f%% %s\n", d, nz, 100 * length(bad) / reps, paste(names(table(bad)), table(bad), collapse = " ")))
}
res <- character(reps)
for (r in seq_len(reps)) {
  n <- sample(c(10, 30, 100), 1); p <- sample(c(4, 10, 20), 1)
  x <- matrix(rnorm(n * p), n) %*% diag(10^sample(c(-8, 0, 8), p, TRUE))
  y <- rnorm(n)
  res[r] <- check(x, y, FALSE, fused = TRUE)
}
bad <- res[res != "ok"]
cat(sprintf("fused, columns scaled by 1e+-8: %.0f%% failures %s\n", 100 * length(bad) / reps,
            paste(names(table(bad)), table(bad), collapse = " ")))
