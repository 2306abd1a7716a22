# The fused lasso for ordered variables: penalty |b_1| + sum |b_j - b_(j-1)|.
# The core fits the increments theta_1 = b_1, theta_j = b_j - b_(j-1), a lasso
# in theta; the fit keeps both coordinates.

fused_lasso_path <- function(x, ...) UseMethod("fused_lasso_path")

fused_lasso_path.default <- function(x, y, max_steps = NULL, eps = 2^-52, verbose = FALSE,
                                     threads = getOption("tolvar.threads", 1L), type = c("lasso", "stagewise"),
                                     weights = NULL, intercept = TRUE, dfmax = NULL, lambda_stop = NULL, ...) {
  call <- match.call()
  no_extra_args(...)
  call[[1L]] <- as.name("fused_lasso_path")
  fit_path(x, y, normalize = FALSE, max_steps = max_steps, eps = eps, verbose = verbose, threads = threads,
           fused = TRUE, call = call,
           model = list(type = fused_type(type), weights = weights, intercept = intercept, dfmax = dfmax,
                        lambda_stop = lambda_stop))
}

# The path types of the fused lasso: "lar" is refused with the reason.
fused_type <- function(type) {
  if (identical(type, c("lasso", "stagewise"))) return("lasso")
  if (identical(type, "lar")) return("lar")
  match.arg(type, c("lasso", "stagewise"))
}

coef.fused_lasso_path <- function(object, s, mode = c("fraction", "norm", "step", "lambda"),
                                  coordinates = c("beta", "theta"), ...) {
  mode <- match.arg(mode)
  coordinates <- match.arg(coordinates)
  if (coordinates == "beta") return(NextMethod())
  B <- object$theta
  rownames(B) <- increment_names(object$names)
  if (missing(s)) return(rbind(`(Intercept)` = object$a0, as.matrix(B)))
  out <- coef_matrix(object, B, object$a0, s, mode)
  if (length(s) == 1L) out[, 1L] else out
}

# Names of the increments: the first is the level of the first variable, the
# others the jump between two neighbours ("V2|V3": from V2 to V3).
increment_names <- function(names) {
  if (length(names) < 2L) return(names)
  c(names[1L], paste0(names[-length(names)], "|", names[-1L]))
}
