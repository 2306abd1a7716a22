# Helpers shared by the tests: calling the entry points, reading their
# result lists, and two independent oracles for a lasso path.

# The classic entry points write on the process's standard output, not on R's
# console, so that neither capture.output() nor sink() sees it. The calls here
# point the file descriptor itself at a file for the time of the call (with
# processx) and check what was written: `prints`, by default either nothing
# or one of the solver's two early-end messages (a path may end either way).
# Without processx the output is left alone and not checked.
early_end_messages <- c("", "Correlation max is equal to 0.", "No variable selected for add in the add step.\n")

# The value of `expr` and the bytes it wrote on the standard output.
process_stdout <- function(expr) {
  if (!requireNamespace("processx", quietly = TRUE)) return(list(value = expr, output = NA_character_))
  file <- tempfile()
  on.exit(unlink(file), add = TRUE)
  con <- processx::conn_create_file(file, write = TRUE)
  old <- processx::conn_set_stdout(con, drop = FALSE)
  close(con)
  restored <- FALSE
  restore <- function() {
    restored <<- TRUE
    processx::conn_set_stdout(old)
    close(old)
  }
  on.exit(if (!restored) restore(), add = TRUE)
  value <- expr
  restore()
  list(value = value, output = readChar(file, file.size(file), useBytes = TRUE))
}

# The value of `expr`, after checking that what it wrote is one of `prints`.
expect_prints <- function(expr, prints = early_end_messages, label = deparse(substitute(expr))[1]) {
  res <- process_stdout(expr)
  if (!is.na(res$output))
    expect(res$output %in% prints, sprintf("%s wrote %s on the standard output, not %s", label,
                                          encodeString(res$output, quote = "\""),
                                          paste(encodeString(prints, quote = "\""), collapse = " or ")))
  res$value
}

core_lars <- function(x, y, max_steps = 3L * min(dim(x)), eps = 2^-52, verbose = FALSE,
                      prints = early_end_messages) {
  expect_prints(.Call("lars", x, y, nrow(x), ncol(x), as.integer(max_steps), eps, verbose, PACKAGE = "tolvar"),
                prints, "lars")
}

core_fusion <- function(x, y, max_steps = 3L * min(dim(x)), eps = 2^-52, verbose = FALSE,
                        prints = early_end_messages) {
  expect_prints(.Call("fusion", x, y, nrow(x), ncol(x), as.integer(max_steps), eps, verbose, PACKAGE = "tolvar"),
                prints, "fusion")
}

# p x (s + 1) matrix of the coefficients of every step of a result list.
path_matrix <- function(res, p) {
  B <- matrix(0, p, res$step + 1L)
  for (k in seq_len(res$step)) B[res$varIdx[[k + 1L]], k + 1L] <- res$varCoeff[[k + 1L]]
  B
}

# Lasso path on the Gram matrix of the centred data, written plainly with
# solve(): one variable enters or leaves per breakpoint. Returns the p x (s + 1)
# coefficient matrix. Only meant for designs without exact ties.
reference_path <- function(x, y, max_steps = 3L * min(dim(x))) {
  xc <- sweep(x, 2L, colMeans(x))
  yc <- y - mean(y)
  n <- nrow(x); p <- ncol(x)
  G <- crossprod(xc)
  cor <- drop(crossprod(xc, yc))
  C0 <- max(abs(cor))
  beta <- numeric(p)
  active <- integer(0)
  out <- list(beta)
  dropped <- FALSE
  for (k in seq_len(max_steps)) {
    C <- max(abs(cor))
    if (C <= 1e-12 * C0 || length(active) >= min(n - 1L, p)) break
    if (!dropped) {
      inactive <- setdiff(seq_len(p), active)
      active <- c(active, inactive[which.max(abs(cor[inactive]))])
    }
    s <- sign(cor[active])
    gs <- solve(G[active, active, drop = FALSE], s)
    A <- 1 / sqrt(sum(s * gs))
    w <- A * gs
    a <- drop(G[, active, drop = FALSE] %*% w)
    gamma <- C / A
    if (length(active) < min(n - 1L, p)) {
      for (j in setdiff(seq_len(p), active)) {
        t <- c((C - cor[j]) / (A - a[j]), (C + cor[j]) / (A + a[j]))
        t <- t[is.finite(t) & t > 1e-12 * gamma]
        if (length(t)) gamma <- min(gamma, t)
      }
    }
    td <- -beta[active] / w
    td[!is.finite(td) | td <= 1e-12 * gamma] <- Inf
    dropped <- any(td < gamma)
    if (dropped) gamma <- min(td)
    beta[active] <- beta[active] + gamma * w
    cor <- cor - gamma * a
    if (dropped) {
      leaving <- active[which.min(td)]
      beta[leaving] <- 0
      active <- setdiff(active, leaving)
    }
    out[[length(out) + 1L]] <- beta
  }
  do.call(cbind, out)
}

# Largest violation of the lasso optimality conditions over the steps of B,
# relative to the first step's maximal correlation C0: every nonzero
# coefficient's correlation equals sign(beta) * max|c|, no correlation exceeds
# max|c|. Coefficients below `zero` times the path's largest one are rounding
# noise and count as zero (tied, of either sign). Returns 0 for an exact path.
kkt_violation <- function(x, y, B, zero = 1e-10) {
  xc <- sweep(x, 2L, colMeans(x))
  yc <- y - mean(y)
  C0 <- max(abs(crossprod(xc, yc)))
  worst <- 0
  for (k in seq_len(ncol(B))) {
    cor <- drop(crossprod(xc, yc - xc %*% B[, k]))
    lam <- max(abs(cor))
    nz <- abs(B[, k]) > zero * max(abs(B), .Machine$double.xmin)
    if (any(nz)) worst <- max(worst, abs(cor[nz] - sign(B[nz, k]) * lam) / C0)
    if (any(!nz)) worst <- max(worst, (max(abs(cor[!nz])) - lam) / C0)
  }
  worst
}

# The lasso conditions with a rounding allowance, at every step at once, for
# columns xs (centred, in the units of the path's coefficients B, p x steps)
# and the centred response yc. Each violation is measured in units of the
# rounding scale of its correlation, |x_j| (|yc| + sum_i |b_i| |x_i|): the size
# of the numbers whose difference it is. `judged` are the columns the path
# uses (not those it set aside). The penalty level of a step is read from its
# active column of smallest scale, or is the largest correlation when none is
# active. Returns the largest violation over all steps (about 1e-16 for an
# exact path computed in double precision).
path_violation <- function(xs, yc, B, judged = seq_len(ncol(xs))) {
  B <- as.matrix(B)
  if (!length(judged) || !ncol(B)) return(0)
  norms <- sqrt(colSums(xs^2))
  C <- crossprod(xs, yc - xs %*% B)
  size <- sqrt(sum(yc^2)) + colSums(abs(B) * norms)
  worst <- 0
  for (k in seq_len(ncol(B))) {
    base <- norms * size[k]
    b <- B[, k]
    on <- judged[b[judged] != 0 & abs(b[judged]) * norms[judged] > 1e-10 * size[k]]
    off <- setdiff(judged, on)
    if (length(on)) {
      ref <- on[which.min(base[on])]
      lam <- abs(C[ref, k])
      allow <- base + base[ref]
      worst <- max(worst, abs(C[on, k] - sign(b[on]) * lam) / allow[on])
    } else {
      lam <- max(abs(C[judged, k]))
      allow <- 2 * base
    }
    if (length(off)) worst <- max(worst, (abs(C[off, k]) - lam) / allow[off])
  }
  worst
}

# Largest violation of the lasso conditions of a lasso_path fit, in its own
# units (columns divided by the scales when normalized).
fit_violation <- function(fit, x) {
  x <- as.matrix(x)
  xc <- sweep(x, 2L, colMeans(x))
  sc <- ifelse(fit$scales > 0, fit$scales, 1)
  keep <- setdiff(which(fit$scales > 0), fit$ignored)
  path_violation(sweep(xc, 2L, sc, "/"), fit$y - mean(fit$y), as.matrix(fit$beta) * sc, keep)
}

diabetes_xy <- function() {
  d <- utils::read.csv(system.file("extdata", "diabetes.csv", package = "tolvar"))
  list(x = as.matrix(d[, 1:10]), y = d$y)
}

longley_data <- function() {
  list(x = as.matrix(datasets::longley[, 1:6]), y = datasets::longley$Employed)
}

# Runs an R expression in a child R process and returns its standard output
# as raw bytes (the core writes to the process's stdout, which capture.output
# does not see).
child_stdout <- function(code) {
  script <- tempfile(fileext = ".R")
  out <- tempfile()
  on.exit(unlink(c(script, out)))
  writeLines(c(
    sprintf(".libPaths(%s)", paste(deparse(.libPaths()), collapse = "")),
    "suppressMessages(library(tolvar))",
    code
  ), script)
  rscript <- file.path(R.home("bin"), "Rscript")
  status <- system2(rscript, c("--vanilla", shQuote(script)), stdout = out, stderr = FALSE)
  stopifnot(status == 0)
  readBin(out, "raw", file.info(out)$size)
}

# The cross-validation's folds are fitted in silence: nothing is written.
core_cv <- function(x, y, folds = NULL, nfold = if (is.null(folds)) 5L else max(folds),
                    fraction = seq(0, 1, by = 0.1), max_steps = 3L * min(dim(x)), eps = 2^-52) {
  if (is.null(folds))
    expect_prints(.Call("cvlars", x, y, nrow(x), ncol(x), as.integer(max_steps), eps, as.integer(nfold), fraction,
                        PACKAGE = "tolvar"), "", "cvlars")
  else
    expect_prints(.Call("cvlarsFolds", x, y, nrow(x), ncol(x), as.integer(max_steps), eps, as.integer(nfold),
                        fraction, as.integer(folds), PACKAGE = "tolvar"), "", "cvlarsFolds")
}

# Coefficients at `fraction` of the final L1 norm, interpolated linearly in
# the L1 norm between the two bracketing columns of the dense path B.
coef_at_fraction <- function(B, fraction) {
  norms <- colSums(abs(B))
  target <- fraction * norms[length(norms)]
  if (target <= 0) return(B[, 1] * 0)
  k <- which(norms >= target)[1]
  if (k == 1) return(B[, 1])
  r <- (target - norms[k - 1]) / (norms[k] - norms[k - 1])
  B[, k - 1] + r * (B[, k] - B[, k - 1])
}

# Steps that record nothing: no variable enters or leaves and nothing moves.
empty_steps <- function(fit) {
  B <- as.matrix(fit$beta)
  still <- colSums(abs(B[, -1L, drop = FALSE] - B[, -ncol(B), drop = FALSE])) == 0
  sum(still & fit$added == 0L & fit$dropped == 0L)
}
