# Ctrl-C during a long fit: R regains control promptly through R's interrupt
# condition (not an error), and the session goes on working. Each case runs
# in a child R session that is sent SIGINT 1 s (the R functions: 3 s) into the fit.

# The long fits run for many seconds; an interrupt is honoured within tens of
# milliseconds on an idle machine. The bound leaves room for a busy shared
# machine while still failing a check that waits for the end of a fit or of
# a fold.
test_that("SIGINT ends a long fit of every entry point within 1 s and the session goes on", {
  skip_on_os("windows")
  cases <- interrupt_cases()
  got <- interrupt_in_child(names(cases))
  data <- interrupt_data()
  for (name in names(cases)) {
    r <- got[[name]]
    expected <- if (name == "lars_resumed") "error: interrupted by the user" else "interrupted"
    expect_identical(r$status, expected, label = name)
    expect_lt(r$latency, 1, label = paste(name, "latency"))
    # The next fit in the interrupted session equals the same fit here.
    fresh <- cases[[name]](data$small)
    if (name == "cvlars") expect_equal(r$second, fresh, tolerance = 1e-12, label = name)
    else expect_identical(r$second, fresh, label = name)
  }
})

test_that("an elapsed time limit ends a long fit with R's error, not an interrupt", {
  set.seed(3)
  d <- list(x = matrix(rnorm(300 * 10000), 300), y = rnorm(300))
  folds <- rep_len(1:5, 300)
  fits <- list(
    lars = function() .Call("lars", d$x, d$y, 300L, 10000L, 900L, 2^-52, FALSE, PACKAGE = "tolvar"),
    cvFit_threads = function()
      .Call("cvFit", d$x, d$y, folds, c(0, 0.5, 1), fit_options(threads = 2L), PACKAGE = "tolvar"))
  limited <- function(fit) {
    setTimeLimit(elapsed = 0.3, transient = TRUE)
    on.exit(setTimeLimit(elapsed = Inf))
    fit()
  }
  for (name in names(fits)) {
    got <- tryCatch(limited(fits[[name]]), error = function(e) paste("error:", conditionMessage(e)),
                    interrupt = function(e) "interrupt")
    expect_identical(got, "error: reached elapsed time limit", label = name)
  }
})
