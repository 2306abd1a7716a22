# Ctrl-C during a long fit: R regains control promptly through R's interrupt
# condition (not an error), and the session goes on working. Each case runs
# in a child R session that is sent SIGINT once the fit's compiled code runs,
# after a twentieth of the time the fit takes, once as a user's Ctrl-C is met
# and once resumed by a calling handler, which shows that the compiled code's
# own check ended the fit (see interrupt_in_child).

# An interrupt is honoured within tens of milliseconds on an idle machine.
# The bound leaves room for a busy shared machine while still failing a
# check that waits for the end of a fit or of a fold.
test_that("SIGINT ends a long fit of every entry point within 1 s and the session goes on", {
  skip_on_cran()
  skip_on_os("windows")
  cases <- interrupt_cases()
  got <- interrupt_in_child(names(cases))
  small <- interrupt_small()
  for (run in names(got)) {
    r <- got[[run]]
    name <- sub(" .*", "", run)
    expect(r$probe$limited || identical(r$probe$outcome, "finished"),
           sprintf("%s: the first timing of the fit failed: %s", run, r$probe$outcome))
    expect(r$delay >= 0.005, sprintf("%s: the fit took only %.3f s, too short to be interrupted", run,
                                     r$probe$seconds))
    # Resumed, the interrupt leaves the compiled code only as its error.
    expected <- if (grepl("resumed$", run)) "error: interrupted by the user" else "interrupted"
    expect_identical(r$status, expected, label = run)
    expect(is.finite(r$latency) && r$latency >= 0 && r$latency < 1,
           sprintf("%s: the handler ran %s s after the signal", run, format(r$latency)))
    # The next fit in the interrupted session equals the same fit here.
    fresh <- expect_prints(cases[[name]](small), label = name)
    if (name == "cvlars") expect_equal(r$second, fresh, tolerance = 1e-12, label = run)
    else expect_identical(r$second, fresh, label = run)
  }
})

# The limit is a tenth of the time the fit takes on this machine, measured
# first, so that it always falls inside the fit.
test_that("an elapsed time limit ends a long fit with R's error, not an interrupt", {
  skip_on_cran()
  set.seed(3)
  d <- list(x = matrix(rnorm(300 * 10000), 300), y = rnorm(300))
  folds <- rep_len(1:5, 300)
  fits <- list(
    lars = function() .Call("lars", d$x, d$y, 300L, 10000L, 900L, 2^-52, FALSE, PACKAGE = "tolvar"),
    cvFit_threads = function()
      .Call("cvFit", d$x, d$y, folds, c(0, 0.5, 1), fit_options(threads = 2L), PACKAGE = "tolvar"))
  limited <- function(fit, seconds) {
    setTimeLimit(elapsed = seconds, transient = TRUE)
    on.exit(setTimeLimit(elapsed = Inf))
    fit()
  }
  for (name in names(fits)) {
    seconds <- system.time(expect_prints(fits[[name]](), label = name))[["elapsed"]]
    got <- tryCatch(limited(fits[[name]], seconds / 10), error = function(e) paste("error:", conditionMessage(e)),
                    interrupt = function(e) "interrupt")
    expect_identical(got, "error: reached elapsed time limit", label = name)
  }
})
