# Shared by the benchmark's processes: the shapes, their data files, peak
# memory from /proc, and the tolvar calls with and without the R layer.
bench_dir <- file.path("build", "bench-data")
bench_lib <- file.path("build", "bench-lib")
if (dir.exists(bench_lib)) .libPaths(c(normalizePath(bench_lib), .libPaths()))
have <- function(pkg) suppressWarnings(requireNamespace(pkg, quietly = TRUE))

shapes <- list(
  diabetes = list(kind = "diabetes"),
  "200 x 1e4" = list(kind = "dense", n = 200, p = 1e4, k = 20),
  "200 x 5e4" = list(kind = "dense", n = 200, p = 5e4, k = 20),
  "1000 x 1000" = list(kind = "dense", n = 1000, p = 1000, k = 50),
  "1e5 x 100" = list(kind = "dense", n = 1e5, p = 100, k = 30),
  "sparse 1e4 x 1e5" = list(kind = "sparse", n = 1e4, p = 1e5, k = 40, density = 0.001, max_steps = 100)
)
shape_file <- function(name) file.path(bench_dir, gsub("[^A-Za-z0-9]+", "_", name))

# Writes the data of every shape once (raw doubles, column-major, so that
# python reads the same numbers).
write_data <- function(name) {
  s <- shapes[[name]]
  f <- shape_file(name)
  if (file.exists(paste0(f, ".y"))) return(invisible())
  dir.create(bench_dir, showWarnings = FALSE, recursive = TRUE)
  set.seed(1)
  if (s$kind == "diabetes") {
    x <- as.matrix(tolvar::diabetes[, 1:10]); y <- tolvar::diabetes$y
  } else if (s$kind == "dense") {
    x <- matrix(rnorm(s$n * s$p), s$n)
    y <- drop(x[, seq_len(s$k)] %*% rnorm(s$k)) + rnorm(s$n)
  } else {
    x <- Matrix::rsparsematrix(s$n, s$p, density = s$density, rand.x = rnorm)
    b <- rnorm(s$k)
    y <- as.vector(x[, seq_len(s$k)] %*% b) + 0.1 * rnorm(s$n)
  }
  if (s$kind == "sparse") {
    writeBin(as.integer(c(s$n, s$p, length(x@x))), paste0(f, ".dim"))
    writeBin(x@i, paste0(f, ".i")); writeBin(x@p, paste0(f, ".p")); writeBin(x@x, paste0(f, ".x"))
  } else {
    writeBin(as.integer(dim(x)), paste0(f, ".dim"))
    writeBin(as.vector(x), paste0(f, ".x"))
  }
  writeBin(as.double(y), paste0(f, ".y"))
}

read_data <- function(name) {
  f <- shape_file(name)
  d <- readBin(paste0(f, ".dim"), "integer", 3)
  if (shapes[[name]]$kind == "sparse") {
    x <- Matrix::sparseMatrix(i = readBin(paste0(f, ".i"), "integer", d[3]) + 1L,
                              p = readBin(paste0(f, ".p"), "integer", d[2] + 1L),
                              x = readBin(paste0(f, ".x"), "double", d[3]), dims = d[1:2])
    n <- d[1]
  } else {
    x <- matrix(readBin(paste0(f, ".x"), "double", d[1] * d[2]), d[1], d[2])
    n <- d[1]
  }
  list(x = x, y = readBin(paste0(f, ".y"), "double", n))
}

# The classic package's bound, which lets ordinary paths end by themselves.
step_bound <- function(name, x) {
  s <- shapes[[name]]
  if (!is.null(s$max_steps)) return(as.integer(s$max_steps))
  as.integer(8 * min(nrow(x) - 1, ncol(x)))
}

# Peak resident memory of this process since the last reset, in MB.
status_kb <- function(field) {
  l <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
  as.numeric(strsplit(trimws(sub(".*:", "", l)), " +")[[1]][1])
}
# The measurement itself must not count: the reader and system.time() run
# (and so are compiled by the JIT, whose allocations were 2.8 MB) before the
# high-water mark is reset; the resident size is read after the reset.
reset_peak <- function() {
  invisible(status_kb("VmHWM")); invisible(system.time(NULL))
  invisible(gc(full = TRUE))
  try(cat("5", file = "/proc/self/clear_refs"), silent = TRUE)
  status_kb("VmRSS")
}
peak_mb <- function(base_kb) (status_kb("VmHWM") - base_kb) / 1024

# An argument of an R function or of its default method (the functions are S3 generics).
has_arg <- function(f, arg) {
  name <- deparse(substitute(f))
  def <- get0(paste0(name, ".default"), envir = asNamespace("tolvar"), inherits = FALSE)
  arg %in% c(names(formals(f)), if (is.function(def)) names(formals(def)))
}

raw_options <- function(max_steps, threads, normalize = FALSE)
  list(max_steps = as.integer(max_steps), eps = .Machine$double.eps, verbose = FALSE, fused = FALSE,
       normalize = normalize, threads = as.integer(threads))

path_raw <- function(x, y, max_steps, threads = 1L)
  .Call("pathFit", x, y, raw_options(max_steps, threads), PACKAGE = "tolvar")

# Dense p x (steps + 1) coefficients of a pathFit result.
raw_coefficients <- function(res, p) {
  S <- res$step
  B <- matrix(0, p, S + 1L)
  for (k in seq_len(S)) B[res$varIdx[[k + 1L]], k + 1L] <- res$varCoeff[[k + 1L]]
  B
}

# The observation weights and penalty factors every model benchmark uses on
# an n x p design: weights in [0.5, 1.5], one factor in ten 2, three
# variables unpenalized and three excluded.
model_weights_factors <- function(n, p) {
  set.seed(3)
  w <- runif(n, 0.5, 1.5)
  pf <- rep(1, p)
  pf[seq(2, p, by = 10)] <- 2
  pf[c(3, 13, 23)] <- 0
  pf[c(5, 15, 25)] <- Inf
  list(w = w, pf = pf)
}
