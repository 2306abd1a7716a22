# The sparse 1e4 x 1e5 design of issue 19 down to glmnet's smallest penalty:
# tolvar (the active set factored through its Gram matrix) against glmnet's
# default path and against tolvar before that factor (a build of an earlier
# commit, when installed in build/bench-lib-main). Medians of fresh
# processes; peak resident memory beyond the loaded data; agreement of the
# two factors' paths at every breakpoint and of tolvar with glmnet at
# glmnet's penalties. Writes bench/sparse-gram-results.md.
#
#   Rscript bench/sparse_gram.R [runs = 3]      (also run by `make bench`)
suppressMessages(library(Matrix))
args <- commandArgs(trailingOnly = TRUE)
runs <- if (length(args) >= 1) as.integer(args[[1]]) else 3L
lib <- normalizePath(".Rlib", mustWork = TRUE)
# glmnet from build/bench-lib, where `make bench` installs it
bench_lib <- file.path("build", "bench-lib")
if (dir.exists(bench_lib)) .libPaths(c(normalizePath(bench_lib), .libPaths()))
peer_libs <- if (dir.exists(bench_lib)) paste0(":", normalizePath(bench_lib)) else ""
old_lib <- file.path("build", "bench-lib-main")
has_old <- file.exists(file.path(old_lib, "tolvar"))
data_file <- file.path("build", "bench-data", "sparse_gram.rds")
dir.create(dirname(data_file), showWarnings = FALSE, recursive = TRUE)
if (!file.exists(data_file)) {
  set.seed(1)
  x <- Matrix::rsparsematrix(1e4, 1e5, density = 0.001, rand.x = rnorm)
  b <- rnorm(40)
  y <- as.vector(x[, 1:40] %*% b) + 0.1 * rnorm(1e4)
  saveRDS(list(x = x, y = y), data_file)
}
d <- readRDS(data_file)
n <- nrow(d$x)
g <- glmnet::glmnet(d$x, d$y, standardize = FALSE)
# glmnet's λ is the largest |correlation| over n; tolvar's is the correlation
lambda_stop <- n * min(g$lambda)

one <- function(tool, lib_path, threads = 1L, steps = 0L) {
  out <- system2("Rscript", c("bench/sparse_gram_one.R", tool, data_file, format(lambda_stop, digits = 17), threads, steps),
                 stdout = TRUE, env = paste0("R_LIBS=", lib_path, peer_libs))
  r <- strsplit(grep("^RESULT", out, value = TRUE), " ")[[1]]
  c(seconds = as.numeric(r[2]), mb = as.numeric(r[3]), steps = as.numeric(r[4]))
}
tools <- list(glmnet = list("glmnet", lib), tolvar = list("tolvar", lib), `tolvar, 4 threads` = list("tolvar", lib, 4L),
              raw = list("raw", lib))
if (has_old) tools$`tolvar, thin QR (before)` <- list("tolvar", old_lib)
# another build to compare with: SPARSE_GRAM_BEFORE=<library> SPARSE_GRAM_BEFORE_LABEL=<row name>
before_lib <- Sys.getenv("SPARSE_GRAM_BEFORE")
if (nzchar(before_lib) && file.exists(file.path(before_lib, "tolvar")))
  tools[[Sys.getenv("SPARSE_GRAM_BEFORE_LABEL", "tolvar, before")]] <- list("tolvar", normalizePath(before_lib))
res <- list()
for (r in seq_len(runs)) {  # the tools in turn, so that the machine's load falls on each alike
  for (name in names(tools)) res[[name]] <- rbind(res[[name]], do.call(one, tools[[name]]))
  # the floor: one sparse product Xᵀu (Matrix's crossprod) per breakpoint of tolvar's path
  res$`floor: Xᵀu per step` <- rbind(res$`floor: Xᵀu per step`, one("floor", lib, 1L, res$tolvar[1, "steps"]))
}
med <- lapply(res, function(m) apply(m, 2, stats::median))

# Agreement: this build's path against glmnet at glmnet's penalties, and
# against the thin QR's path (the dense design) at every breakpoint.
suppressMessages(library(tolvar, lib.loc = lib))
fit <- lasso_path(d$x, d$y, normalize = FALSE, lambda_stop = lambda_stop, max_steps = 100000L)
B <- as.matrix(coef(fit, s = n * g$lambda, mode = "lambda"))[-1, , drop = FALSE]
G <- as.matrix(g$beta)
glmnet_gap <- max(abs(B - G)) / max(abs(G))
cat("glmnet gap", glmnet_gap, "\n")
# the dense design of the same data on the thin QR, restricted to the
# columns the path touches (the others stay at zero on both routes)
used <- sort(unique(fit$beta@i + 1L))
xd <- as.matrix(d$x[, used])
dense <- lasso_path(xd, d$y, normalize = FALSE, lambda_stop = lambda_stop, max_steps = 100000L)
sp <- lasso_path(d$x[, used], d$y, normalize = FALSE, lambda_stop = lambda_stop, max_steps = 100000L)
same <- sp$steps == dense$steps && identical(sp$added, dense$added) && identical(sp$dropped, dense$dropped)
A1 <- as.matrix(sp$beta); A2 <- as.matrix(dense$beta)
route_gap <- if (same) max(apply(abs(A1 - A2), 2, max) / pmax(apply(abs(A2), 2, max), .Machine$double.xmin)) else NA
lambda_gap <- if (same) max(abs(sp$lambda - dense$lambda) / dense$lambda) else NA

f <- function(s) sprintf("%.2f s", s)
lines <- c(
  "# Sparse design, long path: the Gram route",
  "",
  sprintf("Written by `Rscript bench/sparse_gram.R %d` on %s UTC.", runs, format(Sys.time(), "%Y-%m-%d %H:%M", tz = "UTC")),
  "",
  sprintf("- Machine: %s; %d cores; load average at the start %s (shared: ratios within the run are what count).",
          R.version.string, parallel::detectCores(), paste(readLines("/proc/loadavg"), collapse = " ")),
  sprintf("- Design: `Matrix::rsparsematrix(1e4, 1e5, density = 0.001, rand.x = rnorm)` (seed 1, %d nonzeros), y from its first 40 columns plus noise 0.1.",
          length(d$x@x)),
  sprintf("- glmnet %s: `glmnet(x, y, standardize = FALSE)`, its default path of %d penalties; tolvar: `lasso_path(x, y, normalize = FALSE, lambda_stop = n * min(glmnet's lambda))`, every breakpoint down to it; raw: the entry point `pathFit` with the same stop.",
          as.character(utils::packageVersion("glmnet")), length(g$lambda)),
  sprintf("- Medians of %d runs, each in a fresh process (the tools in turn); one thread unless labelled; peak resident memory of the fit beyond the loaded data (MB).", runs),
  "- floor: as many sparse products Xᵀu (`Matrix::crossprod(x, u)`) as tolvar's path has breakpoints, the cost of one pass over the design per step.",
  if (has_old) "- \"thin QR (before)\": tolvar built from commit f013696 (main before the Gram route) into build/bench-lib-main." else NULL,
  "",
  "| fit | steps | time | / glmnet | MB |",
  "|---|---|---|---|---|")
for (name in names(med))
  lines <- c(lines, sprintf("| %s | %d | %s | %.2f | %.0f |", name, as.integer(med[[name]]["steps"]), f(med[[name]]["seconds"]),
                            med[[name]]["seconds"] / med$glmnet["seconds"], med[[name]]["mb"]))
lines <- c(lines, "",
  "Every run (seconds):", "",
  paste0("- ", names(res), ": ", vapply(res, function(m) paste(sprintf("%.2f", m[, "seconds"]), collapse = ", "), ""), collapse = NULL),
  "",
  "## Agreement",
  "",
  sprintf("- tolvar at glmnet's %d penalties against glmnet's coefficients: largest difference %.1e of the largest coefficient (glmnet's convergence threshold).",
          length(g$lambda), glmnet_gap),
  sprintf("- The sparse design's path (Gram route) against the same columns as a dense matrix (thin QR), restricted to the %d columns the path uses: %s; largest coefficient difference %.1e of each breakpoint's largest coefficient, largest penalty difference %.1e relative.",
          length(used), if (same) sprintf("the same %d breakpoints and variables", sp$steps) else "the breakpoints differ", route_gap, lambda_gap))
# The families' section is written by hand from bench/sparse_gram_families.R: kept.
out_file <- "bench/sparse-gram-results.md"
if (file.exists(out_file)) {
  old <- readLines(out_file)
  keep <- grep("^## Families", old)
  if (length(keep)) lines <- c(lines, "", old[keep[1]:length(old)])
}
writeLines(lines, out_file)
cat(lines, sep = "\n")
