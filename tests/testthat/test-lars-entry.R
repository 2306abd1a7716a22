# The `lars` entry point: its result list, its argument errors and what it
# writes on the process's standard output.

test_that("the result has the eight elements with their types and lengths", {
  d <- diabetes_xy()
  res <- core_lars(d$x, d$y)
  s <- res$step
  expect_named(res, c("lambda", "varIdx", "varCoeff", "evoDropIdx", "evoAddIdx", "step", "mu", "ignored"))
  expect_type(res$lambda, "double")
  expect_length(res$lambda, s + 1)
  expect_identical(res$lambda[1], 0)
  expect_type(res$varIdx, "list")
  expect_type(res$varCoeff, "list")
  expect_length(res$varIdx, s + 1)
  expect_identical(res$varIdx[[1]], integer(0))
  expect_identical(res$varCoeff[[1]], numeric(0))
  expect_true(all(vapply(res$varIdx, is.integer, logical(1))))
  expect_true(all(vapply(res$varCoeff, is.double, logical(1))))
  expect_identical(lengths(res$varIdx), lengths(res$varCoeff))
  expect_type(res$evoDropIdx, "integer")
  expect_type(res$evoAddIdx, "integer")
  expect_length(res$evoAddIdx, s)
  expect_identical(res$step, 18L)
  expect_type(res$mu, "double")
  expect_length(res$mu, 1)
  expect_identical(res$ignored, integer(0))
  expect_null(names(res$varIdx))
  # the L1 norms are the sums of the absolute coefficients
  expect_equal(res$lambda[-1], vapply(res$varCoeff[-1], function(b) sum(abs(b)), 0))
})

test_that("a run of zero steps has the empty layout", {
  x <- matrix(rnorm(20), 10)
  res <- core_lars(x, rep(1, 10), prints = "Correlation max is equal to 0.")
  expect_identical(res$lambda, 0)
  expect_identical(res$varIdx, list(integer(0)))
  expect_identical(res$varCoeff, list(numeric(0)))
  expect_identical(res$evoDropIdx, integer(0))
  expect_identical(res$evoAddIdx, integer(0))
  expect_identical(res$step, 0L)
})

test_that("integer data are coerced and the set-aside variable is reported", {
  x <- cbind(c(1L, 4L, 2L, 8L, 5L, 7L), c(1L, 4L, 2L, 8L, 5L, 7L), c(3L, 1L, 4L, 1L, 5L, 9L))
  y <- c(2L, 7L, 1L, 8L, 2L, 8L)
  res <- core_lars(x, y)
  ref <- core_lars(x * 1.0, y * 1.0)
  expect_identical(res, ref)
  expect_identical(res$ignored, 2L)
})

test_that("bad arguments become R errors with clear messages", {
  x <- matrix(rnorm(12), 4)
  y <- rnorm(4)
  call <- function(...) {
    a <- list(x, y, 4L, 3L, 10L, 2^-52, FALSE)
    args <- list(...)
    a[as.integer(names(args))] <- args
    expect_prints(do.call(.Call, c(list("lars"), a, PACKAGE = "tolvar")), label = "lars")
  }
  cases <- list(
    list(args = list(`3` = 5L), msg = "x must have nbIndiv = 5 rows and nbVar = 3 columns, not 4 x 3"),
    list(args = list(`4` = 2L), msg = "x must have nbIndiv = 4 rows and nbVar = 2 columns"),
    list(args = list(`2` = rnorm(3)), msg = "y must have nbIndiv = 4 elements, not 3"),
    list(args = list(`3` = 0L), msg = "nbIndiv must be at least 1"),
    list(args = list(`4` = -1L), msg = "nbVar must be at least 1"),
    list(args = list(`1` = replace(x, 5, NA)), msg = "x contains non-finite values"),
    list(args = list(`1` = replace(x, 2, Inf)), msg = "x contains non-finite values"),
    list(args = list(`2` = replace(y, 1, NaN)), msg = "y contains non-finite values"),
    list(args = list(`1` = as.vector(x)), msg = "x must be a numeric matrix, not a double vector of length 12"),
    list(args = list(`5` = 1:2), msg = "maxSteps must be a single whole number, not an integer vector of length 2"),
    list(args = list(`7` = "yes"), msg = "verbose must be TRUE or FALSE"),
    list(args = list(`1` = matrix(letters[1:12], 4)), msg = "x must be a numeric matrix, not a 4 x 3 character matrix")
  )
  for (case in cases) expect_error(do.call(call, case$args), case$msg)
  # the session is intact after the errors
  expect_identical(do.call(call, list())$step > 0L, TRUE)
})

test_that("nothing is written without verbose; the exact lines with it", {
  quiet <- child_stdout(c(
    "x <- as.matrix(datasets::longley[, 1:6]); y <- datasets::longley$Employed",
    "invisible(.Call('lars', x, y, 16L, 6L, 18L, 2^-52, FALSE, PACKAGE = 'tolvar'))"))
  expect_length(quiet, 0)

  constant <- child_stdout(c(
    "invisible(.Call('lars', matrix(1:6 + 0, 3), c(2, 2, 2), 3L, 2L, 6L, 2^-52, FALSE, PACKAGE = 'tolvar'))"))
  expect_identical(rawToChar(constant), "Correlation max is equal to 0.")

  loud <- child_stdout(c(
    "x <- cbind(c(1, 4, 2, 8, 5, 7), c(1, 4, 2, 8, 5, 7), c(3, 1, 4, 1, 5, 9))",
    "y <- c(2, 7, 1, 8, 2, 8)",
    "invisible(.Call('lars', x, y, 6L, 3L, 9L, 1e-10, TRUE, PACKAGE = 'tolvar'))"))
  lines <- strsplit(rawToChar(loud), "\n", fixed = TRUE)[[1]]
  expect_match(lines[1], "^Temps conversion des donn\u00e9es:[0-9.e+-]+s$")
  expect_identical(charToRaw(sub(":.*", ":", lines[1])),
                   as.raw(c(0x54, 0x65, 0x6d, 0x70, 0x73, 0x20, 0x63, 0x6f, 0x6e, 0x76, 0x65, 0x72, 0x73, 0x69,
                            0x6f, 0x6e, 0x20, 0x64, 0x65, 0x73, 0x20, 0x64, 0x6f, 0x6e, 0x6e, 0xc3, 0xa9, 0x65,
                            0x73, 0x3a)))
  expect_identical(lines[2:5], c("######################################",
                                 "########### LARS ALGORITHM ###########",
                                 "######################################", ""))
  expect_identical(lines[6:8], c("Step 1 : Variable 1 added", "Step 1 : Variable 2 added",
                                 "Step 1 : Variable 2 dropped (colinearity)"))
  n <- length(lines)
  expect_match(lines[n - 4], "^Algorithm finished in [0-9.e+-]+s$")
  expect_match(lines[n - 3], "^Number of steps: [0-9]+$")
  expect_identical(lines[n - 2], "Number of active variables: 2")
  expect_match(lines[n - 1], "^Temps lars:[0-9.e+-]+s$")
  expect_match(lines[n], "^Temps extraction des donn\u00e9es:[0-9.e+-]+s$")
  expect_identical(lines[n - 5], "")
})

test_that("the early-end message written is the one of the reason the path ended", {
  skip_if_not_installed("processx")
  set.seed(12)
  wide <- matrix(rnorm(8 * 20), 8)
  tall <- matrix(rnorm(40 * 5), 40)
  designs <- list(
    wide = list(x = wide, y = rnorm(8)),                                     # an exact fit
    tall = list(x = tall, y = rnorm(40)),                                    # least squares
    constant_response = list(x = tall, y = rep(2, 40)),
    noise_free = list(x = tall, y = drop(tall[, 1:2] %*% c(1, -2))),
    duplicated = list(x = cbind(tall, tall[, 2]), y = rnorm(40)),
    step_bound = list(x = wide, y = rnorm(8), max_steps = 3L),
    diabetes = diabetes_xy()
  )
  message_of <- c("zero correlation" = "Correlation max is equal to 0.",
                  "no candidate" = "No variable selected for add in the add step.\n")
  seen <- character(0)
  for (name in names(designs)) for (fused in c(FALSE, TRUE)) {
    d <- designs[[name]]
    steps <- if (is.null(d$max_steps)) 3L * min(dim(d$x)) else d$max_steps
    entry <- if (fused) "fusion" else "lars"
    out <- process_stdout(.Call(entry, d$x, d$y, nrow(d$x), ncol(d$x), steps, 2^-52, FALSE, PACKAGE = "tolvar"))
    opts <- list(max_steps = steps, eps = 2^-52, verbose = FALSE, fused = fused, normalize = FALSE, threads = 1L)
    stop <- .Call("pathFit", d$x, d$y, opts, PACKAGE = "tolvar")$stop
    expected <- if (stop %in% names(message_of)) message_of[[stop]] else ""
    expect_identical(out$output, expected, label = paste(entry, name, stop))
    seen <- c(seen, stop)
  }
  expect_true(all(c("zero correlation", "least squares", "step bound") %in% seen))
})
