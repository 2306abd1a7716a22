# Ctrl-C during a long fit: R regains control promptly through R's interrupt
# condition (not an error), and the session goes on working. Each case runs
# in a child R session that is sent SIGINT 1 or 2 s into the fit.

test_that("SIGINT ends a long fit of every entry point within 0.5 s and the session goes on", {
  skip_on_os("windows")
  cases <- interrupt_cases()
  got <- interrupt_in_child(names(cases))
  data <- interrupt_data()
  for (name in names(cases)) {
    r <- got[[name]]
    expect_identical(r$status, "interrupted", label = name)
    expect_lt(r$latency, 0.5, label = paste(name, "latency"))
    # The next fit in the interrupted session equals the same fit here.
    fresh <- cases[[name]](data$small)
    if (name == "cvlars") expect_equal(r$second, fresh, tolerance = 1e-12, label = name)
    else expect_identical(r$second, fresh, label = name)
  }
})
