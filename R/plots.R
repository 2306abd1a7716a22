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
# axis that lie on the path: ticks `at` of the plot, read at positions `s` of
# the path (the same numbers but where the plot's abscissa is not the path's).
nonzero_axis <- function(x, mode, range_at, label, at = graphics::axTicks(1), s = at, s_range = range_at) {
  tol <- 1e-9 * max(abs(range_at))
  keep <- at >= min(range_at) - tol & at <= max(range_at) + tol
  at <- at[keep]
  s <- s[keep]
  if (!length(at)) return(invisible())
  s <- pmin(pmax(s, min(s_range)), max(s_range))
  graphics::axis(3, at = at, labels = nonzero_at(x, s, mode), cex.axis = 0.8, mgp = c(3, 0.5, 0), tcl = -0.3)
  graphics::mtext(label, side = 3, line = 1.7, cex = 0.8)
}

# Tick labels each in its own shortest form ("50", "10", "0.5"), not padded
# to the decimals of the smallest.
tick_labels <- function(at) vapply(at, function(v) format(v, digits = 4, trim = TRUE), character(1))

# Order in which the curves are coloured and named: by final absolute
# coefficient, then by largest absolute coefficient along the path, then by
# entry. It is read on the whole path, so that a variable keeps its colour
# whatever the abscissa.
curve_order <- function(B) {
  if (!nrow(B)) return(integer(0))
  entry <- apply(B != 0, 1L, function(nz) if (any(nz)) which(nz)[1] else ncol(B) + 1L)
  order(-abs(B[, ncol(B)]), -apply(abs(B), 1L, max), entry)
}

# Where the breakpoints go on a log scale of lambda. The least-squares end of
# a path (lambda at rounding level) has no place on a log scale: it is put at
# a gap beyond the smallest positive lambda, marked by a break of the axis and
# labelled 0, and reached by dashed segments (not to scale).
lambda_geometry <- function(lambda) {
  zero <- lambda <= 1e-9 * max(lambda, 0)
  pos <- lambda[!zero]
  r <- if (length(pos)) range(pos) else c(1, 1)
  if (r[1] == r[2]) r <- r * c(0.5, 2)
  ls_at <- r[1] / (r[2] / r[1])^0.1
  list(at = ifelse(zero, ls_at, lambda), zero = zero, range = r, ls_at = ls_at,
       xlim = c(r[2], if (any(zero)) ls_at else r[1]))
}

# A broken-axis mark: the frame interrupted between two slanted strokes at
# abscissa `at`, on the bottom and the top of the plot.
axis_break <- function(at, log = TRUE) {
  usr <- graphics::par("usr")
  xu <- if (log) log10(at) else at
  w <- 0.008 * diff(usr[1:2])
  h <- 0.012 * diff(usr[3:4])
  for (y in usr[3:4]) {
    xs <- c(xu - w, xu + w)
    x10 <- if (log) 10^xs else xs
    graphics::rect(x10[1], y - h, x10[2], y + h, col = "white", border = NA, xpd = TRUE)
    for (dx in c(-w, w)) {
      xx <- xu + dx + c(-0.5, 0.5) * w
      graphics::segments(if (log) 10^xx[1] else xx[1], y - h, if (log) 10^xx[2] else xx[2], y + h, xpd = TRUE)
    }
  }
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
  size <- curve_order(B)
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

  # the breakpoints drawn (cols) and their abscissae (at)
  logx <- ""
  cols <- seq_along(ab$at)
  at <- ab$at
  xlim <- range(at)
  lam <- NULL
  repeated <- integer(0)
  if (xvar == "lambda") {
    lam <- lambda_geometry(ab$at)
    at <- lam$at
    xlim <- lam$xlim
    logx <- "x"
  } else if (xvar == "df") {
    # one point per count, the last breakpoint that has it: where a count
    # repeats (a variable leaving as another enters, or steps of length zero)
    # the others are drawn as points at that count, not joined vertically
    counts <- sort(unique(ab$at))
    cols <- vapply(counts, function(d) max(which(ab$at == d)), integer(1))
    repeated <- setdiff(seq_along(ab$at), cols)
    at <- counts
    xlim <- range(at)
  }
  last <- cols[length(cols)]
  ylab <- if (fused) "Increments" else if (isTRUE(x$normalize)) "Standardized coefficients" else "Coefficients"
  if (is.null(main)) main <- if (fused) "Fused lasso path" else "Lasso path"
  right <- if (nl) 1 + 0.6 * 0.75 * max(nchar(names_shown[size[seq_len(nl)]], type = "width")) else 2
  old <- graphics::par(mar = c(5, 4, if (top_axis) 5.5 else 4, right) + 0.1)
  on.exit(graphics::par(old))
  if (xvar != "lambda" && diff(range(xlim)) == 0) xlim <- xlim + c(-0.5, 0.5)
  ylim <- if (length(shown)) range(B, 0) else c(-1, 1)
  graphics::plot(NA, xlim = xlim, ylim = ylim, log = logx, xlab = ab$label, ylab = ylab, main = "",
                 xaxt = "n", ...)
  graphics::title(main = main, line = if (top_axis) 3.3 else 2)
  if (xvar == "lambda") {
    lambda_ticks <- graphics::axTicks(1)
    lambda_ticks <- lambda_ticks[lambda_ticks >= lam$range[1] * (1 - 1e-9) &
                                 lambda_ticks <= lam$range[2] * (1 + 1e-9)]
    if (length(lambda_ticks) < 2L) lambda_ticks <- signif(lam$range, 2)
    graphics::axis(1, at = lambda_ticks, labels = tick_labels(lambda_ticks))
    if (any(lam$zero)) graphics::axis(1, at = lam$ls_at, labels = "0")
  } else if (xvar == "df" || xvar == "step") {
    graphics::axis(1, at = unique(round(graphics::axTicks(1))))
  } else {
    graphics::axis(1)
  }
  graphics::abline(h = 0, col = "grey60")
  if (is.null(breakpoints)) breakpoints <- length(at) <= 60L
  if (breakpoints && xvar != "df") graphics::abline(v = at, col = "grey88", lty = 3)
  if (xvar == "lambda" && any(lam$zero)) axis_break(sqrt(lam$range[1] * lam$ls_at))
  # the other curves first, the highlighted ones on top
  order_drawn <- c(setdiff(seq_along(shown), highlighted), rev(highlighted))
  solid <- if (xvar == "lambda") which(!lam$zero) else seq_along(cols)
  for (k in order_drawn) {
    y <- B[k, cols]
    graphics::lines(at[solid], y[solid], col = curve_col[k], lwd = lwd[k])
    if (xvar == "lambda" && any(lam$zero) && length(solid))
      graphics::lines(c(at[max(solid)], lam$ls_at), c(y[max(solid)], y[length(y)]), col = curve_col[k],
                      lwd = lwd[k], lty = 2)
    if (length(repeated)) {
      nz <- repeated[B[k, repeated] != 0]
      if (length(nz)) graphics::points(ab$at[nz], B[k, nz], col = curve_col[k], pch = 1, cex = 0.6)
    }
  }
  if (top_axis && length(at) > 1L) {
    top <- if (fused) "Nonzero increments" else "Nonzero coefficients"
    if (xvar == "df") {
      # the step each point of a count is taken from
      graphics::axis(3, at = at, labels = cols - 1L, cex.axis = 0.8, mgp = c(3, 0.5, 0), tcl = -0.3)
      graphics::mtext("Step (the last with that count)", side = 3, line = 1.7, cex = 0.8)
    } else if (xvar == "lambda") {
      ticks <- lambda_ticks
      s_ticks <- ticks
      if (any(lam$zero)) {
        ticks <- c(ticks, lam$ls_at)
        s_ticks <- c(s_ticks, 0)
      }
      nonzero_axis(x, "lambda", range(c(lam$range, if (any(lam$zero)) lam$ls_at)), top, at = ticks,
                   s = s_ticks, s_range = range(x$lambda))
    } else {
      nonzero_axis(x, ab$mode, range(at), top)
    }
  }
  if (nl) {
    # names at the final coefficients of the largest curves, pushed apart
    # where they would overlap
    lab <- size[seq_len(nl)]
    yend <- B[lab, last]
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

capitalize <- function(s) paste0(toupper(substring(s, 1, 1)), substring(s, 2))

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
                  ylab = capitalize(measure_name(x)))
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
