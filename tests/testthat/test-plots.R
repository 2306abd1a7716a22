# The path plots read back from their own display list: the curves drawn
# (abscissae, ordinates, colour, line type), the axes and the text.

plot_ops <- function(draw) {
  file <- tempfile(fileext = ".png")
  grDevices::png(file, 700, 500)
  grDevices::dev.control(displaylist = "enable")
  on.exit({
    grDevices::dev.off()
    unlink(file)
  })
  draw()
  rec <- grDevices::recordPlot()
  lapply(rec[[1]], function(e) list(op = e[[2]][[1]]$name, args = e[[2]][-1]))
}

drawn_lines <- function(ops, type = "l") {
  # (the empty frame is a plot of NA)
  xy <- Filter(function(o) o$op == "C_plotXY" && identical(o$args[[2]], type) && !anyNA(o$args[[1]]$y), ops)
  lapply(xy, function(o) list(x = o$args[[1]]$x, y = o$args[[1]]$y, lty = o$args[[4]], col = o$args[[5]]))
}

drawn_axes <- function(ops, side) {
  ax <- Filter(function(o) o$op == "C_axis" && o$args[[1]] == side, ops)
  lapply(ax, function(o) list(at = o$args[[2]], labels = o$args[[3]]))
}

drawn_text <- function(ops) {
  tx <- Filter(function(o) o$op == "C_text", ops)
  do.call(rbind, lapply(tx, function(o) data.frame(label = o$args[[2]], col = rep_len(o$args[[8]], length(o$args[[2]])),
                                                   stringsAsFactors = FALSE)))
}

# The variable a drawn curve belongs to: the one whose path holds every
# ordinate of the curve.
curve_variable <- function(line, B) {
  hit <- vapply(seq_len(nrow(B)), function(k)
    all(vapply(line$y, function(v) min(abs(B[k, ] - v)) <= 1e-9 * max(abs(B)), logical(1))), logical(1))
  if (sum(hit) != 1L) return(NA_character_)
  rownames(B)[hit]
}

diabetes_fit <- function() lasso_path(diabetes[, 1:10], diabetes$y)

# standardized coefficients, as the plot draws them
standardized <- function(fit) as.matrix(fit$beta) * fit$scales

test_that("a variable keeps its colour, and its label's, whatever the abscissa", {
  fit <- diabetes_fit()
  B <- standardized(fit)
  colours <- list()
  for (xv in c("fraction", "norm", "step", "lambda", "df")) {
    ops <- plot_ops(function() plot(fit, xvar = xv))
    lines <- drawn_lines(ops)
    vars <- vapply(lines, curve_variable, character(1), B = B)
    expect_false(anyNA(vars), info = xv)
    col <- lapply(split(vapply(lines, function(l) l$col, character(1)), vars), unique)
    expect_true(all(lengths(col) == 1L), info = xv)
    col <- unlist(col)[fit$names]
    expect_setequal(names(col), fit$names)
    labels <- drawn_text(ops)
    expect_identical(labels$col, unname(col[labels$label]), info = xv)
    colours[[xv]] <- col
  }
  for (xv in names(colours)[-1]) expect_identical(colours[[xv]], colours$fraction, info = xv)
  expect_false(anyDuplicated(colours$fraction) > 0)
  # the same rule on a fused fit's increments
  set.seed(5)
  x <- matrix(rnorm(80 * 8), 80)
  y <- drop(x %*% rep(c(1, 3), each = 4)) + 0.1 * rnorm(80)
  ff <- fused_lasso_path(x, y)
  th <- as.matrix(ff$theta)
  rownames(th) <- tolvar:::increment_names(ff$names)
  fused_cols <- lapply(c("fraction", "lambda", "df"), function(xv) {
    lines <- drawn_lines(plot_ops(function() plot(ff, type = "path", xvar = xv)))
    vars <- vapply(lines, curve_variable, character(1), B = th[rowSums(th != 0) > 0, , drop = FALSE])
    unlist(lapply(split(vapply(lines, function(l) l$col, character(1)), vars), unique))
  })
  expect_identical(fused_cols[[2]], fused_cols[[1]])
  expect_identical(fused_cols[[3]], fused_cols[[1]])
})

test_that("on the lambda scale the ticks read plainly and the least-squares end is drawn at a marked 0", {
  fit <- diabetes_fit()
  B <- standardized(fit)
  ops <- plot_ops(function() plot(fit, xvar = "lambda"))
  bottom <- drawn_axes(ops, 1)
  labels <- unlist(lapply(bottom, `[[`, "labels"))
  at <- unlist(lapply(bottom, `[[`, "at"))
  expect_false(any(grepl("\\.[0-9]*0$", labels)))       # no "50.00", "10.00"
  expect_true("0" %in% labels)
  positive <- labels != "0"
  expect_equal(as.numeric(labels[positive]), at[positive])
  ls_at <- at[labels == "0"]
  expect_lt(ls_at, min(fit$lambda[fit$lambda > 0]))
  # each variable reaches its least-squares coefficient at that place, on a
  # dashed segment from the smallest positive lambda
  dashed <- Filter(function(l) !identical(l$lty, "solid"), drawn_lines(ops))
  expect_length(dashed, nrow(B))
  ends <- vapply(dashed, function(l) l$y[length(l$y)], numeric(1))
  expect_equal(sort(ends), sort(unname(B[, ncol(B)])))
  expect_true(all(vapply(dashed, function(l) l$x[2] == ls_at, logical(1))))
  # the top axis counts the least-squares fit's nonzero coefficients there
  top <- drawn_axes(ops, 3)[[1]]
  expect_equal(as.numeric(top$labels[top$at == ls_at]), 10)
  # a path cut before the end has no such place
  cut <- suppressWarnings(lasso_path(diabetes[, 1:10], diabetes$y, max_steps = 6))
  ops <- plot_ops(function() plot(cut, xvar = "lambda"))
  expect_false("0" %in% unlist(lapply(drawn_axes(ops, 1), `[[`, "labels")))
  expect_length(Filter(function(l) !identical(l$lty, "solid"), drawn_lines(ops)), 0L)
  # a path of small penalties: tick labels such as 0.05 and 0.5, each in its own form
  small <- lasso_path(diabetes[, 1:10], diabetes$y / 1000)
  labels <- unlist(lapply(drawn_axes(plot_ops(function() plot(small, xvar = "lambda")), 1), `[[`, "labels"))
  expect_false(any(grepl("\\.[0-9]*0$", labels)))
  expect_gt(length(labels), 2L)
})

test_that("against df the curves never jump vertically, and the top axis names the steps drawn", {
  fit <- diabetes_fit()
  B <- standardized(fit)
  df <- unname(fit$df)
  ops <- plot_ops(function() plot(fit, xvar = "df"))
  lines <- drawn_lines(ops)
  expect_true(all(vapply(lines, function(l) all(diff(l$x) > 0), logical(1))))
  expect_identical(sort(unique(unlist(lapply(lines, `[[`, "x")))), sort(unique(df)))
  # each count is drawn at its last breakpoint: 9 nonzero at steps 9, 10, 11
  last_step <- tapply(0:fit$steps, df, max)
  expect_identical(unname(last_step[["9"]]), 11L)
  ltg <- lines[[which(vapply(lines, curve_variable, character(1), B = B) == "ltg")]]
  expect_equal(ltg$y[ltg$x == 9], B["ltg", "11"])
  # the other breakpoints of a repeated count are points at that count
  pts <- drawn_lines(ops, "p")
  expect_gt(length(pts), 0L)
  expect_true(all(unlist(lapply(pts, `[[`, "x")) == 9))
  expect_true(B["ltg", "10"] %in% unlist(lapply(pts, `[[`, "y")))
  top <- drawn_axes(ops, 3)
  expect_length(top, 1L)
  expect_identical(top[[1]]$at, as.numeric(names(last_step)))
  expect_identical(as.integer(top[[1]]$labels), unname(as.integer(last_step)))
})
