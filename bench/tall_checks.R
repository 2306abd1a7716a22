# The check of x's values in tall fits: a weighted fit and a cross-validation
# of tall dense rows, timed in fresh processes that alternate between a
# baseline build of tolvar and the current one (medians of elapsed and of
# processor time, ratios current / baseline within the run).
#
#   Rscript bench/tall_checks.R --baseline=LIB [--current=LIB] [--reps=7] [--inner=5] [--blas=openblas]
#                               [--sizes=1e4x100,1e5x100] [--cases=wfit,wfit0,cv,wcv,cvlambda]
#
# wfit: lasso_path() with weights drawn from runif (all positive); wfit0:
# the same with every tenth weight 0; cv: 10-fold cv_lasso_path() with the
# folds given; wcv: the same weighted; cvlambda: the same over a lambda grid
# read from the path. Each process gives the median of `inner` calls. OpenBLAS (Debian's, chosen per process) or the
# reference BLAS, one thread.

args <- commandArgs(trailingOnly = TRUE)
arg_value <- function(name, default) {
  hit <- grep(paste0("^--", name, "="), args, value = TRUE)
  if (length(hit)) sub(paste0("^--", name, "="), "", hit[1]) else default
}
baseline <- arg_value("baseline", "")
if (!nzchar(baseline)) stop("give --baseline=LIB, a library holding the tolvar to compare with")
current <- arg_value("current", "")
reps <- as.integer(arg_value("reps", "7"))
inner <- as.integer(arg_value("inner", "5"))
blas <- arg_value("blas", "openblas")
sizes <- lapply(strsplit(strsplit(arg_value("sizes", "1e4x100,1e5x100"), ",")[[1]], "x"), as.numeric)
cases <- strsplit(arg_value("cases", "wfit,wfit0,cv,wcv,cvlambda"), ",")[[1]]
openblas_dir <- "/usr/lib/x86_64-linux-gnu/openblas-pthread"

child_code <- '
args <- commandArgs(trailingOnly = TRUE)
case <- args[1]; n <- as.numeric(args[2]); p <- as.numeric(args[3]); lib <- args[4]; inner <- as.integer(args[5])
suppressMessages(library(tolvar, lib.loc = if (lib == "-") NULL else lib))
set.seed(1)
x <- matrix(rnorm(n * p), n, p)
y <- drop(x[, 1:10] %*% seq(2, 0.2, length.out = 10)) + rnorm(n)
w <- runif(n)
if (case == "wfit0") w[seq(10, n, by = 10)] <- 0
folds <- sample(rep_len(1:10, n))
# code loaded before the clock
invisible(lasso_path(x[1:200, 1:5], y[1:200], weights = w[1:200]))
invisible(cv_lasso_path(x[1:200, 1:5], y[1:200], folds = folds[1:200]))
# the median of `inner` calls in this process
# elapsed and processor (user + system) seconds: on a shared machine the
# processor time of a one-thread fit is the steadier of the two
clock <- function(e) {
  t0 <- Sys.time(); c0 <- proc.time()
  force(e)
  c1 <- proc.time()
  c(as.double(Sys.time() - t0, units = "secs"), sum((c1 - c0)[c("user.self", "sys.self")]))
}
t <- apply(replicate(inner, clock(switch(case,
  wfit = , wfit0 = lasso_path(x, y, weights = w, normalize = FALSE),
  cv = cv_lasso_path(x, y, folds = folds, normalize = FALSE),
  wcv = cv_lasso_path(x, y, folds = folds, weights = w, normalize = FALSE),
  cvlambda = cv_lasso_path(x, y, folds = folds, mode = "lambda", normalize = FALSE)))), 1, median)
cat(sprintf("RESULT %.5f %.5f\\n", t[1], t[2]))
'
child_file <- tempfile("tall-checks-", fileext = ".R")
writeLines(child_code, child_file)
rscript <- file.path(R.home("bin"), "Rscript")
env <- c("OPENBLAS_NUM_THREADS=1", "OMP_NUM_THREADS=1",
         if (blas == "openblas") c(paste0("R_LD_LIBRARY_PATH=", openblas_dir), paste0("LD_LIBRARY_PATH=", openblas_dir)))
run_one <- function(case, size, lib) {
  out <- suppressWarnings(system2(rscript, c("--vanilla", child_file, case, size[1], size[2], lib, inner),
                                  stdout = TRUE, stderr = TRUE, env = env))
  hit <- grep("^RESULT", out, value = TRUE)
  if (!length(hit)) { message(paste(tail(out, 3), collapse = "\n")); return(c(NA_real_, NA_real_)) }
  as.numeric(strsplit(hit[1], " ")[[1]][2:3])
}

cat(sprintf("R %s, %s BLAS 1 thread, load average at the start %s; %d alternating pairs of fresh processes, each the median of %d calls.\n",
            as.character(getRversion()), blas, paste(head(scan("/proc/loadavg", what = "", quiet = TRUE), 3),
                                                    collapse = ", "), reps, inner))
cat("Command: `Rscript bench/tall_checks.R ", paste(args, collapse = " "), "`\n\n", sep = "")
cat("| case | n x p | elapsed: baseline | current | ratio | processor: baseline | current | ratio |\n")
cat("|---|---|---|---|---|---|---|---|\n")
for (size in sizes) for (case in cases) {
  a <- b <- NULL
  for (r in seq_len(reps)) {
    a <- rbind(a, run_one(case, size, baseline))
    b <- rbind(b, run_one(case, size, if (nzchar(current)) current else "-"))
  }
  ma <- apply(a, 2, median, na.rm = TRUE)
  mb <- apply(b, 2, median, na.rm = TRUE)
  cat(sprintf("| %s | %.0e x %.0f | %.1f ms | %.1f ms | %.3f | %.1f ms | %.1f ms | %.3f |\n", case, size[1], size[2],
              1e3 * ma[1], 1e3 * mb[1], mb[1] / ma[1], 1e3 * ma[2], 1e3 * mb[2], mb[2] / ma[2]))
}
cat(sprintf("\nLoad average at the end: %s\n", paste(head(scan("/proc/loadavg", what = "", quiet = TRUE), 3), collapse = ", ")))
