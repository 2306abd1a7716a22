# Plots of a path, a cross-validation and a fused fit (base graphics).

# A qualitative palette of dark and medium colours that all read on white
# (no pale yellow, no light grey), distinct for the first twelve curves.
path_palette <- c("#0072B2", "#D55E00", "#009E73", "#CC79A7", "#E69F00", "#332288",
                  "#882255", "#117733", "#56B4E9", "#999933", "#AA4499", "#44AA99")

# Abscissa of the path's breakpoints for each choice of xvar, with the mode of
# coef() that reads the path at a given abscissa.
path_abscissa <- function(x, xvar) {
  switch(xvar,
    fraction = list(at = x$fraction, label = "Fraction of the final L1 norm", mode = "fraction"),
    norm = list(at = x$norm, label = if (isTRUE(x$normalize)) "L1 norm (normalized variables)" else "L1 norm",
                mode = "norm"),
    step = list(at = 0:x$steps, label = "Step", mode = "step"),
    lambda = list(at = x$lambda, label = "Penalty level lambda (log scale)", mode = "lambda"),
    df = list(at = unname(x$df), label = if (inherits(x, "fused_lasso_path")) "Nonzero increments" else
                "Nonzero coefficients", mode = NA))
}

# Number of nonzero coefficients (increments for a fused fit) at positions
# `at` of the path, read in `mode`.
nonzero_at <- function(x, at, mode) {
  if (!length(at)) return(integer(0))
  B <- if (inherits(x, "fused_lasso_path")) coef(x, s = at, mode = mode, coordinates = "theta")
       else coef(x, s = at, mode = mode)
  B <- matrix(B, ncol = length(at))[-1L, , drop = FALSE]
  colSums(B != 0)
}

# Top axis with the number of nonzero coefficients at the ticks of the bottom
# axis that lie on the path.
nonzero_axis <- function(x, mode, range_at, label) {
  ticks <- graphics::axTicks(1)
  tol <- 1e-9 * max(abs(range_at))
  ticks <- ticks[ticks >= min(range_at) - tol & ticks <= max(range_at) + tol]
  if (!length(ticks)) return(invisible())
  ticks_s <- pmin(pmax(ticks, min(range_at)), max(range_at))
  graphics::axis(3, at = ticks, labels = nonzero_at(x, ticks_s, mode), cex.axis = 0.8, mgp = c(3, 0.5, 0),
                 tcl = -0.3)
  graphics::mtext(label, side = 3, line = 1.7, cex = 0.8)
}

plot.lasso_path <- function(x, xvar = c("fraction", "norm", "step", "lambda", "df"), labels = TRUE,
                            nlabels = 10, breakpoints = NULL, top_axis = TRUE, main = NULL, col = NULL, ...) {
  xvar <- match.arg(xvar)
  fused <- inherits(x, "fused_lasso_path")
  ab <- path_abscissa(x, xvar)
  # the coefficients the penalty acts on: the variables as the fit saw them
  # (standardized when normalized), the increments of a fused fit
  C <- if (fused) x$theta else x$beta
  shown <- sort(unique(C@i + 1L))
  B <- as.matrix(C[shown, , drop = FALSE])
  if (!fused && length(shown)) B <- B * x$scales[shown]
  cols <- seq_len(ncol(B))
  logx <- ""
  at <- ab$at
  if (xvar == "lambda") {
    # the end of a path to the least-squares fit has lambda at rounding level:
    # no place on a log scale
    cols <- which(at > 1e-9 * max(at))
    if (!length(cols)) cols <- 1L
    logx <- "x"
  }
  at <- at[cols]
  B <- B[, cols, drop = FALSE]
  last <- if (length(shown)) abs(B[, ncol(B)]) else numeric(0)
  size <- if (length(shown)) order(-last, -apply(abs(B), 1L, max)) else integer(0)
  nl <- if (isTRUE(labels)) min(check_count(nlabels, "nlabels"), length(shown)) else 0L
  highlighted <- if (length(shown) <= max(nl, 12L) && isTRUE(labels)) size else size[seq_len(nl)]
  curve_col <- rep("grey72", length(shown))
  if (is.null(col)) {
    curve_col[highlighted] <- rep_len(path_palette, length(highlighted))
  } else {
    curve_col <- rep_len(col, length(shown))
  }
  lwd <- ifelse(seq_along(shown) %in% highlighted | !is.null(col), 1.5, 0.8)
  names_shown <- coef_labels(x)[shown]
  ylab <- if (fused) "Increments" else if (isTRUE(x$normalize)) "Standardized coefficients" else "Coefficients"
  if (is.null(main)) main <- if (fused) "Fused lasso path" else "Lasso path"
  right <- if (nl) 1 + 0.6 * 0.75 * max(nchar(names_shown[size[seq_len(nl)]], type = "width")) else 2
  old <- graphics::par(mar = c(5, 4, if (top_axis) 5.5 else 4, right) + 0.1)
  on.exit(graphics::par(old))
  xlim <- range(at)
  if (xvar == "lambda") xlim <- rev(xlim)
  if (diff(range(xlim)) == 0) xlim <- xlim + c(-0.5, 0.5)
  ylim <- if (length(shown)) range(B, 0) else c(-1, 1)
  graphics::plot(NA, xlim = xlim, ylim = ylim, log = logx, xlab = ab$label, ylab = ylab, main = "", ...)
  graphics::title(main = main, line = if (top_axis) 3.3 else 2)
  graphics::abline(h = 0, col = "grey60")
  if (is.null(breakpoints)) breakpoints <- length(at) <= 60L
  if (breakpoints && xvar != "df") graphics::abline(v = at, col = "grey88", lty = 3)
  # the other curves first, the highlighted ones on top
  order_drawn <- c(setdiff(seq_along(shown), highlighted), rev(highlighted))
  for (k in order_drawn) graphics::lines(at, B[k, ], col = curve_col[k], lwd = lwd[k])
  if (top_axis && xvar != "df" && length(at) > 1L) {
    nonzero_axis(x, ab$mode, range(at), if (fused) "Nonzero increments" else "Nonzero coefficients")
  }
  if (nl) {
    # names at the final coefficients of the largest curves, pushed apart
    # where they would overlap
    lab <- size[seq_len(nl)]
    yend <- B[lab, ncol(B)]
    ord <- order(yend)
    usr <- graphics::par("usr")
    gap <- 1.2 * graphics::strheight("M", cex = 0.75)
    ypos <- yend[ord]
    for (i in seq_along(ypos)[-1]) ypos[i] <- max(ypos[i], ypos[i - 1] + gap)
    ypos <- ypos - max(0, ypos[length(ypos)] - usr[4])
    xr <- graphics::grconvertX(1, "npc", "user")
    graphics::text(xr, ypos, names_shown[lab][ord], pos = 4, xpd = TRUE, cex = 0.75, col = curve_col[lab][ord],
                   offset = 0.3)
  }
  invisible(x)
}

# A legend position ("topright", ...) whose box covers none of the points and
# segments given, or NULL when every corner is taken.
free_corner <- function(legend_args, px, plo, phi, vx) {
  for (pos in c("topright", "topleft", "top", "bottomright", "bottomleft", "bottom")) {
    r <- do.call(graphics::legend, c(list(x = pos, plot = FALSE), legend_args))$rect
    xl <- r$left
    xr <- r$left + r$w
    yb <- r$top - r$h
    yt <- r$top
    hit <- px >= xl & px <= xr & phi >= yb & plo <= yt
    if (!any(hit) && !any(vx >= xl & vx <= xr)) return(pos)
  }
  NULL
}

plot.cv_lasso_path <- function(x, top_axis = TRUE, main = "Cross-validated prediction error", ...) {
  # over fractions, or over penalty levels on a log scale, decreasing as
  # along the path
  lam <- cv_mode(x) == "lambda"
  f <- if (lam) x$lambda else x$fractions
  if (!length(f)) stop_arg("the cross-validation has no ", if (lam) "penalty levels" else "fractions", " to plot")
  lo <- x$cv - x$cv_error
  hi <- x$cv + x$cv_error
  yr <- range(lo, hi, finite = TRUE)
  choices <- if (lam) c(x$lambda_min, x$lambda_1se) else c(x$fraction_min, x$fraction_1se)
  fmt <- if (lam) "%s (%.3g)" else "%s (%.2f)"
  legend_args <- list(bty = "o", box.col = NA, bg = "white", lty = c(2, 3), lwd = 1.5, cex = 0.85,
                      col = c("#D55E00", "#0072B2"), inset = 0.01,
                      legend = c(sprintf(fmt, "minimum", choices[1]), sprintf(fmt, "one standard error", choices[2])))
  xlim <- if (lam) rev(range(f)) else range(f)
  logx <- if (lam) "x" else ""
  user <- function(v) if (lam) log10(v) else v
  old <- graphics::par(mar = c(5, 4, if (top_axis) 5.5 else 4, 2) + 0.1)
  on.exit(graphics::par(old))
  # the frame is set up first, so that the legend's room can be measured in
  # its coordinates; the page is drawn once
  graphics::plot.new()
  graphics::plot.window(xlim = xlim, ylim = yr, log = logx, ...)
  pos <- free_corner(legend_args, user(f), lo, hi, user(choices))
  if (is.null(pos)) {
    # no free corner: make room above the data
    graphics::plot.window(xlim = xlim, ylim = c(yr[1], yr[2] + 0.35 * diff(yr)), log = logx, ...)
    pos <- "topright"
  }
  graphics::axis(1)
  graphics::axis(2)
  graphics::box()
  graphics::title(xlab = if (lam) "Penalty level lambda (log scale)" else "Fraction of the final L1 norm",
                  ylab = "Mean squared error")
  graphics::title(main = main, line = if (top_axis) 3.3 else 2)
  # error bars with short caps (segments: a bar of zero length draws nothing)
  cap <- 0.006 * abs(diff(graphics::par("usr")[1:2]))
  left <- if (lam) f / 10^cap else f - cap
  right <- if (lam) f * 10^cap else f + cap
  graphics::segments(f, lo, f, hi, col = "grey55")
  graphics::segments(c(left, left), c(lo, hi), c(right, right), c(lo, hi), col = "grey55")
  graphics::lines(f, x$cv, col = "grey30")
  graphics::points(f, x$cv, pch = 20, cex = 0.7, col = "black")
  # the choices as segments over the data only, so that they stay clear of
  # the legend
  graphics::segments(choices, graphics::par("usr")[3], choices, max(hi, na.rm = TRUE), lty = c(2, 3),
                     lwd = 1.5, col = c("#D55E00", "#0072B2"))
  do.call(graphics::legend, c(list(x = pos), legend_args))
  if (top_axis && length(f) > 1L) {
    fit <- x$fit
    nonzero_axis(fit, if (lam) "lambda" else "fraction", range(f),
                 if (inherits(fit, "fused_lasso_path")) "Nonzero increments" else "Nonzero coefficients")
  }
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
                 main = main, col = "#0072B2", lwd = 1.5, ...)
  if (length(beta) <= 100L) graphics::points(seq_along(beta), beta, pch = 20, cex = 0.6)
  graphics::abline(h = 0, col = "grey60")
  invisible(x)
}
