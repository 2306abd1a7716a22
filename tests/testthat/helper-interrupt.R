# Interrupting long fits in a child R session: the fits, and the parent's side
# that starts the child, sends SIGINT and reads what the child saw. The child
# (interrupt-child.R) sources this file too, so it must not use testthat.

# The long designs: a wide one, on which a path has some two thousand steps,
# each a product with all its columns (a few milliseconds), and a tall one,
# compressed block by block to its triangular factor before the path starts.
# Between two checks for an interrupt the core does at most the setting up
# of a fit or of a fold, a pass or two over the data (tens of milliseconds
# here). How long a whole fit takes depends on the machine and its BLAS; the
# child measures it (see interrupt_in_child). The small one is for the fit
# after the interruption, compared with the same fit in another session.
interrupt_long <- function() {
  set.seed(20)
  n <- 1000L; p <- 3000L
  list(x = matrix(rnorm(n * p), n), y = rnorm(n))
}

interrupt_tall <- function() {
  set.seed(22)
  list(x = matrix(runif(1e5 * 100), 1e5), y = runif(1e5))
}

# Twice the columns, of the same kind: a path's step costs a pass over the
# columns and the compression of a tall design grows with their square, so
# either fit takes at least twice as long (a tall design stays tall).
grow_design <- function(d, seed) {
  set.seed(100 + seed)
  n <- nrow(d$x)
  extra <- if (n > 10L * ncol(d$x)) runif(length(d$x)) else rnorm(length(d$x))
  list(x = cbind(d$x, matrix(extra, n)), y = d$y)
}

interrupt_small <- function() {
  set.seed(21)
  small <- list(x = matrix(rnorm(30 * 12), 30), y = rnorm(30))
  small$y <- small$y + small$x[, 1] - 2 * small$x[, 5]
  small
}

fit_options <- function(fused = FALSE, normalize = TRUE, threads = 1L) {
  list(max_steps = 3000L, eps = 2^-52, verbose = FALSE, fused = fused, normalize = normalize, threads = threads)
}

# The cases that go through the R functions, whose R code runs before the
# compiled code does.
r_function_cases <- c("lasso_path", "cv_lasso_path", "fused_lasso_path")

# Each case runs one entry point; `fit(d)` on a list of x and y. The clib
# fold generator draws folds from the clock, so the raw `cvlars` uses one
# observation per fold: its folds are then the same whatever is drawn (the
# order of the folds only changes rounding). The cases named "..._tall" run
# on the tall design.
interrupt_cases <- function() {
  folds_of <- function(d, K = 5L) rep_len(seq_len(K), nrow(d$x))
  steps <- function(d) 3L * min(dim(d$x))
  cases <- list(
    lasso_path = function(d) {
      f <- lasso_path(d$x, d$y)
      list(beta = as.matrix(f$beta), rss = f$rss, lambda = f$lambda)
    },
    cv_lasso_path = function(d) {
      f <- cv_lasso_path(d$x, d$y, folds = folds_of(d))
      list(cv = f$cv, cv_error = f$cv_error)
    },
    fused_lasso_path = function(d) {
      f <- fused_lasso_path(d$x, d$y)
      list(beta = as.matrix(f$beta), rss = f$rss)
    },
    lars = function(d)
      .Call("lars", d$x, d$y, nrow(d$x), ncol(d$x), steps(d), 2^-52, FALSE, PACKAGE = "tolvar"),
    cvlars = function(d)
      .Call("cvlars", d$x, d$y, nrow(d$x), ncol(d$x), steps(d), 2^-52, nrow(d$x), c(0, 0.5, 1),
            PACKAGE = "tolvar"),
    cvlarsFolds = function(d)
      .Call("cvlarsFolds", d$x, d$y, nrow(d$x), ncol(d$x), steps(d), 2^-52, 5L, seq(0, 1, 0.1),
            folds_of(d), PACKAGE = "tolvar"),
    fusion = function(d)
      .Call("fusion", d$x, d$y, nrow(d$x), ncol(d$x), steps(d), 2^-52, FALSE, PACKAGE = "tolvar")
  )
  # The entry points of the R functions' own route, where the library has them.
  if (is.loaded("pathFit", PACKAGE = "tolvar")) {
    cases$pathFit <- function(d) .Call("pathFit", d$x, d$y, fit_options(), PACKAGE = "tolvar")
    cases$pathFit_fused <- function(d)
      .Call("pathFit", d$x, d$y, fit_options(fused = TRUE), PACKAGE = "tolvar")
    cases$pathFit_tall <- function(d) .Call("pathFit", d$x, d$y, fit_options(), PACKAGE = "tolvar")
  }
  if (is.loaded("cvFit", PACKAGE = "tolvar")) {
    cases$cvFit <- function(d)
      .Call("cvFit", d$x, d$y, folds_of(d), seq(0, 1, 0.1), fit_options(), PACKAGE = "tolvar")
    # Folds fitted on worker threads: the calling thread waits and checks.
    cases$cvFit_threads <- function(d)
      .Call("cvFit", d$x, d$y, folds_of(d), seq(0, 1, 0.1), fit_options(threads = 3L), PACKAGE = "tolvar")
  }
  if (is.loaded("foldFit", PACKAGE = "tolvar"))
    cases$foldFit <- function(d)
      .Call("foldFit", d$x, d$y, folds_of(d), 2L, seq(0, 1, 0.1), fit_options(), PACKAGE = "tolvar")
  cases
}

# Writes `value` to `file` in `dir` at once (through a rename), so that the
# other process never reads half a file.
put_file <- function(value, dir, file) {
  tmp <- file.path(dir, paste0(".", file))
  saveRDS(value, tmp)
  invisible(file.rename(tmp, file.path(dir, file)))
}

# Runs every case of `cases` (names of interrupt_cases()) twice, one after
# the other in one child R session: once under tryCatch(interrupt = ), as a
# user's Ctrl-C is met, and once with a calling handler that resumes R's
# interrupt. The second can only end in the error "interrupted by the user"
# if the compiled code's own check saw the signal and gave up the fit: had the
# fit run to its end and R's evaluator raised the interrupt afterwards, the
# resumed R code would finish normally.
#
# For each case the child first times the long fit, up to `probe` seconds (an
# elapsed time limit ends it there; a fit shorter than half of that is run
# again on a design grown by grow_design()), and takes a twentieth of the
# time as the delay of the signal: the fit then lasts at least twenty times the delay on
# this machine, however fast it is. For each run it starts the fit and says so
# once the compiled code is about to run (for the R functions, at their call
# into the compiled code, after their R code); the parent waits the delay,
# sends SIGINT and waits for the child's report. A signal that arrives after
# the fit has ended is still taken within its run, so none reaches the next
# one. Returns one list per run, named by the case and "plain" or "resumed":
# `status` ("interrupted", "finished" if the fit ended before the signal, or
# "error: " and the message), `latency` (seconds from the signal to the
# child's handler, NA if none ran), `delay`, `probe` (the first timing, and
# whether the limit ended it) and `second` (the small fit the child ran next).
interrupt_in_child <- function(cases, probe = 1, timeout = 120) {
  dir <- tempfile("interrupt-")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE), add = TRUE)
  here <- normalizePath(file.path(interrupt_test_dir(), c("helper-interrupt.R", "interrupt-child.R")))
  log <- file.path(dir, "log")
  rscript <- file.path(R.home("bin"), "Rscript")
  libs <- paste(.libPaths(), collapse = .Platform$path.sep)
  system2(rscript, c("--vanilla", shQuote(here[2]), shQuote(here[1]), shQuote(dir), paste(cases, collapse = ","),
                     probe),
          env = paste0("R_LIBS=", shQuote(libs)), stdout = log, stderr = log, wait = FALSE)
  wait_for <- function(file) {
    limit <- Sys.time() + timeout
    while (!file.exists(file)) {
      if (Sys.time() > limit) stop("the child R process did not write ", basename(file), ":\n",
                                   paste(readLines(log), collapse = "\n"))
      Sys.sleep(0.005)
    }
    readRDS(file)
  }
  pid <- wait_for(file.path(dir, "pid"))
  on.exit(tools::pskill(pid, tools::SIGKILL), add = TRUE, after = FALSE)
  runs <- paste(rep(cases, each = 2L), c("plain", "resumed"))
  out <- list()
  for (k in seq_along(runs)) {
    started <- wait_for(file.path(dir, paste0("started-", k)))
    Sys.sleep(started$delay)
    sent <- as.numeric(Sys.time())
    tools::pskill(pid, tools::SIGINT)
    put_file(sent, dir, paste0("sent-", k))
    r <- wait_for(file.path(dir, paste0("report-", k, ".rds")))
    r$latency <- r$caught - sent
    out[[runs[k]]] <- r
  }
  wait_for(file.path(dir, "done"))
  out
}

interrupt_test_dir <- function() {
  if (file.exists("helper-interrupt.R")) "." else file.path("tests", "testthat")
}
