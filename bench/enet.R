# The elastic-net path (lambda2 = 1) against tolvar's own lasso on the same
# data, CRAN elasticnet's enet (the same path) and glmnet (alpha = 0.5 on a
# grid of 100 penalties, context only), and with weights and penalty
# factors against the lasso with the same (lasso_models, enet_models), in
# fresh processes; medians of
# `reps` runs, peak memory over the process's baseline.
#   Rscript bench/enet.R [reps]            (from the repository's root, after make install)
# One run: Rscript bench/enet.R one <shape> <method> <max_steps>
lib <- file.path(getwd(), ".Rlib")
if (dir.exists(lib)) .libPaths(c(lib, .libPaths()))

status_mb <- function(field) {
  l <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
  as.numeric(strsplit(trimws(sub(".*:", "", l)), " +")[[1]][1]) / 1024
}

shape_data <- function(shape) {
  set.seed(1)
  if (shape == "200 x 1e4") { n <- 200; p <- 1e4 } else { n <- 1e5; p <- 100 }
  x <- matrix(rnorm(n * p), n, p)
  y <- drop(x[, 1:20] %*% rnorm(20)) + rnorm(n)
  list(x = x, y = y)
}

args <- commandArgs(TRUE)
if (length(args) && args[1] == "one") {
  shape <- args[2]; method <- args[3]; steps <- as.integer(args[4])
  d <- shape_data(shape)
  suppressMessages({
    if (method %in% c("lasso", "enet", "lasso_models", "enet_models")) library(tolvar)
    if (method == "elasticnet") library(elasticnet)
    if (method == "glmnet") library(glmnet)
  })
  # weights in [0.5, 1.5], one factor in ten 2, three variables unpenalized
  # and three excluded (the models' benchmark's)
  set.seed(3)
  w <- runif(nrow(d$x), 0.5, 1.5)
  pf <- rep(1, ncol(d$x))
  pf[seq(2, ncol(d$x), by = 10)] <- 2
  pf[c(3, 13, 23)] <- 0
  pf[c(5, 15, 25)] <- Inf
  # The measurement itself must not count: the reader and system.time() run
  # (and so are compiled by the JIT) before the high-water mark is reset;
  # the resident size is read after the reset.
  invisible(status_mb("VmHWM")); invisible(system.time(NULL))
  invisible(gc(full = TRUE))
  try(writeLines("5", "/proc/self/clear_refs"), silent = TRUE)
  base <- status_mb("VmRSS")
  t <- system.time(out <- switch(method,
    lasso = suppressWarnings(tolvar::lasso_path(d$x, d$y, max_steps = steps))$steps,
    enet = suppressWarnings(tolvar::lasso_path(d$x, d$y, lambda2 = 1, max_steps = steps))$steps,
    lasso_models = suppressWarnings(tolvar::lasso_path(d$x, d$y, weights = w, penalty_factor = pf,
                                                       max_steps = steps))$steps,
    enet_models = suppressWarnings(tolvar::lasso_path(d$x, d$y, lambda2 = 1, weights = w, penalty_factor = pf,
                                                      max_steps = steps))$steps,
    elasticnet = nrow(elasticnet::enet(d$x, d$y, lambda = 1, max.steps = steps)$beta.pure) - 1L,
    glmnet = length(glmnet::glmnet(d$x, d$y, alpha = 0.5)$lambda),
    # nothing: the floor of the measurement, 0 MB
    empty = 0L))[["elapsed"]]
  cat(sprintf("RESULT %.3f %.1f %d\n", t, status_mb("VmHWM") - base, out))
  quit(save = "no")
}

reps <- if (length(args)) as.integer(args[1]) else 3L
run <- function(shape, method, steps, timeout = 300) {
  res <- replicate(reps, {
    out <- suppressWarnings(system2("timeout", c(timeout, "Rscript", "bench/enet.R", "one", shQuote(shape), method,
                                                 steps), stdout = TRUE, stderr = FALSE))
    line <- grep("^RESULT", out, value = TRUE)
    if (length(line)) as.numeric(strsplit(line, " ")[[1]][-1]) else c(NA, NA, NA)
  })
  res <- matrix(res, nrow = 3)
  c(time = stats::median(res[1, ]), mb = stats::median(res[2, ]), steps = res[3, 1])
}

rows <- list()
for (shape in c("200 x 1e4", "1e5 x 100")) {
  d <- if (shape == "200 x 1e4") c(200, 1e4) else c(1e5, 100)
  # the lasso's own path length, then the elastic net for as many steps and in full
  lasso <- run(shape, "lasso", 8 * min(d[1] - 1, d[2]))
  cases <- list(c("lasso", lasso[["steps"]]), c("enet", lasso[["steps"]]), c("enet", 8 * min(d[1] - 1, d[2])),
                c("elasticnet", lasso[["steps"]]), c("glmnet", 0),
                c("lasso_models", lasso[["steps"]]), c("enet_models", lasso[["steps"]]))
  for (cs in cases) {
    r <- if (cs[1] == "lasso") lasso else run(shape, cs[1], as.integer(cs[2]))
    rows[[length(rows) + 1L]] <- data.frame(shape = shape, method = cs[1], max_steps = as.integer(cs[2]),
                                            steps = r[["steps"]], seconds = r[["time"]], peak_mb = r[["mb"]])
  }
}
tab <- do.call(rbind, rows)
tab$vs_lasso <- round(tab$seconds / tab$seconds[tab$method == "lasso"][match(tab$shape, unique(tab$shape))], 2)
aug <- c("200 x 1e4" = (200 + 1e4) * 1e4 * 8 / 2^20, "1e5 x 100" = (1e5 + 100) * 100 * 8 / 2^20)
tab$augmented_mb <- round(aug[tab$shape])
cat(sprintf("load average %s; %d runs per cell (median)\n", paste(readLines("/proc/loadavg"), collapse = ""), reps))
print(tab, row.names = FALSE)
