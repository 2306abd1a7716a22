# Tall designs n x p: tolvar's lasso path against the `lars` package on its
# Gram matrix (the same exact path) and glmnet (coordinate descent on a grid
# of 100 penalties), each fit in a fresh R process.
#
#   Rscript bench/tall.R [--large] [--reps=5] [--timeout=900] [--sizes=1e5x100,...]
#                        [--methods=tolvar,tolvar.Call,lars,glmnet]
#
# Sizes 10^4 x 100 and 10^5 x 100 always; with --large (or the environment
# variable TOLVAR_BENCH_LARGE=1; `make bench` sets it) also 10^6 x 100 and
# 10^5 x 1000, whose designs are 800 MB each and whose runs take minutes.
# Per size and method: median elapsed seconds of the fit over the fresh
# processes, median peak resident memory during the fit above the resident
# memory just before it (R, the package and the data loaded), steps of
# the path, and the largest absolute difference between tolvar's and lars's
# coefficients at lars's breakpoints (tolvar's path read at lars's L1 norms).
# "tolvar.Call" is the compiled path alone (the `lars` entry point on the raw
# data), to tell the R function's own work from the path's.
# A fit that fails or outlasts the timeout shows as NA, its reason below.

args <- commandArgs(trailingOnly = TRUE)
arg_value <- function(name, default) {
  hit <- grep(paste0("^--", name, "="), args, value = TRUE)
  if (length(hit)) sub(paste0("^--", name, "="), "", hit[1]) else default
}
large <- "--large" %in% args || identical(Sys.getenv("TOLVAR_BENCH_LARGE"), "1")
reps <- as.integer(arg_value("reps", Sys.getenv("TOLVAR_BENCH_REPS", "5")))
timeout <- as.numeric(arg_value("timeout", Sys.getenv("TOLVAR_BENCH_TIMEOUT", "900")))

bench_lib <- file.path("build", "bench-lib")
libs <- c(if (dir.exists(bench_lib)) normalizePath(bench_lib), .libPaths())
.libPaths(libs)
have <- function(pkg) requireNamespace(pkg, quietly = TRUE)
methods <- c("tolvar", "tolvar.Call", if (have("lars")) "lars", if (have("glmnet")) "glmnet")
# --methods=tolvar.Call,lars runs just those.
picked <- arg_value("methods", "")
if (nzchar(picked)) methods <- intersect(strsplit(picked, ",")[[1]], c(methods, "empty"))

sizes <- list(c(1e4, 100), c(1e5, 100))
if (large) sizes <- c(sizes, list(c(1e6, 100), c(1e5, 1000)))
# --sizes=1e5x100,1e5x1000 runs just those designs.
chosen <- arg_value("sizes", "")
if (nzchar(chosen))
  sizes <- lapply(strsplit(strsplit(chosen, ",")[[1]], "x"), as.numeric)

# The child: loads the package and the data, runs one fit, reports seconds,
# steps and the fit's peak resident memory (VmHWM after a reset, minus VmRSS
# before), and saves the breakpoints when asked to.
child_code <- '
args <- commandArgs(trailingOnly = TRUE)
method <- args[1]; data_file <- args[2]; out_file <- args[3]; keep_path <- args[4] == "1"
pkg <- if (method == "tolvar.Call") "tolvar" else method
suppressMessages(requireNamespace(pkg, quietly = TRUE))
d <- readRDS(data_file)
x <- d$x; y <- d$y; rm(d)
invisible(gc())
status_mb <- function(field) {
  s <- tryCatch(readLines("/proc/self/status"), error = function(e) character(0))
  v <- grep(paste0("^", field, ":"), s, value = TRUE)
  if (length(v)) as.numeric(gsub("[^0-9]", "", v)) / 1024 else NA_real_
}
# The peak of the fit alone: writing 5 to clear_refs resets the process
# high-water mark (Linux), and the resident size is read after it. The
# measurement itself must not count: the reader and system.time() run (and
# so are compiled by the JIT, whose allocations were 2.4 MB) before the reset.
invisible(status_mb("VmHWM")); invisible(system.time(NULL))
invisible(gc())
reset <- tryCatch({ cat("5", file = "/proc/self/clear_refs"); TRUE }, error = function(e) FALSE)
before <- status_mb("VmRSS")
res <- list(seconds = NA_real_, steps = NA_integer_, path = NULL)
if (method == "tolvar") {
  t <- system.time(fit <- tolvar::lasso_path(x, y, normalize = FALSE))[["elapsed"]]
  res$seconds <- t
  res$steps <- fit$steps
  if (keep_path) res$path <- fit
} else if (method == "tolvar.Call") {
  # The compiled path alone, without the R function around it.
  t <- system.time(fit <- .Call("lars", x, y, nrow(x), ncol(x), 3L * min(dim(x)), 2^-52, FALSE,
                                PACKAGE = "tolvar"))[["elapsed"]]
  res$seconds <- t
  res$steps <- fit$step
} else if (method == "lars") {
  t <- system.time(fit <- lars::lars(x, y, type = "lasso", use.Gram = TRUE, normalize = FALSE,
                                     intercept = TRUE))[["elapsed"]]
  res$seconds <- t
  res$steps <- nrow(fit$beta) - 1L
  if (keep_path) res$path <- list(beta = fit$beta, norm = rowSums(abs(fit$beta)))
} else if (method == "empty") {
  # nothing: the floor of the measurement, 0 MB
  res$seconds <- system.time(NULL)[["elapsed"]]
} else if (method == "glmnet") {
  t <- system.time(fit <- glmnet::glmnet(x, y, standardize = FALSE))[["elapsed"]]
  res$seconds <- t
  res$steps <- length(fit$lambda)
}
res$extra_mb <- if (reset) status_mb("VmHWM") - before else NA_real_
saveRDS(res, out_file)
'
child_file <- tempfile("tall-child-", fileext = ".R")
writeLines(child_code, child_file)
rscript <- file.path(R.home("bin"), "Rscript")
lib_env <- paste0("R_LIBS=", paste(libs, collapse = .Platform$path.sep))

run_child <- function(method, data_file, keep_path = FALSE) {
  out <- tempfile(fileext = ".rds")
  log <- tempfile(fileext = ".log")
  on.exit(unlink(c(out, log)))
  status <- suppressWarnings(system2(rscript, c("--vanilla", child_file, method, data_file, out,
                                                 if (keep_path) "1" else "0"),
                                     stdout = log, stderr = log, env = lib_env, timeout = timeout))
  if (!identical(as.integer(status), 0L) || !file.exists(out)) {
    why <- if (identical(as.integer(status), 124L)) sprintf("timeout after %g s", timeout)
           else {
             lines <- readLines(log)
             at <- grep("^Error", lines)
             paste(if (length(at)) lines[at[1]:min(at[1] + 1L, length(lines))] else tail(lines, 2),
                   collapse = " ")
           }
    return(list(seconds = NA_real_, steps = NA_integer_, extra_mb = NA_real_, error = why))
  }
  readRDS(out)
}

# Largest |tolvar − lars| over the coefficients at lars's breakpoints.
agreement <- function(tv, lr) {
  if (is.null(tv) || is.null(lr)) return(NA_real_)
  s <- pmin(lr$norm, tv$norm[tv$steps + 1L])
  B <- coef(tv, s = s, mode = "norm")[-1L, , drop = FALSE]
  max(abs(B - t(lr$beta)))
}

rows <- list()
notes <- character(0)
suppressMessages(library(tolvar))
for (sz in sizes) {
  n <- sz[1]; p <- sz[2]
  label <- sprintf("%.0f x %.0f", n, p)
  set.seed(1)
  x <- matrix(rnorm(n * p), n, p)
  y <- drop(x[, 1:10] %*% seq(2, 0.2, length.out = 10)) + rnorm(n)
  data_file <- tempfile("tall-data-", fileext = ".rds")
  saveRDS(list(x = x, y = y), data_file, compress = FALSE)
  x_mb <- 8 * n * p / 2^20
  rm(x, y); invisible(gc())

  results <- setNames(vector("list", length(methods)), methods)
  paths <- list()
  for (r in seq_len(reps)) {
    for (m in methods) {
      res <- run_child(m, data_file, keep_path = r == 1L && m %in% c("tolvar", "lars"))
      if (!is.null(res$error)) notes <- c(notes, sprintf("%s %s run %d: %s", label, m, r, res$error))
      if (!is.null(res$path)) paths[[m]] <- res$path
      results[[m]] <- rbind(results[[m]], data.frame(seconds = res$seconds, steps = res$steps,
                                                     extra_mb = res$extra_mb))
    }
  }
  unlink(data_file)
  diff_lars <- agreement(paths$tolvar, paths$lars)
  for (m in methods) {
    t <- results[[m]]
    row <- data.frame(design = label, method = m,
                      seconds = median(t$seconds),
                      extra_mb = round(median(t$extra_mb)),
                      x_mb = round(x_mb),
                      steps = as.integer(median(t$steps)),
                      max_diff_lars = if (m == "tolvar") diff_lars else NA_real_)
    rows[[length(rows) + 1L]] <- row
    print(row, row.names = FALSE)
  }
}
unlink(child_file)

table <- do.call(rbind, rows)
cat(sprintf(paste0("\nTall designs, median of %d fresh processes (R %s, %d cores). extra_mb: peak",
                   " resident memory of the fit above the process's just before it.\n"),
            reps, as.character(getRversion()), parallel::detectCores()))
print(table, row.names = FALSE, digits = 3)
if (length(notes)) cat("\nFailures:\n", paste0("  ", unique(notes), "\n"), sep = "")
