# Tall designs: a fit whose rows far outnumber its columns runs in memory of
# the order of the data, checked in a child R process whose address space is
# capped (an explicit n x n factor of 10^5 rows would need 80 GB).

# Runs `code` (R source text) in a fresh Rscript under `ulimit -v` of
# `limit_mb` megabytes, with this session's library paths; returns the value
# the child saved with saveRDS() to the file named by the variable `out`, or
# the child's output when it failed.
run_capped <- function(code, limit_mb, timeout = 600) {
  script <- tempfile(fileext = ".R")
  out <- tempfile(fileext = ".rds")
  log <- tempfile(fileext = ".log")
  on.exit(unlink(c(script, out, log)), add = TRUE)
  writeLines(c(sprintf("out <- %s", deparse(out)), code), script)
  rscript <- file.path(R.home("bin"), "Rscript")
  cmd <- sprintf("ulimit -v %d && exec %s --vanilla %s", as.integer(limit_mb * 1024),
                 shQuote(rscript), shQuote(script))
  libs <- paste(.libPaths(), collapse = .Platform$path.sep)
  status <- system2("sh", c("-c", shQuote(cmd)), stdout = log, stderr = log,
                    env = paste0("R_LIBS=", shQuote(libs)), timeout = timeout)
  if (!identical(as.integer(status), 0L) || !file.exists(out))
    return(paste(c(sprintf("child exited with status %s", status), readLines(log)), collapse = "\n"))
  readRDS(out)
}

test_that("a 100000 x 50 fit runs under a 2 GB address-space limit and ends at least squares", {
  skip_on_cran()
  skip_on_os("windows")
  res <- run_capped(c(
    "suppressMessages(library(tolvar))",
    "set.seed(42)",
    "n <- 100000L; p <- 50L",
    "x <- matrix(rnorm(n * p), n, p)",
    "y <- drop(x %*% seq(-1, 1, length.out = p)) + 5 + rnorm(n)",
    "fit <- lasso_path(x, y, normalize = FALSE)",
    "ls <- lm(y ~ x)",
    "S <- fit$steps",
    "saveRDS(list(beta = as.numeric(fit$beta[, S + 1L]), a0 = unname(fit$a0[S + 1L]),",
    "             rss = fit$rss[S + 1L], ls_beta = unname(coef(ls)[-1]),",
    "             ls_a0 = unname(coef(ls)[1]), ls_rss = sum(residuals(ls)^2),",
    "             rss_path = fit$rss, df = unname(fit$df[S + 1L])), out)"
  ), limit_mb = 2048)
  if (is.character(res)) fail(res)
  expect_equal(res$df, 50)
  expect_lt(max(abs(res$beta - res$ls_beta)), 1e-9 * max(abs(res$ls_beta)))
  expect_lt(abs(res$a0 - res$ls_a0), 1e-9 * max(abs(res$ls_a0), 1))
  expect_lt(abs(res$rss - res$ls_rss), 1e-9 * res$ls_rss)
  # The RSS along the path (compressed residual plus the part of y outside
  # the columns) falls from the null model's to the least-squares one.
  expect_true(all(diff(res$rss_path) <= 1e-8 * res$rss_path[1]))
})
