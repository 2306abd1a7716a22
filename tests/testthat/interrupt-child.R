# The child R session of the interrupt tests (see interrupt_in_child). For
# each case named on the command line: times the long fit under an elapsed
# time limit, then runs it twice, under tryCatch(interrupt = ) and with a
# calling handler that resumes the interrupt, each time writing when it
# started (with the delay the parent is to wait) and when the handler ran,
# and then running the small fit in the same session. Arguments: the helper file, the exchange folder,
# the cases, the longest first timing in seconds.
args <- commandArgs(trailingOnly = TRUE)
source(args[1])
dir <- args[2]
names <- strsplit(args[3], ",", fixed = TRUE)[[1]]
probe <- as.numeric(args[4])
suppressPackageStartupMessages(library(tolvar))
long <- interrupt_long()
tall <- interrupt_tall()
small <- interrupt_small()
cases <- interrupt_cases()

# The R functions run R code before their compiled code; each function of the
# package that calls into the compiled code calls mark() first, and the first
# such call of a run says that the compiled code is about to start.
marker <- NULL
mark <- function() {
  if (is.null(marker)) return(invisible())
  put_file(marker, dir, marker$file)
  marker <<- NULL
}
ns <- asNamespace("tolvar")
for (name in ls(ns, all.names = TRUE)) {
  f <- get(name, envir = ns)
  if (is.function(f) && !is.primitive(f) && any(grepl(".Call(", deparse(body(f)), fixed = TRUE)))
    suppressMessages(trace(name, tracer = quote(mark()), where = ns, print = FALSE))
}

# Seconds the fit takes, or `limit` if the elapsed time limit ended it first.
first_timing <- function(fit, d, limit) {
  start <- Sys.time()
  on.exit(setTimeLimit(elapsed = Inf))
  setTimeLimit(elapsed = limit, transient = TRUE)
  res <- tryCatch({ fit(d); "finished" }, error = function(e) conditionMessage(e))
  setTimeLimit(elapsed = Inf)
  seconds <- as.numeric(difftime(Sys.time(), start, units = "secs"))
  list(seconds = min(seconds, limit), limited = grepl("elapsed time limit", res), outcome = res)
}

put_file(Sys.getpid(), dir, "pid")
k <- 0L
for (name in names) {
  fit <- cases[[name]]
  d <- if (grepl("_tall$", name)) tall else long
  timing <- first_timing(fit, d, probe)
  # On a fast machine or BLAS the fit may be too short to be interrupted in
  # time: the design is grown until the fit takes at least half the probe.
  for (g in seq_len(4L)) {
    if (timing$limited || timing$seconds >= probe / 2) break
    d <- grow_design(d, seed = g)
    timing <- first_timing(fit, d, probe)
  }
  delay <- timing$seconds / 20
  for (resume in c(FALSE, TRUE)) {
    k <- k + 1L
    caught <- NA_real_
    ended <- FALSE
    marker <- list(file = paste0("started-", k), delay = delay)
    # An error instead of R's interrupt is reported, not fatal. A fit that
    # ends before the signal waits for it here, so that it cannot reach the
    # next run.
    status <- tryCatch(withCallingHandlers({
      if (!name %in% r_function_cases) mark()
      fit(d)
      ended <- TRUE
      while (!file.exists(file.path(dir, paste0("sent-", k)))) Sys.sleep(0.005)
      Sys.sleep(60)
      "finished, and no signal came"
    }, interrupt = function(e) {
      caught <<- as.numeric(Sys.time())
      if (resume) invokeRestart("resume")
    }), interrupt = function(e) {
      if (ended) "finished" else "interrupted"
    }, error = function(e) {
      if (is.na(caught)) caught <<- as.numeric(Sys.time())
      paste("error:", conditionMessage(e))
    })
    marker <- NULL
    second <- tryCatch(fit(small), error = function(e) conditionMessage(e))
    put_file(list(status = status, caught = caught, delay = delay, probe = timing, second = second), dir,
             paste0("report-", k, ".rds"))
  }
}
put_file(TRUE, dir, "done")
