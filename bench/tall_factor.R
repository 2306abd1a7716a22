# Tall data at the speed of one pass: tolvar's lasso path of tall designs
# (reduced to their triangular factor in place) against scikit-learn's
# lars_path with a precomputed Gram matrix, against crossprod(x) + chol() in
# R (the floor of any Gram-based method), against the lars package; its
# cross-validation against cv.glmnet; row blocks from files read by four
# workers and from a SQLite table. Every timing is the median of fresh
# processes; ratios are within one run.
#
#   Rscript bench/tall_factor.R [--large] [--reps=3] [--blas=reference,openblas] [--threads=1,4]
#                               [--baseline=LIB] [--sections=fit,cv,blocks,sqlite] [--out=FILE]
#
# Sizes 1e4 x 100 and 1e5 x 100 always; with --large (or TOLVAR_BENCH_LARGE=1,
# as `make bench` sets it) also 1e6 x 100 and 1e5 x 1000, the ten files of
# 1e7 x 100 (8 GB on disk under build/) and the SQLite table of 1e6 x 50.
# --baseline=LIB adds the columns of a tolvar installed in LIB (for example
# the package before the triangular factor). BLAS: "reference" is R's
# configured BLAS when it is the reference one; "openblas" is Debian's
# OpenBLAS, chosen per process with R_LD_LIBRARY_PATH (LD_LIBRARY_PATH for
# python). Threads: tolvar's `threads` and the BLAS's threads of the peers
# (OPENBLAS_NUM_THREADS); 1 thread unless said.
# Peak memory: the process's peak resident memory during the fit beyond
# what it held with the data loaded (Linux /proc), in MB.

args <- commandArgs(trailingOnly = TRUE)
arg_value <- function(name, default) {
  hit <- grep(paste0("^--", name, "="), args, value = TRUE)
  if (length(hit)) sub(paste0("^--", name, "="), "", hit[1]) else default
}
large <- "--large" %in% args || identical(Sys.getenv("TOLVAR_BENCH_LARGE"), "1")
reps <- as.integer(arg_value("reps", Sys.getenv("TOLVAR_BENCH_REPS", "3")))
timeout <- as.numeric(arg_value("timeout", "1200"))
openblas_dir <- "/usr/lib/x86_64-linux-gnu/openblas-pthread"
blas_list <- strsplit(arg_value("blas", if (dir.exists(openblas_dir)) "reference,openblas" else "reference"), ",")[[1]]
thread_list <- as.integer(strsplit(arg_value("threads", "1,4"), ",")[[1]])
baseline <- arg_value("baseline", "")
sections <- strsplit(arg_value("sections", "fit,cv,blocks,sqlite"), ",")[[1]]
out_file <- arg_value("out", "")

bench_lib <- file.path("build", "bench-lib")
libs <- c(if (dir.exists(bench_lib)) normalizePath(bench_lib), .libPaths())
.libPaths(libs)
have <- function(pkg) requireNamespace(pkg, quietly = TRUE)
python <- if (file.exists("/usr/bin/python3")) "/usr/bin/python3" else Sys.which("python3")
have_sklearn <- nzchar(python) && identical(suppressWarnings(system2(python, c("-c", shQuote("import sklearn")),
                                                                     stdout = FALSE, stderr = FALSE)), 0L)
data_dir <- normalizePath(file.path("build", "bench-data"), mustWork = FALSE)
dir.create(data_dir, showWarnings = FALSE, recursive = TRUE)

fit_sizes <- list(c(1e4, 100), c(1e5, 100))
if (large) fit_sizes <- c(fit_sizes, list(c(1e6, 100), c(1e5, 1000)))
cv_sizes <- list(c(1e5, 100))
if (large) cv_sizes <- c(cv_sizes, list(c(1e6, 100)))

# Data of one shape, written once as raw doubles (R and python read them).
data_prefix <- function(n, p) file.path(data_dir, sprintf("tall-%.0fx%.0f", n, p))
write_data <- function(n, p) {
  f <- data_prefix(n, p)
  if (file.exists(paste0(f, ".y"))) return(f)
  set.seed(1)
  x <- matrix(rnorm(n * p), n, p)
  y <- drop(x[, 1:10] %*% seq(2, 0.2, length.out = 10)) + rnorm(n)
  writeBin(as.integer(c(n, p)), paste0(f, ".dim"))
  writeBin(as.vector(x), paste0(f, ".x"))
  writeBin(y, paste0(f, ".y"))
  f
}

# The child: one fit of one method, timed; prints "RESULT seconds extra_mb steps".
child_code <- '
args <- commandArgs(trailingOnly = TRUE)
method <- args[1]; prefix <- args[2]; threads <- as.integer(args[3]); save <- args[4]; baseline <- args[5]
status <- function(field) as.numeric(gsub("[^0-9]", "", grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE))) / 1024
lib <- if (grepl("^baseline", method)) baseline else NULL
if (method %in% c("tolvar", "tolvar_cv", "baseline", "baseline_cv", "blocks", "sqlite"))
  suppressMessages(library(tolvar, lib.loc = lib))
read_x <- function(prefix) {
  d <- readBin(paste0(prefix, ".dim"), "integer", 2)
  list(x = matrix(readBin(paste0(prefix, ".x"), "double", d[1] * d[2]), d[1], d[2]),
       y = readBin(paste0(prefix, ".y"), "double", d[1]))
}
folds_of <- function(n) { set.seed(2); sample(rep_len(1:10, n)) }
if (method %in% c("blocks", "sqlite", "read_files", "read_sqlite")) {
  setup <- readRDS(prefix)
  # The workers are started before the clock, as in a session that fits
  # large data (a plan is set once for many fits).
  if (method == "blocks") {
    future::plan(future::multisession, workers = setup$workers)
    invisible(future.apply::future_lapply(seq_len(setup$workers), function(i) i))
  }
} else {
  d <- read_x(prefix); x <- d$x; y <- d$y; rm(d)
  if (grepl("cv$", method)) folds <- folds_of(nrow(x))
}
# A first call of each method on tiny data, so that loading code (lazy
# loading, S4 dispatch tables) is not timed: a session fitting large data
# has done that long before.
set.seed(9); wx <- matrix(rnorm(200), 40); wy <- rnorm(40)
invisible(switch(method,
  tolvar = , baseline = , blocks = , sqlite = lasso_path(wx, wy, normalize = FALSE),
  tolvar_cv = , baseline_cv = cv_lasso_path(wx, wy, folds = rep_len(1:10, 40), normalize = FALSE),
  chol = chol(crossprod(wx)),
  lars = lars::lars(wx, wy, type = "lasso", use.Gram = TRUE, normalize = FALSE),
  glmnet_cv = glmnet::cv.glmnet(wx, wy, foldid = rep_len(1:10, 40), standardize = FALSE)))
# The measurement itself must not count: status() and system.time() are
# run (and so compiled by the JIT, whose allocations were 2.4 MB) before the
# high-water mark is reset, and the resident size is read after the reset.
invisible(status("VmHWM")); invisible(system.time(NULL))
invisible(gc())
try(cat("5", file = "/proc/self/clear_refs"), silent = TRUE)
before <- status("VmRSS")
res <- NULL; steps <- NA_integer_
fit_expr <- quote(switch(method,
  tolvar = , baseline = { res <- lasso_path(x, y, normalize = FALSE, threads = threads); steps <- res$steps },
  tolvar_cv = , baseline_cv = { res <- cv_lasso_path(x, y, folds = folds, normalize = FALSE, threads = threads) },
  chol = { res <- chol(crossprod(x)) },
  lars = { res <- lars::lars(x, y, type = "lasso", use.Gram = TRUE, normalize = FALSE, intercept = TRUE)
           steps <- nrow(res$beta) - 1L },
  glmnet_cv = { res <- glmnet::cv.glmnet(x, y, foldid = folds, standardize = FALSE) },
  blocks = { res <- lasso_path(row_blocks(files = setup$files), normalize = FALSE); steps <- res$steps },
  read_files = { for (f in setup$files) { res <- readRDS(f); rm(res) }; res <- NULL },
  read_sqlite = { con <- DBI::dbConnect(RSQLite::SQLite(), setup$db)
                  res <- DBI::dbGetQuery(con, "SELECT * FROM rows"); DBI::dbDisconnect(con); res <- NULL },
  sqlite = { con <- DBI::dbConnect(RSQLite::SQLite(), setup$db)
             res <- lasso_path(row_blocks(con, "SELECT * FROM rows", chunk_rows = setup$chunk, formula = y ~ .),
                               normalize = FALSE)
             DBI::dbDisconnect(con); steps <- res$steps }
))
fit_once <- function() eval(fit_expr, globalenv())
t <- system.time(fit_once())[["elapsed"]]
extra <- status("VmHWM") - before
# A fit shorter than a tenth of a second is timed again from its second call
# on, by a clock finer than the millisecond of system.time(): the median of up
# to 25 calls or half a second of them, what such a fit costs in a session.
if (t < 0.1) {
  times <- numeric(0)
  while (length(times) < 25L && sum(times) < 0.5) {
    t0 <- Sys.time()
    fit_once()
    times <- c(times, as.numeric(Sys.time() - t0, units = "secs"))
  }
  t <- stats::median(times)
}
if (nzchar(save) && save != "-") {
  if (inherits(res, "lasso_path")) saveRDS(list(beta = as.matrix(res$beta), norm = res$norm), save)
  if (inherits(res, "lars")) saveRDS(list(beta = t(res$beta), norm = rowSums(abs(res$beta))), save)
  if (inherits(res, "cv_lasso_path")) saveRDS(list(cv = res$cv), save)
}
cat(sprintf("RESULT %.6f %.1f %s\\n", t, extra, steps))
'
child_file <- tempfile("tall-factor-child-", fileext = ".R")
writeLines(child_code, child_file)
rscript <- file.path(R.home("bin"), "Rscript")

blas_env <- function(blas, threads) {
  base <- c(paste0("R_LIBS=", paste(libs, collapse = .Platform$path.sep)),
            sprintf("OPENBLAS_NUM_THREADS=%d", threads), sprintf("OMP_NUM_THREADS=%d", threads))
  if (blas == "openblas") c(base, paste0("R_LD_LIBRARY_PATH=", openblas_dir), paste0("LD_LIBRARY_PATH=", openblas_dir))
  else base
}

# One run of a method in a fresh process: list(seconds, mb, steps) or NA with a reason.
run_one <- function(method, prefix, blas, threads, save = "-", max_iter = 800L) {
  log <- tempfile(fileext = ".log")
  on.exit(unlink(log))
  env <- blas_env(blas, threads)
  tolvar_threads <- if (method %in% c("tolvar", "tolvar_cv", "baseline", "baseline_cv")) threads else 1L
  if (method == "sklearn") {
    status <- suppressWarnings(system2(python, c(file.path("bench", "sklearn_gram.py"), prefix, max_iter),
                                       stdout = log, stderr = log, env = env, timeout = timeout))
  } else {
    status <- suppressWarnings(system2(rscript, c("--vanilla", child_file, method, prefix, tolvar_threads, save,
                                                   if (nzchar(baseline)) baseline else "-"),
                                       stdout = log, stderr = log, env = env, timeout = timeout))
  }
  lines <- readLines(log)
  hit <- grep("^RESULT", lines, value = TRUE)
  if (!length(hit)) return(list(seconds = NA_real_, mb = NA_real_, steps = NA, why = paste(tail(lines, 2), collapse = " ")))
  v <- strsplit(hit[1], " ")[[1]]
  list(seconds = as.numeric(v[2]), mb = as.numeric(v[3]), steps = suppressWarnings(as.integer(v[4])))
}

median_of <- function(method, prefix, blas, threads, first_save = "-") {
  runs <- lapply(seq_len(reps), function(r) run_one(method, prefix, blas, threads, if (r == 1L) first_save else "-"))
  s <- vapply(runs, `[[`, numeric(1), "seconds")
  list(seconds = stats::median(s), mb = stats::median(vapply(runs, `[[`, numeric(1), "mb")),
       steps = runs[[1]]$steps, why = runs[[1]]$why)
}

fmt_t <- function(s) if (is.na(s)) "–" else if (s < 0.1) sprintf("%.4f s", s) else sprintf("%.3g s", s)
fmt_r <- function(a, b) if (is.na(a) || is.na(b)) "–" else sprintf("%.2f", a / b)
fmt_mb <- function(m) if (is.na(m)) "–" else sprintf("%.0f", m)
lines <- character(0)
emit <- function(...) {
  l <- paste0(...)
  cat(l, "\n", sep = "")
  lines <<- c(lines, l)
}

blas_name <- function(blas) if (blas == "openblas") "OpenBLAS" else "reference BLAS"
emit("# Tall designs: the triangular factor\n")
emit(sprintf("R %s, %d cores, load average at the start %s; medians of %d fresh processes.",
             as.character(getRversion()), parallel::detectCores(),
             paste(utils::head(scan("/proc/loadavg", what = "", quiet = TRUE), 3), collapse = ", "), reps))
emit("Command: `Rscript bench/tall_factor.R ", paste(args, collapse = " "), "`\n")

# Largest |tolvar − other| at the other's breakpoints, relative to the largest coefficient.
agreement <- function(a_file, b_file) {
  if (!file.exists(a_file) || !file.exists(b_file)) return(NA_real_)
  a <- readRDS(a_file); b <- readRDS(b_file)
  # tolvar's path read at b's L1 norms by linear interpolation in the norm
  A <- a$beta
  s <- pmin(b$norm, max(a$norm))
  B <- vapply(s, function(v) {
    k <- findInterval(v, a$norm, rightmost.closed = TRUE)
    k <- max(1L, min(k, length(a$norm) - 1L))
    w <- if (a$norm[k + 1L] > a$norm[k]) (v - a$norm[k]) / (a$norm[k + 1L] - a$norm[k]) else 0
    A[, k] + w * (A[, k + 1L] - A[, k])
  }, numeric(nrow(A)))
  max(abs(B - b$beta)) / max(abs(b$beta))
}

if ("fit" %in% sections) {
  for (blas in blas_list) for (threads in thread_list) {
    emit(sprintf("\n## In memory, %s, %d thread%s\n", blas_name(blas), threads, if (threads > 1) "s" else ""))
    emit("| shape | tolvar | MB | % of x | chol(crossprod) | tolvar / chol | sklearn Gram | tolvar / sklearn | lars | tolvar / lars | agreement with lars |",
         if (nzchar(baseline)) " before | before / tolvar | MB before |" else "")
    emit("|---|---|---|---|---|---|---|---|---|---|---|", if (nzchar(baseline)) "---|---|---|" else "")
    for (sz in fit_sizes) {
      n <- sz[1]; p <- sz[2]
      prefix <- write_data(n, p)
      saves <- c(tolvar = tempfile(fileext = ".rds"), lars = tempfile(fileext = ".rds"))
      tv <- median_of("tolvar", prefix, blas, threads, saves[["tolvar"]])
      ch <- median_of("chol", prefix, blas, threads)
      sk <- if (have_sklearn) median_of("sklearn", prefix, blas, threads) else list(seconds = NA_real_)
      # lars is slow on the largest shapes and does not thread: once, at 1 thread
      lr <- if (have("lars") && threads == 1L && n * p <= 1e7) median_of("lars", prefix, blas, 1L, saves[["lars"]])
            else list(seconds = NA_real_)
      bl <- if (nzchar(baseline)) median_of("baseline", prefix, blas, threads) else NULL
      x_mb <- 8 * n * p / 2^20
      emit(sprintf("| %.0e x %.0f | %s | %s | %.1f %% | %s | %s | %s | %s | %s | %s | %s |", n, p, fmt_t(tv$seconds),
                   fmt_mb(tv$mb), 100 * tv$mb / x_mb, fmt_t(ch$seconds), fmt_r(tv$seconds, ch$seconds),
                   fmt_t(sk$seconds), fmt_r(tv$seconds, sk$seconds), fmt_t(lr$seconds), fmt_r(tv$seconds, lr$seconds),
                   if (is.na(lr$seconds)) "–" else sprintf("%.1e", agreement(saves[["tolvar"]], saves[["lars"]]))),
           if (!is.null(bl)) sprintf(" %s | %s | %s |", fmt_t(bl$seconds), fmt_r(bl$seconds, tv$seconds), fmt_mb(bl$mb)) else "")
      unlink(saves)
    }
  }
}

if ("cv" %in% sections) {
  for (blas in blas_list) {
    threads <- 1L
    emit(sprintf("\n## Cross-validation, K = 10 (the same folds), %s, 1 thread\n", blas_name(blas)))
    emit("| shape | tolvar cv | one fit | cv / fit | cv.glmnet | tolvar / cv.glmnet |",
         if (nzchar(baseline)) " before | before / tolvar |" else "")
    emit("|---|---|---|---|---|---|", if (nzchar(baseline)) "---|---|" else "")
    for (sz in cv_sizes) {
      n <- sz[1]; p <- sz[2]
      prefix <- write_data(n, p)
      cv <- median_of("tolvar_cv", prefix, blas, threads)
      fit <- median_of("tolvar", prefix, blas, threads)
      gl <- if (have("glmnet")) median_of("glmnet_cv", prefix, blas, threads) else list(seconds = NA_real_)
      bl <- if (nzchar(baseline)) median_of("baseline_cv", prefix, blas, threads) else NULL
      emit(sprintf("| %.0e x %.0f | %s | %s | %s | %s | %s |", n, p, fmt_t(cv$seconds), fmt_t(fit$seconds),
                   fmt_r(cv$seconds, fit$seconds), fmt_t(gl$seconds), fmt_r(cv$seconds, gl$seconds)),
           if (!is.null(bl)) sprintf(" %s | %s |", fmt_t(bl$seconds), fmt_r(bl$seconds, cv$seconds)) else "")
    }
  }
}

blas <- blas_list[length(blas_list)]
if ("blocks" %in% sections && large && have("future.apply")) {
  # Ten files of 1e6 x 100 rows (uncompressed .rds), reduced by four workers.
  files <- file.path(data_dir, sprintf("block-%02d.rds", 1:10))
  if (!all(file.exists(files))) {
    for (k in seq_along(files)) {
      set.seed(100 + k)
      x <- matrix(rnorm(1e6 * 100), 1e6, 100)
      y <- drop(x[, 1:10] %*% seq(2, 0.2, length.out = 10)) + rnorm(1e6)
      saveRDS(list(x = x, y = y), files[k], compress = FALSE)
      rm(x, y); invisible(gc())
    }
  }
  setup <- file.path(data_dir, "blocks-setup.rds")
  saveRDS(list(files = files, workers = 4L), setup)
  emit(sprintf("\n## Row blocks: 1e7 x 100 in ten .rds files, plan(multisession, workers = 4), %s\n", blas_name(blas)))
  bk <- median_of("blocks", setup, blas, 1L)
  one <- median_of("tolvar", write_data(1e6, 100), blas, 1L)
  rd <- median_of("read_files", setup, blas, 1L)
  emit("| blocks (4 workers) | 10 x one fit of 1e6 x 100 in memory | blocks / (10 x fit) | readRDS of the ten files, one process | blocks / read | peak MB of the main process | data MB |")
  emit("|---|---|---|---|---|---|---|")
  emit(sprintf("| %s | %s | %s | %s | %s | %s | %.0f |", fmt_t(bk$seconds), fmt_t(10 * one$seconds),
               fmt_r(bk$seconds, 10 * one$seconds), fmt_t(rd$seconds), fmt_r(bk$seconds, rd$seconds),
               fmt_mb(bk$mb), 8 * 1e7 * 100 / 2^20))
}

if ("sqlite" %in% sections && large && have("RSQLite")) {
  n <- 1e6; p <- 50
  prefix <- write_data(n, p)
  db <- file.path(data_dir, "tall-1e6x50.sqlite")
  if (!file.exists(db)) {
    d <- readBin(paste0(prefix, ".dim"), "integer", 2)
    x <- matrix(readBin(paste0(prefix, ".x"), "double", n * p), n, p)
    frame <- data.frame(y = readBin(paste0(prefix, ".y"), "double", n), x)
    con <- DBI::dbConnect(RSQLite::SQLite(), db)
    DBI::dbWriteTable(con, "rows", frame)
    DBI::dbDisconnect(con)
    rm(x, frame); invisible(gc())
  }
  setup <- file.path(data_dir, "sqlite-setup.rds")
  saveRDS(list(db = db, chunk = 100000L), setup)
  saves <- c(sql = tempfile(fileext = ".rds"), mem = tempfile(fileext = ".rds"))
  sq <- median_of("sqlite", setup, blas, 1L, saves[["sql"]])
  mem <- median_of("tolvar", prefix, blas, 1L, saves[["mem"]])
  rd <- median_of("read_sqlite", setup, blas, 1L)
  a <- readRDS(saves[["sql"]]); b <- readRDS(saves[["mem"]])
  gap <- if (identical(dim(a$beta), dim(b$beta))) max(abs(a$beta - b$beta)) / max(abs(b$beta)) else NA_real_
  emit(sprintf("\n## Row blocks: a SQLite table of 1e6 x 50, chunks of 1e5 rows, %s\n", blas_name(blas)))
  emit("| SQLite | in memory | SQLite / memory | dbGetQuery of the table | SQLite / read | largest coefficient difference (relative) | peak MB (SQLite) |")
  emit("|---|---|---|---|---|---|---|")
  emit(sprintf("| %s | %s | %s | %s | %s | %.1e | %s |", fmt_t(sq$seconds), fmt_t(mem$seconds), fmt_r(sq$seconds, mem$seconds),
               fmt_t(rd$seconds), fmt_r(sq$seconds, rd$seconds), gap, fmt_mb(sq$mb)))
  unlink(saves)
}

unlink(child_file)
if (nzchar(out_file)) writeLines(lines, out_file)
