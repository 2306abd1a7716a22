# The elastic net: the lasso path with a fixed ridge penalty lambda2, and the
# cross-validation over several lambda2.
#
# For a fixed lambda2 >= 0 the path holds, at every penalty level lambda,
# the naive elastic-net coefficients
#   b = argmin 1/2 ||y - X b||^2 + lambda2 / 2 ||b||^2 + lambda ||b||_1
# (X the centred, and with normalize unit-norm, columns), computed by the
# compiled core as the lasso of the design augmented with sqrt(lambda2) I
# (Zou and Hastie, 2005) without forming it, and reports the elastic-net
# estimate (1 + lambda2) b.

check_lambda2 <- function(lambda2, fused = FALSE) {
  if (!is.numeric(lambda2) || length(lambda2) != 1L || !is.finite(lambda2) || lambda2 < 0)
    stop_arg("`lambda2` must be a single finite non-negative number (0: the lasso)")
  if (fused && lambda2 > 0) stop_arg("`lambda2` is for lasso paths, not for the fused lasso")
  as.double(lambda2)
}

# Cross-validation of the elastic-net paths of several lambda2 on the same
# folds; the result is that of the lambda2 whose best fraction has the
# smallest error, with the table of every lambda2.
cv_over_lambda2 <- function(x, y, lambda2, call, nfolds = 10, folds = NULL, foldid = NULL,
                            fold_generator = c("R", "clib"), ...) {
  fold_generator <- match.arg(fold_generator)
  if (!is.numeric(lambda2) || !length(lambda2) || anyNA(lambda2) || any(!is.finite(lambda2) | lambda2 < 0))
    stop_arg("`lambda2` must be finite non-negative numbers (0: the lasso)")
  if (anyDuplicated(lambda2)) stop_arg("`lambda2` has repeated values")
  if (is.null(folds) && is.null(foldid)) {
    if (fold_generator == "clib")
      stop_arg("several `lambda2` are compared on the same folds: draw them in R (fold_generator = \"R\") ",
               "or give `folds`")
    nfolds <- check_count(nfolds, "nfolds", lower = 2)
    n <- NROW(x)
    if (nfolds > n) stop_arg("`nfolds` = ", nfolds, " is larger than the number of observations (", n, ")")
    folds <- sample(rep_len(seq_len(nfolds), n))
  }
  fits <- lapply(lambda2, function(l2)
    cv_path(x, y, fused = FALSE, call = call, folds = folds, foldid = foldid, lambda2 = l2, ...))
  tab <- data.frame(
    lambda2 = lambda2,
    fraction_min = vapply(fits, function(f) f$fraction_min, numeric(1)),
    cv_min = vapply(fits, function(f) f$cv[f$index_min], numeric(1)),
    cv_error = vapply(fits, function(f) f$cv_error[f$index_min], numeric(1)),
    fraction_1se = vapply(fits, function(f) f$fraction_1se, numeric(1)))
  best <- which.min(tab$cv_min)
  out <- fits[[best]]
  out$lambda2 <- lambda2[best]
  out$lambda2_table <- tab
  out$cv_lambda2 <- matrix(unlist(lapply(fits, `[[`, "cv")), ncol = length(lambda2),
                           dimnames = list(format(out$fractions, digits = 6), format(lambda2, digits = 6)))
  out
}

print_lambda2_table <- function(x, digits) {
  cat("\nlambda2 chosen: ", format(x$lambda2, digits = digits), " (smallest error at fraction_min over ",
      nrow(x$lambda2_table), " values of lambda2)\n\n", sep = "")
  print(x$lambda2_table, digits = digits, row.names = FALSE)
}
