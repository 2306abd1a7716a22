# Timings, peak memory and agreement of tolvar against other lasso software
# (`make bench`, which writes bench/RESULTS.md). Every number is the median
# of up to 5 runs, each in a fresh process; a cell stops repeating once its
# runs have taken 30 s (BENCH_CAP) and shows how many it got. Peak memory is
# the process's peak resident size during the fit beyond what it held with
# the data loaded. Optional tools (lars, glmnet, scikit-learn) are used when
# installed.
source(file.path("bench", "common.R"))
suppressMessages(library(tolvar))
reps <- as.integer(Sys.getenv("BENCH_REPS", "5"))
cap <- as.numeric(Sys.getenv("BENCH_CAP", "30"))
load_start <- readLines("/proc/loadavg")
only <- Sys.getenv("BENCH_SHAPES")
run_shapes <- if (nzchar(only)) strsplit(only, ",")[[1]] else names(shapes)
rscript <- file.path(R.home("bin"), "Rscript")
# The first python3 that has scikit-learn (Debian's python3-sklearn lives in /usr/bin).
pythons <- unique(c(Sys.which("python3"), "/usr/bin/python3"))
pythons <- pythons[nzchar(pythons) & file.exists(pythons)]
with_sklearn <- Filter(function(py) system2(py, c("-c", shQuote("import sklearn")), stdout = FALSE,
                                            stderr = FALSE) == 0, pythons)
has_sklearn <- length(with_sklearn) > 0
python <- if (has_sklearn) with_sklearn[[1]] else ""
save_dir <- file.path(bench_dir, "fits")
dir.create(save_dir, showWarnings = FALSE, recursive = TRUE)

parse_result <- function(out) {
  line <- grep("^RESULT ", out, value = TRUE)
  if (!length(line)) return(NULL)
  f <- strsplit(sub("^RESULT ", "", line[length(line)]), " ")[[1]]
  list(time = suppressWarnings(as.numeric(f[1])), peak = suppressWarnings(as.numeric(f[2])),
       steps = suppressWarnings(as.integer(f[3])),
       note = paste(f[-(1:3)], collapse = " "))
}

# Median over fresh processes; `save` keeps the first run's breakpoints.
measure <- function(cmd, args, save = "") {
  runs <- list()
  spent <- 0
  for (r in seq_len(reps)) {
    env <- if (r == 1L && nzchar(save)) paste0("BENCH_SAVE=", save) else character()
    out <- suppressWarnings(system2(cmd, args, stdout = TRUE, stderr = FALSE, env = env))
    res <- parse_result(out)
    if (is.null(res) || is.na(res$time)) return(res)
    runs[[r]] <- res
    spent <- spent + res$time
    if (spent > cap) break
  }
  list(time = median(vapply(runs, `[[`, 0, "time")), peak = median(vapply(runs, `[[`, 0, "peak")),
       steps = runs[[1]]$steps, note = runs[[1]]$note, runs = length(runs))
}
r_tool <- function(tool, shape, threads = 1L, extra = character(), save = "")
  measure(rscript, c(file.path("bench", "one.R"), tool, shQuote(shape), threads, extra), save)

# Coefficients at the breakpoints both paths share (same penalty level up to
# 1e-9 of the first one): how many, and the largest difference relative to
# the largest coefficient there.
agreement_exact <- function(a, b) {
  if (is.null(a) || is.null(b)) return(NA_character_)
  scale <- max(a$penalty)
  ord <- order(a$penalty)
  pos <- findInterval(b$penalty, a$penalty[ord], all.inside = TRUE)
  cand <- cbind(ord[pos], ord[pmin(pos + 1L, length(ord))])
  near <- apply(abs(matrix(a$penalty[cand], ncol = 2) - b$penalty), 1, which.min)
  ia <- cand[cbind(seq_along(near), near)]
  ok <- abs(a$penalty[ia] - b$penalty) <= 1e-9 * scale
  if (!any(ok)) return("0 common")
  d <- max(abs(as.matrix(a$beta[, ia[ok], drop = FALSE]) - as.matrix(b$beta[, which(ok), drop = FALSE])))
  sprintf("%d common, %.1e", sum(ok), d / max(abs(as.matrix(b$beta[, which(ok), drop = FALSE])), 1e-300))
}

# tolvar's path at the grid's penalty levels (piecewise linear between
# breakpoints) against the grid's coefficients.
agreement_grid <- function(a, g) {
  if (is.null(a) || is.null(g)) return(NA_character_)
  pen <- a$penalty
  inside <- which(g$penalty <= max(pen) & g$penalty >= min(pen))
  if (!length(inside)) return("0 inside")
  B <- as.matrix(a$beta)
  worst <- 0
  big <- 0
  for (m in inside) {
    P <- g$penalty[m]
    k <- max(which(pen >= P))
    k2 <- min(k + 1L, length(pen))
    w <- if (k2 == k || pen[k] == pen[k2]) 0 else (pen[k] - P) / (pen[k] - pen[k2])
    b <- (1 - w) * B[, k] + w * B[, k2]
    gb <- as.vector(g$beta[, m])
    worst <- max(worst, abs(b - gb))
    big <- max(big, abs(gb))
  }
  sprintf("%d grid points, %.1e", length(inside), worst / max(big, 1e-300))
}

fmt_t <- function(r) if (is.null(r) || is.na(r$time)) "–" else
  sprintf("%.3g s%s", r$time, if (!is.null(r$runs) && r$runs < reps) sprintf(" (%d)", r$runs) else "")
fmt_m <- function(r) if (is.null(r) || is.na(r$peak)) "–" else sprintf("%.0f", r$peak)
fmt_ratio <- function(r, ref) if (is.null(r) || is.null(ref) || is.na(r$time) || is.na(ref$time)) "–" else
  sprintf("%.2f", r$time / ref$time)

path_rows <- list(); cv_rows <- list(); agree_rows <- list(); notes <- character()
for (shape in run_shapes) {
  write_data(shape)
  s <- shapes[[shape]]
  sparse <- s$kind == "sparse"
  cat("==", shape, "\n")
  fits <- list()
  save_of <- function(tool) file.path(save_dir, paste0(basename(shape_file(shape)), "-", tool, ".rds"))
  res <- list()
  res$t1 <- r_tool("tolvar", shape, 1L)
  res$t4 <- r_tool("tolvar", shape, 4L)
  res$raw <- r_tool("raw", shape, 1L, save = save_of("raw"))
  if (!sparse && !is.null(res$raw) && !is.na(res$raw$steps))
    res$blas <- r_tool("blas", shape, 1L, extra = res$raw$steps)
  if (!sparse && have("lars")) res$lars <- r_tool("lars", shape, 1L, save = save_of("lars"))
  if (have("glmnet")) res$glmnet <- r_tool("glmnet", shape, 1L, save = save_of("glmnet"))
  if (!sparse && has_sklearn) {
    d <- readBin(paste0(shape_file(shape), ".dim"), "integer", 2)
    npy <- file.path(save_dir, paste0(basename(shape_file(shape)), "-sklearn.npy"))
    res$sklearn <- measure(python, c(file.path("bench", "sklearn_path.py"), shape_file(shape),
                                     as.integer(8 * min(d[1] - 1, d[2])), npy))
  }
  for (nm in names(res)) if (!is.null(res[[nm]]) && nzchar(res[[nm]]$note))
    notes <- unique(c(notes, paste0(nm, ": ", res[[nm]]$note)))
  ref <- res$t1
  path_rows[[shape]] <- data.frame(
    shape = shape, steps = if (is.null(ref)) NA else ref$steps,
    `tolvar 1 thr` = fmt_t(res$t1), `tolvar 4 thr` = fmt_t(res$t4), `4 thr / 1 thr` = fmt_ratio(res$t4, res$t1),
    raw = fmt_t(res$raw), `tolvar / raw` = fmt_ratio(res$t1, res$raw),
    `BLAS Xᵀu per step` = fmt_t(res$blas), `tolvar / BLAS` = fmt_ratio(res$t1, res$blas),
    lars = fmt_t(res$lars), `tolvar / lars` = fmt_ratio(res$t1, res$lars),
    `lars steps` = if (is.null(res$lars)) "–" else as.character(res$lars$steps),
    sklearn = fmt_t(res$sklearn), `tolvar / sklearn` = fmt_ratio(res$t1, res$sklearn),
    `glmnet (grid)` = fmt_t(res$glmnet), `tolvar / glmnet` = fmt_ratio(res$t1, res$glmnet),
    `MB tolvar` = fmt_m(res$t1), `MB raw` = fmt_m(res$raw), `MB lars` = fmt_m(res$lars),
    `MB sklearn` = fmt_m(res$sklearn), `MB glmnet` = fmt_m(res$glmnet),
    check.names = FALSE)
  print(path_rows[[shape]], row.names = FALSE)

  load_fit <- function(tool) if (file.exists(save_of(tool))) readRDS(save_of(tool)) else NULL
  raw_fit <- load_fit("raw")
  sk <- NULL
  npy <- file.path(save_dir, paste0(basename(shape_file(shape)), "-sklearn.npy"))
  if (!sparse && has_sklearn && file.exists(npy)) {
    tmp <- tempfile(fileext = ".bin")
    system2(python, c("-c", shQuote(sprintf(
      "import numpy as np; a = np.load('%s'); np.array(a.shape, dtype=np.int32).tofile('%s.dim'); a.T.tofile('%s')",
      npy, tmp, tmp))))
    dd <- readBin(paste0(tmp, ".dim"), "integer", 2)
    a <- matrix(readBin(tmp, "double", dd[1] * dd[2]), dd[1], dd[2], byrow = FALSE)
    sk <- list(penalty = a[1, ], beta = a[-1, , drop = FALSE])
  }
  agree_rows[[shape]] <- data.frame(shape = shape, `lars (exact)` = agreement_exact(raw_fit, load_fit("lars")),
                                    `sklearn (exact)` = agreement_exact(raw_fit, sk),
                                    `glmnet (grid)` = agreement_grid(raw_fit, load_fit("glmnet")),
                                    check.names = FALSE)

  # Cross-validation on the 1000 x 1000 and sparse shapes takes minutes per
  # run: only when asked (BENCH_CV_ALL=1).
  if (shape %in% c("diabetes", "200 x 1e4") || nzchar(Sys.getenv("BENCH_CV_ALL"))) {
    cv <- list()
    cv$t1 <- r_tool("cv_tolvar", shape, 1L)
    cv$t4 <- r_tool("cv_tolvar", shape, 4L)
    cv$par <- r_tool("cv_parallel", shape, 4L)
    if (have("glmnet")) cv$glmnet <- r_tool("cv_glmnet", shape, 1L)
    if (!sparse && have("lars")) cv$lars <- r_tool("cv_lars", shape, 1L)
    for (nm in names(cv)) if (!is.null(cv[[nm]]) && nzchar(cv[[nm]]$note))
      notes <- unique(c(notes, paste0("cv ", nm, ": ", cv[[nm]]$note)))
    cv_rows[[shape]] <- data.frame(
      shape = shape, `tolvar 1 thr` = fmt_t(cv$t1), `tolvar 4 thr` = fmt_t(cv$t4),
      `4 thr / 1 thr` = fmt_ratio(cv$t4, cv$t1), `parallel = TRUE, 4 workers` = fmt_t(cv$par),
      `cv.glmnet` = fmt_t(cv$glmnet), `tolvar 4 thr / cv.glmnet` = fmt_ratio(cv$t4, cv$glmnet),
      `cv.lars` = fmt_t(cv$lars), `tolvar 1 thr / cv.lars` = fmt_ratio(cv$t1, cv$lars),
      `MB tolvar 1 thr` = fmt_m(cv$t1), `MB tolvar 4 thr` = fmt_m(cv$t4), `MB cv.glmnet` = fmt_m(cv$glmnet),
      check.names = FALSE)
    print(cv_rows[[shape]], row.names = FALSE)
  }
}

# The core's product kernel alone against BLAS dgemv (bench/products.cpp).
kernel <- character()
if (!nzchar(Sys.getenv("BENCH_NO_KERNEL"))) {
  exe <- file.path("build", "products")
  cxx <- strsplit(system2(file.path(R.home("bin"), "R"), c("CMD", "config", "CXX17"), stdout = TRUE), " ")[[1]]
  blas_libs <- system2(file.path(R.home("bin"), "R"), c("CMD", "config", "BLAS_LIBS"), stdout = TRUE)
  core <- file.path("src", "linalg", c("Design.cpp", "SparseColumns.cpp", "ThreadPool.cpp", "Matrix.cpp",
                                        "Vector.cpp", "Kernels.cpp", "KernelsBaseline.cpp", "KernelsAvx2.cpp",
                                        "KernelsAvx512.cpp"))
  ok <- system2(cxx[1], c(cxx[-1], "-O2", "-std=c++17", "-Isrc", file.path("bench", "products.cpp"), core,
                          strsplit(blas_libs, " ")[[1]], "-pthread", "-o", exe)) == 0
  if (ok) kernel <- system2(exe, stdout = TRUE)
}

md_table <- function(rows) {
  df <- do.call(rbind, rows)
  c(paste0("| ", paste(names(df), collapse = " | "), " |"),
    paste0("|", paste(rep("---", ncol(df)), collapse = "|"), "|"),
    apply(df, 1, function(r) paste0("| ", paste(r, collapse = " | "), " |")))
}
cpu <- sub(".*: ", "", grep("^model name", readLines("/proc/cpuinfo"), value = TRUE)[1])
blas <- tryCatch(sessionInfo()$BLAS, error = function(e) "?")
lines <- c(
  "# Benchmark results", "",
  sprintf("Written by `make bench` on %s UTC.", format(Sys.time(), "%Y-%m-%d %H:%M", tz = "UTC")), "",
  sprintf("- Machine: %s, %d cores; %s", cpu, parallel::detectCores(), R.version.string),
  sprintf("- BLAS: %s (R's own products; tolvar's core uses its own kernel and does not call BLAS)", blas),
  sprintf("- Threads: tolvar's `threads` = 1 or 4 as labelled; OMP/BLAS thread variables: %s",
          paste(sprintf("%s=%s", c("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS"),
                        Sys.getenv(c("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS"), "unset")), collapse = ", ")),
  sprintf("- Load average (1, 5, 15 min) at the start: %s; at the end: %s (the machine is shared: ratios within one run are what count)",
          paste(strsplit(load_start, " ")[[1]][1:3], collapse = ", "),
          paste(strsplit(readLines("/proc/loadavg"), " ")[[1]][1:3], collapse = ", ")),
  sprintf("- Medians of up to %d runs, each in a fresh process; `(k)` marks a cell that stopped after k runs once its runs took %g s.", reps, cap),
  "- Peak memory: the process's peak resident size during the fit beyond what it held with the data loaded (MB).",
  "- tolvar and lars fit the exact path with `normalize = FALSE` and the step bound 8·min(n − 1, p) (100 steps on the sparse design, see below); glmnet fits its default grid of 100 penalties with `standardize = FALSE` (a grid, not the path); scikit-learn's `lars_path(method = \"lasso\")` gets centred data (centred before timing) and the same bound.",
  "- Raw: `.Call(\"pathFit\")`, the entry point `lasso_path` calls. BLAS Xᵀu per step: the time of as many `crossprod(Xc, u)` (dgemv) as tolvar's path has steps.",
  "- The classic lars and scikit-learn do not take sparse input (lars densifies; 8 GB here), so the sparse row has tolvar and glmnet only.",
  if (length(notes)) paste0("- Notes: ", paste(notes, collapse = "; ")) else NULL,
  "", "## Paths", "", md_table(path_rows), "",
  "## Agreement at common breakpoints (tolvar's raw path as reference)", "",
  "Exact paths: breakpoints at the same penalty level (to 1e-9 of the first), largest coefficient difference relative to the largest coefficient. glmnet: tolvar's path interpolated at glmnet's penalties (n·λ), same measure; it is limited by glmnet's convergence threshold.", "",
  md_table(agree_rows), "")
if (length(kernel))
  lines <- c(lines, "## The per-step products alone (bench/products.cpp)", "",
             "Xᵀr and Xᵀu of the centred design in one pass (\"pair\") at 1, 2 and 4 threads, and Xᵀu alone, against one and two BLAS dgemv calls; time per product; max dif: largest difference to dgemv relative to 1 + |value|.", "",
             "```", kernel, "```", "")
if (length(cv_rows))
  lines <- c(lines, "## Cross-validation, K = 10 (same folds for every tool but cv.lars, which draws its own)", "",
             md_table(cv_rows), "")
writeLines(lines, file.path("bench", "RESULTS.md"))
cat("\nwritten bench/RESULTS.md\n")
