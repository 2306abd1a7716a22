# The lasso path in exact rational arithmetic (package gmp), an oracle that
# owes nothing to floating point: for designs with integer or dyadic entries
# every breakpoint, tie and drop is decided exactly.
#
# The path is followed in the penalty level lambda. With S the active set and
# s the signs of its correlations, G = Xc'Xc and c = Xc'(yc - Xc beta), a
# decrease of lambda by t moves beta_S by t * d with d = G_SS^-1 s (no square
# root: this is the homotopy form, not the equiangular one), every active
# correlation by -t * s and every other by -t * a_j, a = G[, S] d. A segment
# ends where an inactive |c_j - t a_j| reaches lambda - t or an active
# coefficient reaches zero.
#
# At a breakpoint the new active set is chosen among the variables tied with
# lambda: it keeps every nonzero coefficient and takes a subset of the tied
# zero ones (entrants, the variable that has just reached zero) whose columns
# are independent and whose direction satisfies the conditions to first order:
# an entrant moves with the sign of its correlation (s_j d_j >= 0) and a tied
# variable left out does not outgrow lambda (s_j a_j >= 1). Such a set exists
# for every design; with duplicated columns several do, all giving the same
# fitted values (the lasso fit is unique), not the same coefficients.

exact_available <- function() requireNamespace("gmp", quietly = TRUE)

# Matrix times column vector of rationals (gmp's product, without attaching gmp).
qmv <- function(M, v) as.vector(gmp::`%*%`(M, gmp::matrix(v, ncol = 1)))

# Returns list(lambda = knots (bigq, decreasing to 0), beta = list of bigq
# coefficient vectors at the knots, xc, yc (bigq)).
exact_lasso_path <- function(x, y, max_knots = 20L * ncol(x) + 20L) {
  q <- gmp::as.bigq
  n <- nrow(x); p <- ncol(x)
  X <- q(x)
  Xc <- X
  for (j in seq_len(p)) Xc[, j] <- X[, j] - sum(X[, j]) / n
  yc <- q(y) - sum(q(y)) / n
  G <- gmp::crossprod(Xc)
  cor <- as.vector(gmp::crossprod(Xc, gmp::matrix(yc, ncol = 1)))
  zero <- q(0)
  beta <- q(rep(0, p))
  lambda <- max(abs(cor))
  knots <- list(lambda)
  betas <- list(beta)
  active <- integer(0)
  solve_or_null <- function(M, b) tryCatch(as.vector(solve(M, gmp::matrix(b, ncol = 1))), error = function(e) NULL)
  for (iter in seq_len(max_knots)) {
    if (lambda == 0) break
    tied <- setdiff(which(abs(cor) == lambda), active)
    found <- FALSE
    # subsets of the tied zero variables, smallest first
    subsets <- unlist(lapply(0:length(tied), function(k) utils::combn(length(tied), k, simplify = FALSE)),
                      recursive = FALSE)
    for (sub in subsets) {
      S <- c(active, tied[sub])
      if (!length(S)) next
      s <- sign(cor[S])
      d <- solve_or_null(G[S, S, drop = FALSE], s)
      if (is.null(d)) next
      a <- qmv(G[, S, drop = FALSE], d)
      ins <- tied[sub]; outs <- setdiff(tied, ins)
      if (length(ins) && any(sign(cor[ins]) * d[match(ins, S)] < 0)) next
      if (length(outs) && any(sign(cor[outs]) * a[outs] < 1)) next
      found <- TRUE
      break
    }
    if (!found) stop("exact_lasso_path: no active set satisfies the conditions at lambda = ", as.double(lambda))
    t <- lambda
    free <- setdiff(seq_len(p), S)
    for (j in free) {
      if (a[j] != 1) { r <- (lambda - cor[j]) / (1 - a[j]); if (r > 0 && r < t) t <- r }
      if (a[j] != -1) { r <- (lambda + cor[j]) / (1 + a[j]); if (r > 0 && r < t) t <- r }
    }
    for (k in seq_along(S)) if (d[k] != 0) {
      r <- -beta[S[k]] / d[k]
      if (r > 0 && r < t) t <- r
    }
    beta[S] <- beta[S] + t * d
    cor <- cor - t * a
    lambda <- lambda - t
    active <- S[beta[S] != 0]
    knots[[length(knots) + 1L]] <- lambda
    betas[[length(betas) + 1L]] <- beta
  }
  list(lambda = do.call(c, knots), beta = betas, xc = Xc, yc = yc)
}

# The lasso objective 1/2 |yc - Xc b|^2 + lambda |b|_1, exact, of the exact
# path at penalty level `lam` (a double, taken exactly), interpolating
# linearly between the knots.
exact_objective_at <- function(ex, lam) {
  lq <- gmp::as.bigq(lam)
  L <- ex$lambda
  K <- length(L)
  b <- if (lq >= L[1]) ex$beta[[1]] else if (lq <= L[K]) ex$beta[[K]] else {
    k <- max(which(L >= lq))
    r <- (L[k] - lq) / (L[k] - L[k + 1L])
    ex$beta[[k]] + r * (ex$beta[[k + 1L]] - ex$beta[[k]])
  }
  res <- ex$yc - qmv(ex$xc, b)
  sum(res * res) / 2 + lq * sum(abs(b))
}

# Coefficients of a fitted path at penalty level `lam`, linear between the
# bracketing steps of its penalty sequence (the last step of a run of equal
# levels stands for that level).
path_coef_at_lambda <- function(B, pen, lam) {
  K <- length(pen)
  if (lam >= pen[1]) return(B[, 1])
  if (lam <= pen[K]) return(B[, K])
  k <- max(which(pen >= lam))
  if (pen[k] == lam) return(B[, k])
  r <- (pen[k] - lam) / (pen[k] - pen[k + 1L])
  B[, k] + r * (B[, k + 1L] - B[, k])
}

# Largest excess of a path's lasso objective over the exact one, relative to
# 1/2 |yc|^2, at every breakpoint of either path. `B` (p x steps) and `pen`
# are the path's coefficients and penalty levels, on the columns of x as
# given (normalize = FALSE).
exact_objective_gap <- function(x, y, B, pen, ex = exact_lasso_path(x, y)) {
  xc <- sweep(x, 2L, colMeans(x)); yc <- y - mean(y)
  total <- sum(yc^2) / 2
  levels <- unique(c(pen, as.double(ex$lambda)))
  worst <- 0
  for (lam in levels[levels >= 0]) {
    b <- path_coef_at_lambda(B, pen, lam)
    mine <- sum((yc - xc %*% b)^2) / 2 + lam * sum(abs(b))
    best <- as.double(exact_objective_at(ex, lam))
    worst <- max(worst, (mine - best) / total)
  }
  worst
}
