# Plots of a path, a cross-validation and a fused fit (base graphics).

path_abscissa <- function(x, xvar) {
  switch(xvar,
    fraction = list(at = x$fraction, label = "Fraction of the final L1 norm"),
    norm = list(at = x$norm, label = if (isTRUE(x$normalize)) "L1 norm (normalized variables)" else "L1 norm"),
    step = list(at = 0:x$steps, label = "Step"))
}

path_colours <- function(n) {
  if (n <= 10L) grDevices::palette.colors(max(n, 1L), "Tableau 10") else grDevices::hcl.colors(n, "Dark 3")
}

plot.lasso_path <- function(x, xvar = c("fraction", "norm", "step"), labels = TRUE, breakpoints = TRUE,
                            main = NULL, col = NULL, ...) {
  xvar <- match.arg(xvar)
  ab <- path_abscissa(x, xvar)
  # coefficients of the variables as the fit saw them (standardized when normalized)
  B <- as.matrix(x$beta) * x$scales
  shown <- which(rowSums(B != 0) > 0)
  if (is.null(col)) col <- path_colours(length(shown))
  ylab <- if (isTRUE(x$normalize)) "Standardized coefficients" else "Coefficients"
  if (is.null(main)) main <- if (inherits(x, "fused_lasso_path")) "Fused lasso path" else "Lasso path"
  old <- graphics::par(mar = c(5, 4, 4, if (labels) 6 else 2) + 0.1)
  on.exit(graphics::par(old))
  if (length(shown)) {
    graphics::matplot(ab$at, t(B[shown, , drop = FALSE]), type = "l", lty = 1, col = col, xlab = ab$label,
                      ylab = ylab, main = main, ...)
  } else {
    # the empty path: no variable ever enters, every coefficient stays 0
    graphics::plot(range(ab$at, ab$at + 1), c(-1, 1), type = "n", xlab = ab$label, ylab = ylab, main = main, ...)
    graphics::mtext("no variable enters the path", side = 3, line = 0.3, cex = 0.8)
  }
  graphics::abline(h = 0, col = "grey60")
  if (breakpoints) graphics::abline(v = ab$at, col = "grey85", lty = 3)
  if (labels && length(shown)) {
    # Labels at the final coefficients, pushed apart where they would overlap.
    last <- B[shown, ncol(B)]
    ord <- order(last)
    usr <- graphics::par("usr")
    gap <- 1.5 * graphics::strheight("M", cex = 0.75)
    at <- last[ord]
    for (i in seq_along(at)[-1]) at[i] <- max(at[i], at[i - 1] + gap)
    at <- at - max(0, at[length(at)] - usr[4])
    graphics::text(usr[2], at, x$names[shown][ord], pos = 4, xpd = TRUE, cex = 0.75,
                   col = rep_len(col, length(shown))[ord])
  }
  invisible(x)
}

plot.cv_lasso_path <- function(x, main = "Cross-validated prediction error", ...) {
  f <- x$fractions
  if (!length(f)) {
    graphics::plot(0:1, 0:1, type = "n", xlab = "Fraction of the final L1 norm", ylab = "Mean squared error",
                   main = main, ...)
    graphics::mtext("no fractions were cross-validated", side = 3, line = 0.3, cex = 0.8)
    return(invisible(x))
  }
  lo <- x$cv - x$cv_error
  hi <- x$cv + x$cv_error
  graphics::plot(f, x$cv, type = "b", pch = 20, cex = 0.6, ylim = range(lo, hi, finite = TRUE),
                 xlab = "Fraction of the final L1 norm", ylab = "Mean squared error", main = main, ...)
  graphics::arrows(f, lo, f, hi, angle = 90, code = 3, length = 0.02, col = "grey50")
  graphics::abline(v = c(x$fraction_min, x$fraction_1se), lty = c(2, 3), col = c("firebrick", "steelblue"))
  graphics::legend("topright", bty = "n", lty = c(2, 3), col = c("firebrick", "steelblue"),
                   legend = c(sprintf("minimum (%.2f)", x$fraction_min), sprintf("one standard error (%.2f)", x$fraction_1se)))
  invisible(x)
}

plot.fused_lasso_path <- function(x, type = c("profile", "path"), s = 1, mode = c("fraction", "norm", "step", "lambda"),
                                  main = NULL, ...) {
  type <- match.arg(type)
  mode <- match.arg(mode)
  if (type == "path") return(plot.lasso_path(x, main = main, ...))
  beta <- coef(x, s = s, mode = mode)[-1L]
  if (is.null(main)) main <- sprintf("Fused lasso profile at %s = %s", mode, format(s, digits = 4))
  graphics::plot(seq_along(beta), beta, type = "s", xlab = "Variable index", ylab = "Coefficient",
                 main = main, ...)
  graphics::points(seq_along(beta), beta, pch = 20, cex = 0.6)
  graphics::abline(h = 0, col = "grey60")
  invisible(x)
}
