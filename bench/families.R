# Families of hard designs, tolvar against CRAN lars (and genlasso for the
# fused lasso): how many designs each gets wrong, and how many tolvar gets
# wrong where the peer is right.
#
#   Rscript bench/families.R [designs per family] [family,family,...] [cores]
#
# (lars and genlasso installed into build/bench-lib, as `make bench` does:
#  Rscript tools/install-deps.R build/bench-lib lars genlasso)
#
# A path is wrong when one of these fails:
# - the lasso conditions at every breakpoint, with a rounding allowance of
#   1e-8 on each correlation's own scale (path_violation in
#   tests/testthat/helper-paths.R), over the columns the path uses;
# - a path that says it reached the least-squares fit is there: its RSS
#   exceeds lm's by at most 1e-8 of the total sum of squares;
# - no step records nothing (no variable enters or leaves, nothing moves);
# - its lasso objective at the penalty levels of both paths exceeds the
#   peer's by more than the rounding of the objective (1e-8 of 1/2 |yc|^2):
#   a lower objective is better whoever computes it, so columns set aside
#   that the peer could use show up here.
# Sparse = dense: the sparse and the dense input must give the same path
# (coefficients within 1e-8 of the largest, the same columns set aside).
args <- commandArgs(TRUE)
reps <- if (length(args) >= 1) as.integer(args[1]) else 2000L
only <- if (length(args) >= 2 && nzchar(args[2])) strsplit(args[2], ",")[[1]] else NULL
cores <- if (length(args) >= 3) as.integer(args[3]) else max(1L, min(8L, parallel::detectCores() - 1L))
for (lib in c(".Rlib", file.path("build", "bench-lib")))
  if (dir.exists(lib)) .libPaths(c(normalizePath(lib), .libPaths()))
suppressMessages({
  library(tolvar)
  library(Matrix)
})
stopifnot(requireNamespace("lars", quietly = TRUE))
has_genlasso <- requireNamespace("genlasso", quietly = TRUE)
source(file.path("tests", "testthat", "helper-paths.R"))
source(file.path("tests", "testthat", "helper-families.R"))

tol_kkt <- 1e-8
tol_obj <- 1e-8

# Coefficients of a path with penalty levels `pen` (decreasing) at `lam`.
at_lambda <- function(B, pen, lam) {
  K <- length(pen)
  if (lam >= pen[1]) return(B[, 1])
  if (lam <= pen[K]) return(B[, K])
  k <- max(which(pen >= lam))
  if (pen[k] == lam) return(B[, k])
  r <- (pen[k] - lam) / (pen[k] - pen[k + 1L])
  B[, k] + r * (B[, k + 1L] - B[, k])
}

objective <- function(xs, yc, b, lam) sum((yc - xs %*% b)^2) / 2 + lam * sum(abs(b))
obj_slack <- function(xs, yc, b) {
  size <- sqrt(sum(yc^2)) + sum(abs(b) * sqrt(colSums(xs^2)))
  tol_obj * sum(yc^2) / 2 + 1e-12 * size^2
}

# One path in the judged units: B (p x K) on columns xs, penalty levels pen.
judge <- function(xs, yc, B, pen, judged, says_ls, rss_ls) {
  bad <- character()
  if (any(!is.finite(B))) return("not finite")
  if (path_violation(xs, yc, B, judged) > tol_kkt) bad <- c(bad, "conditions")
  if (says_ls && !is.na(rss_ls)) {
    rss <- sum((yc - xs %*% B[, ncol(B)])^2)
    if (rss - rss_ls > 1e-8 * sum(yc^2)) bad <- c(bad, "least squares")
  }
  bad
}

# Objective excess of path a over path b at the levels of both.
excess <- function(xs, yc, a, b) {
  levels <- unique(c(a$pen, b$pen))
  worst <- -Inf
  for (lam in levels[levels >= 0 & levels <= max(a$pen, b$pen)]) {
    ba <- at_lambda(a$B, a$pen, lam); bb <- at_lambda(b$B, b$pen, lam)
    d <- (objective(xs, yc, ba, lam) - objective(xs, yc, bb, lam)) / (obj_slack(xs, yc, ba) + obj_slack(xs, yc, bb))
    worst <- max(worst, d)
  }
  worst
}

fit_tolvar <- function(x, y, normalize) {
  f <- suppressMessages(lasso_path(x, y, normalize = normalize))
  list(B = as.matrix(f$beta), pen = f$lambda, ignored = f$ignored, stop = f$stop, fit = f)
}
fit_lars <- function(x, y, normalize) {
  l <- suppressWarnings(lars::lars(as.matrix(x), y, type = "lasso", normalize = normalize, intercept = TRUE))
  B <- t(coef(l))
  K <- ncol(B)
  pen <- c(l$lambda, 0)[seq_len(K)]
  ls <- length(l$lambda) < K
  list(B = B, pen = pen, ignored = integer(), stop = if (ls) "least squares" else "other", ls = ls)
}

# Steps that record nothing: no variable enters or leaves and nothing moves.
empty_steps <- function(fit) {
  B <- as.matrix(fit$beta)
  still <- colSums(abs(B[, -1L, drop = FALSE] - B[, -ncol(B), drop = FALSE])) == 0
  sum(still & fit$added == 0L & fit$dropped == 0L)
}

# Compares tolvar and lars on one design. Returns c(tolvar wrong, lars wrong, kinds).
compare <- function(x, y, normalize) {
  xd <- as.matrix(x)
  xc <- sweep(xd, 2L, colMeans(xd)); yc <- y - mean(y)
  sc <- if (normalize) sqrt(colSums(xc^2)) else rep(1, ncol(xc))
  # constant columns have no correlation to judge, at either normalization
  keep <- colSums(xc^2) > 0
  sc[!keep] <- 1
  xs <- sweep(xc, 2L, sc, "/")
  n <- nrow(xd); p <- ncol(xd)
  # the least-squares RSS: 0 where the columns span every direction of the
  # centred rows (duplicated columns can leave a wide design short of that)
  ls <- lm.fit(cbind(1, xd), y)
  rss_ls <- if (ls$rank < n) sum(ls$residuals^2) else 0
  t <- tryCatch(fit_tolvar(x, y, normalize), error = function(e) NULL)
  l <- tryCatch(fit_lars(xd, y, normalize), error = function(e) NULL)
  if (is.null(t)) return(list(t = "error", l = character()))
  t$B <- t$B * sc; t$B[!keep, ] <- 0
  bt <- judge(xs, yc, t$B, t$pen, setdiff(which(keep), t$ignored), t$stop == "least squares", rss_ls)
  if (empty_steps(t$fit) > 0) bt <- c(bt, "empty step")
  bl <- character()
  if (is.null(l)) bl <- "error" else {
    l$B <- l$B * sc; l$B[!keep, ] <- 0
    bl <- judge(xs, yc, l$B, l$pen, which(keep), l$ls, rss_ls)
    if (!length(bt) && !length(bl)) {
      if (excess(xs, yc, t, l) > 1) bt <- c(bt, "objective")
      if (excess(xs, yc, l, t) > 1) bl <- c(bl, "objective")
    }
  }
  list(t = bt, l = bl)
}

run_design <- function(d) compare(d$x, d$y, d$normalize)

run_sparse <- function(d) {
  r <- compare(d$x, d$y, d$normalize)
  a <- tryCatch(suppressMessages(lasso_path(d$x, d$y, normalize = d$normalize)), error = function(e) NULL)
  b <- tryCatch(suppressMessages(lasso_path(as.matrix(d$x), d$y, normalize = d$normalize)), error = function(e) NULL)
  if (is.null(a) || is.null(b)) return(list(t = c(r$t, "error"), l = r$l))
  # The same path down to the rounding level of the penalty (1e-10 of its
  # start: below it a step fits rounding noise, and whether one more is
  # taken depends on the products' rounding), and the same columns set
  # aside, but for a column that neither path ever let in.
  unused <- setdiff(union(setdiff(a$ignored, b$ignored), setdiff(b$ignored, a$ignored)), c(a$added, b$added))
  above <- function(f) sum(f$lambda > 1e-10 * f$lambda[1])
  k <- min(above(a), above(b))
  same <- setequal(union(a$ignored, unused), union(b$ignored, unused)) && above(a) == above(b) &&
    identical(a$added[seq_len(k - 1)], b$added[seq_len(k - 1)]) &&
    max(abs(as.matrix(a$beta)[, seq_len(k)] - as.matrix(b$beta)[, seq_len(k)])) <=
      1e-8 * max(abs(as.matrix(b$beta)), 1e-300)
  list(t = c(r$t, if (!same) "sparse != dense"), l = r$l)
}

run_fused <- function(d) {
  x <- d$x; y <- d$y; p <- ncol(x); n <- nrow(x)
  z <- t(apply(x, 1, function(r) rev(cumsum(rev(r)))))
  if (p == 1) z <- t(z)
  zc <- sweep(z, 2L, colMeans(z)); yc <- y - mean(y)
  rss_ls <- sum(lm.fit(cbind(1, z), y)$residuals^2)
  f <- tryCatch(fused_lasso_path(x, y), error = function(e) NULL)
  if (is.null(f)) return(list(t = "error", l = character()))
  t <- list(B = as.matrix(f$theta), pen = f$lambda)
  bt <- judge(zc, yc, t$B, t$pen, setdiff(seq_len(p), f$ignored), f$stop == "least squares", rss_ls)
  bl <- character()
  if (has_genlasso) {
    xc <- sweep(x, 2L, colMeans(x))
    D <- rbind(c(1, rep(0, p - 1)), diff(diag(p)))
    g <- tryCatch(genlasso::genlasso(yc, xc, D, approx = FALSE, verbose = FALSE), error = function(e) NULL)
    if (is.null(g)) bl <- "error" else {
      th <- D %*% g$beta
      lam <- g$lambda
      # genlasso's path ends above 0; the least-squares end is added.
      th <- cbind(0, th, solve(crossprod(zc), crossprod(zc, yc)))
      gl <- list(B = th, pen = c(max(abs(crossprod(zc, yc))), lam, 0))
      bl <- judge(zc, yc, gl$B, gl$pen, seq_len(p), FALSE, NA)
      if (!length(bt) && !length(bl)) {
        if (excess(zc, yc, t, gl) > 1) bt <- c(bt, "objective")
        if (excess(zc, yc, gl, t) > 1) bl <- c(bl, "objective")
      }
    }
  }
  list(t = bt, l = bl)
}

families <- list(
  "near copies" = list(make = near_copies, run = run_design),
  "ties +-1" = list(make = ties, run = run_design),
  "mixed scales" = list(make = mixed_scales, run = run_design),
  "duplicated columns" = list(make = duplicated_columns, run = run_design),
  "sparse = dense" = list(make = sparse_design, run = run_sparse),
  "tall" = list(make = tall, run = run_design),
  "fused" = list(make = fused, run = run_fused),
  "cv folds" = list(make = cv_folds, run = run_design)
)
if (!is.null(only)) families <- families[only]

cat(sprintf("%-20s %7s %12s %10s %22s  %s\n", "family", "designs", "tolvar wrong", "lars wrong",
            "tolvar wrong, lars ok", "first seeds where tolvar alone is wrong"))
total <- c(0, 0, 0)
for (name in names(families)) {
  fam <- families[[name]]
  start <- Sys.time()
  out <- parallel::mclapply(seq_len(reps), function(s) {
    r <- tryCatch(fam$run(fam$make(s)), error = function(e) list(t = paste("harness:", conditionMessage(e)), l = ""))
    r
  }, mc.cores = cores)
  tw <- vapply(out, function(r) length(r$t) > 0, logical(1))
  lw <- vapply(out, function(r) length(r$l) > 0, logical(1))
  alone <- which(tw & !lw)
  kinds <- table(unlist(lapply(out[alone], `[[`, "t")))
  cat(sprintf("%-20s %7d %12d %10d %22d  %s %s (%.0f s)\n", name, reps, sum(tw), sum(lw), length(alone),
              paste(head(alone, 8), collapse = " "), paste(names(kinds), kinds, collapse = ", "),
              as.numeric(difftime(Sys.time(), start, units = "secs"))))
  if (nzchar(Sys.getenv("FAM_LIST"))) cat("  tolvar wrong:", paste(sprintf("%d[%s]", which(tw), vapply(out[tw], function(r) paste(r$t, collapse = "+"), "")), collapse = " "), "\n")
  total <- total + c(sum(tw), sum(lw), length(alone))
}
cat(sprintf("%-20s %7s %12d %10d %22d\n", "all", "", total[1], total[2], total[3]))
if (!has_genlasso) cat("genlasso not installed: the fused family is judged by its own conditions only\n")
