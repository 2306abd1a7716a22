# Small conventions that users of other lasso packages expect: the nonzero
# coefficients as column numbers, and the scale of the penalty level next to
# glmnet's.

# Column numbers (named by the variables) of the nonzero coefficients: one
# vector at a single s, else a list with one vector per breakpoint or per s.
nonzero_terms <- function(object, s, mode) {
  B <- object$beta
  if (is.null(s)) {
    idx <- lapply(seq_len(ncol(B)), function(k) {
      i <- B@i[seq.int(B@p[k] + 1L, length.out = B@p[k + 1L] - B@p[k])] + 1L
      setNames(i, object$names[i])
    })
    return(setNames(idx, colnames(B)))
  }
  C <- coef_matrix(object, B, object$a0, s, mode)[-1L, , drop = FALSE]
  idx <- lapply(seq_len(ncol(C)), function(k) {
    i <- which(C[, k] != 0)
    setNames(unname(i), object$names[i])
  })
  if (length(s) == 1L) idx[[1L]] else setNames(idx, colnames(C))
}

# One line of print(): the objective the penalty level belongs to and the
# corresponding level of glmnet. tolvar's lambda is the largest absolute
# correlation |x_j' r| of the fitted columns, the penalty of
#   1/2 ||y - X b||^2 + lambda sum_j w_j |b_j|,
# w_j the norm of the centred column with normalize, 1 without. glmnet
# minimizes (1/2n) ||y - X b||^2 + lambda_g sum_j v_j |b_j|, v_j the
# standard deviation (divisor n) with standardize = TRUE, 1 without; since
# w_j = sqrt(n) v_j, lambda_g = lambda / sqrt(n) and lambda / n respectively.
# With weights the RSS is weighted (weights rescaled to sum to n, as
# glmnet's), with penalty factors each term carries its factor f_j (rescaled
# as glmnet's): the same relation holds.
lambda_scale_note <- function(x) {
  rss <- if (is.null(x$weights)) "1/2 RSS" else "1/2 weighted RSS"
  f <- if (is.null(x$factors)) "" else "f_j * "
  if (isTRUE(x$lambda2 > 0))
    return(paste0("lambda: the penalty of ", rss, " + lambda2/2 * sum ", f, "b_j^2 + lambda * sum ", f, "|b_j| on the ",
                  if (isTRUE(x$normalize)) "normalized " else "", "columns, ",
                  if (is.null(x$factors)) "b = coefficients / (1 + lambda2) "
                  else "b_j = coefficient_j / (1 + lambda2 * f_j) ",
                  "(the naive elastic net); glmnet's lambda and alpha: see ?lasso_path"))
  if (isTRUE(x$normalize)) {
    paste0("lambda: the penalty of ", rss, " + lambda * sum ", f, "|b_j| * ||x_j - mean(x_j)||; glmnet's lambda ",
           "(standardize = TRUE) is lambda / sqrt(n): ", format(x$lambda[1L] / sqrt(x$n), digits = 6),
           " at step 0")
  } else {
    paste0("lambda: the penalty of ", rss, " + lambda * sum ", f, "|b_j|; glmnet's lambda (standardize = FALSE) is ",
           "lambda / n: ", format(x$lambda[1L] / x$n, digits = 6), " at step 0")
  }
}
