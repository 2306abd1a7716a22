# The fixed cost of the R layer per call (`make bench`, which writes
# bench/RCOST.md): lasso_path(x, y) on the diabetes data against the entry
# point it wraps, .Call("pathFit") with the same options made once, in
# fresh processes. Each process alternates batches of calls of the two, so
# that both see the same load; the cost per call is a batch's time divided by
# its calls, and the R layer's cost the difference between the two of a pair.
# Reported: the median over every pair of every process, as elapsed time and
# as CPU time (user + system, less sensitive to a shared machine).
#
#   Rscript bench/rcost.R             all processes, writes bench/RCOST.md
#   Rscript bench/rcost.R child       one process, prints its pairs
procs <- as.integer(Sys.getenv("BENCH_REPS", "5"))
batches <- 15L
calls <- 200L

child <- function() {
  suppressMessages(library(tolvar))
  x <- as.matrix(diabetes[, 1:10])
  y <- diabetes$y
  options <- tolvar:::core_options(nrow(x), ncol(x))
  xd <- x
  storage.mode(xd) <- "double"
  yd <- as.double(y)
  raw <- function() .Call("pathFit", xd, yd, options, PACKAGE = "tolvar")
  r <- function() lasso_path(x, y)
  stopifnot(identical(r()$lambda, raw()$lambda))
  cat("STEPS", raw()$step, "\n")
  batch <- function(f) {
    t0 <- proc.time()
    for (i in seq_len(calls)) f()
    t <- proc.time() - t0
    c(elapsed = t[[3]], cpu = t[[1]] + t[[2]]) / calls * 1e3
  }
  for (i in 1:3) { raw(); r() }
  for (b in seq_len(batches)) {
    a <- batch(raw)
    l <- batch(r)
    cat(sprintf("PAIR %.6f %.6f %.6f %.6f\n", a[["elapsed"]], l[["elapsed"]], a[["cpu"]], l[["cpu"]]))
  }
}

if (identical(commandArgs(trailingOnly = TRUE), "child")) {
  child()
} else {
  load_start <- readLines("/proc/loadavg")
  rscript <- file.path(R.home("bin"), "Rscript")
  pairs <- NULL
  steps <- NA
  for (k in seq_len(procs)) {
    out <- system2(rscript, c(file.path("bench", "rcost.R"), "child"), stdout = TRUE)
    f <- do.call(rbind, lapply(strsplit(sub("^PAIR ", "", grep("^PAIR ", out, value = TRUE)), " "), as.numeric))
    pairs <- rbind(pairs, f)
    steps <- sub("^STEPS ", "", grep("^STEPS ", out, value = TRUE))
  }
  colnames(pairs) <- c("raw_el", "r_el", "raw_cpu", "r_cpu")
  med <- function(v) sprintf("%.3f ms", median(v))
  row <- function(what, raw, r) sprintf("| %s | %s | %s | %s | %.2f |", what, med(raw), med(r), med(r - raw),
                                        median(r / raw))
  lines <- c("# The R layer's fixed cost per call", "",
             sprintf("Written by `make bench` (bench/rcost.R) on %s UTC; %s.",
                     format(Sys.time(), "%Y-%m-%d %H:%M", tz = "UTC"), R.version.string), "",
             sprintf("- Diabetes (442 x 10, the whole path: %s steps): `lasso_path(x, y)` against `.Call(\"pathFit\", x, y, options)` with the same options made once.",
                     trimws(steps)),
             sprintf("- %d fresh processes, each %d pairs of batches of %d calls (raw, then lasso_path); medians over the %d pairs.",
                     procs, batches, calls, nrow(pairs)),
             sprintf("- Load average (1, 5, 15 min) at the start: %s; at the end: %s.",
                     paste(strsplit(load_start, " ")[[1]][1:3], collapse = ", "),
                     paste(strsplit(readLines("/proc/loadavg"), " ")[[1]][1:3], collapse = ", ")), "",
             "| time | raw entry point | lasso_path | R layer (difference) | lasso_path / raw |",
             "|---|---|---|---|---|",
             row("elapsed", pairs[, "raw_el"], pairs[, "r_el"]),
             row("CPU", pairs[, "raw_cpu"], pairs[, "r_cpu"]), "")
  writeLines(lines, file.path("bench", "RCOST.md"))
  cat(lines, sep = "\n")
}
