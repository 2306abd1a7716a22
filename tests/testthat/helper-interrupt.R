# Interrupting long fits in a child R session: the fits, and the parent's side
# that starts the child, sends SIGINT and reads what the child saw. The child
# (interrupt-child.R) sources this file too, so it must not use testthat.

# The long design: every fit below takes several seconds or more on it, so
# an interrupt sent 1 s in always finds it running. The small one is for the
# fit after the interruption, compared with the same fit in another session.
interrupt_data <- function() {
  set.seed(20)
  n <- 400L; p <- 30000L
  long <- list(x = matrix(rnorm(n * p), n), y = rnorm(n))
  # Tall: compressed to its p-row triangular factor block by block first.
  set.seed(22)
  tall <- list(x = matrix(runif(2e5 * 120), 2e5), y = runif(2e5))
  set.seed(21)
  small <- list(x = matrix(rnorm(30 * 12), 30), y = rnorm(30))
  small$y <- small$y + small$x[, 1] - 2 * small$x[, 5]
  list(long = long, tall = tall, small = small)
}

# The long data of a case: the tall design for the cases named "..._tall".
long_data <- function(data, case) if (grepl("_tall$", case)) data$tall else data$long

fit_options <- function(fused = FALSE, normalize = TRUE, threads = 1L) {
  list(max_steps = 3000L, eps = 2^-52, verbose = FALSE, fused = fused, normalize = normalize, threads = threads)
}

# Each case runs one entry point; `fit(d)` on a list of x and y. The clib
# fold generator draws folds from the clock, so the raw `cvlars` uses one
# observation per fold: its folds are then the same whatever is drawn (the
# order of the folds only changes rounding).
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
      .Call("fusion", d$x, d$y, nrow(d$x), ncol(d$x), steps(d), 2^-52, FALSE, PACKAGE = "tolvar"),
    # A calling handler that resumes the interrupt: the fit is gone all the
    # same, and an error says so instead of a result.
    lars_resumed = function(d)
      withCallingHandlers(
        .Call("lars", d$x, d$y, nrow(d$x), ncol(d$x), steps(d), 2^-52, FALSE, PACKAGE = "tolvar"),
        interrupt = function(e) invokeRestart("resume"))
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

# Runs `cases` (names of interrupt_cases()) one after the other in one child
# R session: for each, waits until the child has started the long fit, lets it
# run `delay(case)` seconds, sends SIGINT and waits for the child's report. Returns a
# list by case: `status` ("interrupted", "finished" if the fit ended first, or
# "error: " and the message), `latency` (seconds from the signal to the
# child's handler),
# `second` (the small fit the child ran next) and the child's output.
interrupt_in_child <- function(cases, delay = interrupt_delay, timeout = 60) {
  dir <- tempfile("interrupt-")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE), add = TRUE)
  here <- normalizePath(Sys.glob(file.path(interrupt_test_dir(), c("helper-interrupt.R", "interrupt-child.R"))))
  log <- file.path(dir, "log")
  rscript <- file.path(R.home("bin"), "Rscript")
  libs <- paste(.libPaths(), collapse = .Platform$path.sep)
  system2(rscript, c("--vanilla", shQuote(here[2]), shQuote(here[1]), shQuote(dir), paste(cases, collapse = ",")),
          env = paste0("R_LIBS=", shQuote(libs)), stdout = log, stderr = log, wait = FALSE)
  wait_for <- function(file) {
    limit <- Sys.time() + timeout
    while (!file.exists(file)) {
      if (Sys.time() > limit) stop("the child R process did not write ", basename(file), ":\n",
                                   paste(readLines(log), collapse = "\n"))
      Sys.sleep(0.01)
    }
  }
  wait_for(file.path(dir, "pid"))
  pid <- as.integer(readLines(file.path(dir, "pid")))
  on.exit(tools::pskill(pid, tools::SIGKILL), add = TRUE, after = FALSE)
  out <- list()
  for (k in seq_along(cases)) {
    wait_for(file.path(dir, paste0("started-", k)))
    Sys.sleep(delay(cases[k]))
    sent <- as.numeric(Sys.time())
    tools::pskill(pid, tools::SIGINT)
    report <- file.path(dir, paste0("report-", k, ".rds"))
    wait_for(report)
    r <- readRDS(report)
    r$latency <- r$caught - sent
    out[[cases[k]]] <- r
  }
  wait_for(file.path(dir, "done"))
  out
}

# Seconds between the start of a fit and the signal. The R functions prepare
# the long design in R code (checks, centring and scaling) for about a second
# before the compiled code runs; their signal must reach the compiled code,
# not R's own evaluator (which is interruptible anyway, but not inside one
# long vectorised operation), also on a slower machine.
interrupt_delay <- function(case)
  if (case %in% c("lasso_path", "cv_lasso_path", "fused_lasso_path")) 3 else 1

interrupt_test_dir <- function() {
  if (file.exists("helper-interrupt.R")) "." else file.path("tests", "testthat")
}
