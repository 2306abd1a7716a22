# The per-step kernels on this machine (`make bench`, which writes
# bench/KERNELS.md): long paths against the floor of one BLAS dgemv per step
# and against scikit-learn, on the reference BLAS and on OpenBLAS, at 1 and 4
# threads; then each kernel alone on every instruction-set route of the core
# and on both BLAS, and the route the core uses here.
#
# Every number is the median of up to 5 runs (BENCH_REPS), each in a fresh
# process; a cell stops repeating once its runs have taken 30 s (BENCH_CAP).
# BLAS are switched per process: R through R_LD_LIBRARY_PATH, Python and the
# kernel program through LD_LIBRARY_PATH (tools/blas-dir.sh makes the folders).
source(file.path("bench", "common.R"))
reps <- as.integer(Sys.getenv("BENCH_REPS", "5"))
cap <- as.numeric(Sys.getenv("BENCH_CAP", "30"))
load_start <- readLines("/proc/loadavg")
rscript <- file.path(R.home("bin"), "Rscript")
path_shapes <- c("200 x 1e4", "1000 x 1000")
blas_names <- c("reference", "openblas")
blas_dirs <- vapply(blas_names, function(b)
  tryCatch(system2("tools/blas-dir.sh", c(b, file.path("build", "blas")), stdout = TRUE, stderr = FALSE),
           warning = function(w) "", error = function(e) ""), "")
blas_names <- blas_names[nzchar(blas_dirs)]
pythons <- unique(c(Sys.which("python3"), "/usr/bin/python3"))
pythons <- pythons[nzchar(pythons) & file.exists(pythons)]
with_sklearn <- Filter(function(py) system2(py, c("-c", shQuote("import sklearn")), stdout = FALSE,
                                            stderr = FALSE) == 0, pythons)
python <- if (length(with_sklearn)) with_sklearn[[1]] else ""

# BLAS threads of the floor and of scikit-learn; tolvar's own threads are its argument.
thread_env <- function(threads) paste0(c("OPENBLAS_NUM_THREADS=", "OMP_NUM_THREADS="), threads)
r_env <- function(blas, threads, kernels = "")
  c(paste0("R_LD_LIBRARY_PATH=", blas_dirs[[blas]], ":", Sys.getenv("R_LD_LIBRARY_PATH")), thread_env(threads),
    if (nzchar(kernels)) paste0("TOLVAR_KERNELS=", kernels))

parse_time <- function(out) {
  line <- grep("^RESULT ", out, value = TRUE)
  if (!length(line)) return(NULL)
  f <- strsplit(sub("^RESULT ", "", line[length(line)]), " ")[[1]]
  list(time = suppressWarnings(as.numeric(f[1])), steps = suppressWarnings(as.integer(f[3])))
}
# The cells of a row are measured in rounds, each round running every cell
# once, so that all of them see the same spells of load on a shared machine;
# a cell drops out of the later rounds once its runs have taken `cap`
# seconds. `cells`: named functions returning the command (list of cmd,
# args, env), or NULL while it cannot run (the floor needs the path's steps).
measure_cells <- function(cells) {
  times <- lapply(cells, function(f) numeric())
  steps <- list()
  for (round in seq_len(reps)) {
    for (nm in names(cells)) {
      if (sum(times[[nm]]) > cap || length(times[[nm]]) < round - 1L) next
      run <- cells[[nm]](steps)
      if (is.null(run)) next
      res <- parse_time(suppressWarnings(system2(run$cmd, run$args, stdout = TRUE, stderr = FALSE, env = run$env)))
      if (is.null(res) || is.na(res$time)) next
      times[[nm]] <- c(times[[nm]], res$time)
      steps[[nm]] <- res$steps
    }
  }
  lapply(setNames(names(cells), names(cells)), function(nm)
    if (length(times[[nm]])) list(time = median(times[[nm]]), steps = steps[[nm]], runs = length(times[[nm]])))
}
one <- function(tool, shape, threads, env, extra = character())
  list(cmd = rscript, args = c(file.path("bench", "one.R"), tool, shQuote(shape), threads, extra), env = env)

fmt_t <- function(r) if (is.null(r)) "–" else
  sprintf("%.3g s%s", r$time, if (r$runs < reps) sprintf(" (%d)", r$runs) else "")
fmt_r <- function(a, b) if (is.null(a) || is.null(b)) "–" else sprintf("%.2f", a$time / b$time)

rows <- list()
for (shape in path_shapes) {
  write_data(shape)
  d <- readBin(paste0(shape_file(shape), ".dim"), "integer", 2)
  for (blas in blas_names) {
    cat("==", shape, "on", blas, "\n")
    cells <- list(
      t1 = function(st) one("tolvar", shape, 1L, r_env(blas, 1)),
      t4 = function(st) one("tolvar", shape, 4L, r_env(blas, 1)),
      raw1 = function(st) one("raw", shape, 1L, r_env(blas, 1)),
      raw4 = function(st) one("raw", shape, 4L, r_env(blas, 1)),
      base1 = function(st) one("raw", shape, 1L, r_env(blas, 1, "baseline")),
      floor1 = function(st) if (!is.null(st$raw1)) one("blas", shape, 1L, r_env(blas, 1), st$raw1),
      floor4 = function(st) if (!is.null(st$raw1)) one("blas", shape, 1L, r_env(blas, 4), st$raw1))
    if (nzchar(python)) {
      sk <- function(threads) function(st)
        list(cmd = python, args = c(file.path("bench", "sklearn_path.py"), shape_file(shape),
                                    as.integer(8 * min(d[1] - 1, d[2]))),
             env = c(paste0("LD_LIBRARY_PATH=", blas_dirs[[blas]]), thread_env(threads)))
      cells$sk1 <- sk(1)
      cells$sk4 <- sk(4)
    }
    r <- measure_cells(cells)
    steps <- if (is.null(r$raw1)) NA else r$raw1$steps
    rows[[length(rows) + 1]] <- data.frame(
      shape = shape, BLAS = blas, steps = steps,
      `tolvar 1 thr` = fmt_t(r$t1), `tolvar 4 thr` = fmt_t(r$t4),
      `raw 1 thr` = fmt_t(r$raw1), `raw 4 thr` = fmt_t(r$raw4), `raw 4 / 1` = fmt_r(r$raw4, r$raw1),
      `raw, baseline kernels` = fmt_t(r$base1),
      `floor 1 thr` = fmt_t(r$floor1), `floor 4 thr` = fmt_t(r$floor4),
      `raw 1 / floor 1` = fmt_r(r$raw1, r$floor1), `raw 4 / floor 4` = fmt_r(r$raw4, r$floor4),
      `sklearn 1 thr` = fmt_t(r$sk1), `sklearn 4 thr` = fmt_t(r$sk4),
      `tolvar 1 / sklearn 1` = fmt_r(r$t1, r$sk1), `tolvar 4 / sklearn 4` = fmt_r(r$t4, r$sk4),
      check.names = FALSE)
    print(rows[[length(rows)]], row.names = FALSE)
  }
}

# Each kernel alone (bench/kernels.cpp), once per BLAS.
exe <- file.path("build", "kernels")
cxx <- strsplit(system2(file.path(R.home("bin"), "R"), c("CMD", "config", "CXX17"), stdout = TRUE), " ")[[1]]
libs <- system2(file.path(R.home("bin"), "R"), c("CMD", "config", "LAPACK_LIBS"), stdout = TRUE)
blas_libs <- system2(file.path(R.home("bin"), "R"), c("CMD", "config", "BLAS_LIBS"), stdout = TRUE)
core <- Sys.glob(file.path("src", "linalg", "*.cpp"))
built <- system2(cxx[1], c(cxx[-1], "-O2", "-std=c++17", "-Isrc", file.path("bench", "kernels.cpp"), core,
                           strsplit(paste(libs, blas_libs), " ")[[1]], "-pthread", "-o", exe)) == 0
kernel_rows <- NULL
route <- "?"
if (built) {
  runs <- lapply(blas_names, function(blas)
    system2(exe, stdout = TRUE, env = c(paste0("LD_LIBRARY_PATH=", blas_dirs[[blas]]), thread_env(1))))
  names(runs) <- blas_names
  route <- sub("^ROUTE ", "", grep("^ROUTE ", runs[[1]], value = TRUE))
  parse <- function(out) {
    f <- strsplit(sub("^KERNEL ", "", grep("^KERNEL ", out, value = TRUE)), " ")
    do.call(rbind, lapply(f, function(x) data.frame(kernel = x[1], shape = x[2], baseline = x[3], avx2 = x[4],
                                                     avx512 = x[5], blas = x[6], routine = x[7])))
  }
  tabs <- lapply(runs, parse)
  k <- tabs[[1]]
  kernel_rows <- data.frame(kernel = k$kernel, shape = k$shape, `BLAS routine(s)` = k$routine,
                            `tolvar baseline` = k$baseline, `tolvar avx2` = k$avx2, `tolvar avx512` = k$avx512,
                            check.names = FALSE)
  for (b in blas_names) kernel_rows[[paste(b, "BLAS")]] <- tabs[[b]]$blas
  kernel_rows$used <- paste("tolvar", route)
}

md_table <- function(df) {
  c(paste0("| ", paste(names(df), collapse = " | "), " |"),
    paste0("|", paste(rep("---", ncol(df)), collapse = "|"), "|"),
    apply(df, 1, function(r) paste0("| ", paste(r, collapse = " | "), " |")))
}
cpu <- sub(".*: ", "", grep("^model name", readLines("/proc/cpuinfo"), value = TRUE)[1])
flags <- strsplit(sub(".*: ", "", grep("^flags", readLines("/proc/cpuinfo"), value = TRUE)[1]), " ")[[1]]
lines <- c(
  "# Kernels and BLAS", "",
  sprintf("Written by `make bench` (bench/kernels.R) on %s UTC.", format(Sys.time(), "%Y-%m-%d %H:%M", tz = "UTC")), "",
  sprintf("- Machine: %s, %d cores (%s); %s", cpu, parallel::detectCores(),
          paste(intersect(c("avx2", "fma", "avx512f"), flags), collapse = ", "), R.version.string),
  sprintf("- Load average (1, 5, 15 min) at the start: %s; at the end: %s (the machine is shared: compare ratios within a row)",
          paste(strsplit(load_start, " ")[[1]][1:3], collapse = ", "),
          paste(strsplit(readLines("/proc/loadavg"), " ")[[1]][1:3], collapse = ", ")),
  sprintf("- Medians of up to %d runs, each in a fresh process, in rounds that run every cell of a row once (the cells of a row see the same load); `(k)`: a cell that stopped after k runs once its runs took %g s.", reps, cap),
  "- tolvar: `lasso_path(normalize = FALSE)`; raw: the entry point it calls (`.Call(\"pathFit\")`); both with the step bound 8·min(n − 1, p) and `threads` as labelled; \"baseline kernels\": raw at 1 thread with TOLVAR_KERNELS=baseline.",
  "- Floor: as many BLAS Xᵀu (`crossprod(Xc, u)` with `options(matprod = \"blas\")`, one dgemv and no NaN scan; earlier versions of this file kept R's default, whose scan made the floor about 2.8 times slower on OpenBLAS at 1000 × 1000) as the path has steps, with 1 or 4 BLAS threads (OPENBLAS_NUM_THREADS); the reference BLAS has no threads.",
  "- scikit-learn: `lars_path(method = \"lasso\")` on centred data with the same bound, numpy on the same BLAS, 1 or 4 BLAS threads.",
  "", "## Commands", "",
  sprintf("The whole file: `make bench`, or `Rscript bench/kernels.R` after `make install` (BENCH_REPS=%d here). One cell, in a fresh process (`<dir>`: `tools/blas-dir.sh reference|openblas build/blas`):", reps),
  "",
  "    R_LD_LIBRARY_PATH=<dir>:$R_LD_LIBRARY_PATH OPENBLAS_NUM_THREADS=1 Rscript bench/one.R raw '1000 x 1000' 4      # raw, 4 threads",
  "    R_LD_LIBRARY_PATH=<dir>:$R_LD_LIBRARY_PATH OPENBLAS_NUM_THREADS=1 Rscript bench/one.R tolvar '1000 x 1000' 1   # lasso_path",
  "    R_LD_LIBRARY_PATH=<dir>:$R_LD_LIBRARY_PATH OPENBLAS_NUM_THREADS=4 Rscript bench/one.R blas '1000 x 1000' 1 3113 # floor, 4 BLAS threads",
  "    LD_LIBRARY_PATH=<dir> OPENBLAS_NUM_THREADS=1 python3 bench/sklearn_path.py build/bench-data/1000_x_1000 7992   # scikit-learn",
  "    LD_LIBRARY_PATH=<dir> OPENBLAS_NUM_THREADS=1 build/kernels                                                   # the kernel table",
  "",
  "Each prints `RESULT <seconds> <peak MB> <steps>`; the data are written by `write_data()` of bench/common.R (seed 1).",
  "", "## Paths", "", md_table(do.call(rbind, rows)), "")
if (!is.null(kernel_rows))
  lines <- c(lines, "## Each kernel alone (bench/kernels.cpp)", "",
             sprintf("Time per call in ms (fastest of 7 repeats), on every route of the core this processor has and on each BLAS at 1 thread; the route in use here: **%s** (chosen at load time from the processor; TOLVAR_KERNELS=baseline|avx2|avx512 forces one). The core calls no BLAS in these loops: its kernels are as fast or faster (see the columns), keep the order of every sum fixed whatever the number of threads, and spread over the core's own threads.", route),
             "", "- design_pass: Xᵀr and Xᵀu in one pass over the centred design (BLAS: two dgemv).",
             "- active_product: u = X_A·w over the active columns in place in the design (BLAS: dgemv on a copy of them).",
             "- gram_schmidt_entry: a column entering a thin QR of 1000 × 700, two classical Gram–Schmidt passes (BLAS: four dgemv).",
             "- triangular_solves: z = R⁻ᵀσ then R⁻¹z for a 700 × 700 packed factor (BLAS: two dtpsv).",
             "- q_rotations: 350 plane rotations of adjacent columns of Q, 1000 rows (BLAS: drot per pair).",
             "- column_erasure: the whole erasure of column 350 of 700, rotations of R and of Q (BLAS: the drot of Q only).",
             "- complement_entry: a column entering a thin QR of 1000 × 950, which keeps the complement of its span: Qᵀt, Pᵀt and the reflection of P's 50 columns (BLAS: three dgemv and a dger).",
             "", md_table(kernel_rows), "")
writeLines(lines, file.path("bench", "KERNELS.md"))
cat("\nwritten bench/KERNELS.md\n")
