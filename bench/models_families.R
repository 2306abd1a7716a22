# Every model of lasso_path() against its own optimality conditions at every
# breakpoint (tests/testthat/helper-models.R) on the test suite's families
# (exact ties, duplicated columns, uneven scales, Gaussian) over many seeds:
#   Rscript bench/models_families.R [seeds per family, 1000]
# Prints, per family and model, the number of designs and the worst
# violation (relative to the first penalty level), and the designs beyond
# 1e-9.
suppressMessages(library(tolvar))
source(file.path("tests", "testthat", "helper-models.R"))
args <- commandArgs(trailingOnly = TRUE)
seeds <- if (length(args)) as.integer(args[[1]]) else 1000L
models <- list(lasso = list(), positive = list(positive = TRUE), weights = list(weights = TRUE),
               factors = list(penalty_factor = TRUE), no_intercept = list(intercept = FALSE),
               all = list(weights = TRUE, penalty_factor = TRUE, intercept = FALSE),
               positive_weighted = list(positive = TRUE, weights = TRUE, intercept = FALSE),
               lar = list(type = "lar"), lar_weighted = list(type = "lar", weights = TRUE, penalty_factor = TRUE),
               stagewise = list(type = "stagewise"),
               stagewise_weighted = list(type = "stagewise", weights = TRUE, intercept = FALSE))
rows <- list()
bad <- list()
for (kind in c("gauss", "ties", "duplicates", "scales")) for (model in names(models)) {
  worst <- 0
  for (seed in seq_len(seeds)) {
    d <- model_family(kind, seed)
    d$pf[1] <- 1
    m <- models[[model]]
    if (isTRUE(m$positive)) d$pf[d$pf == 0] <- 1
    normalize <- seed %% 3 != 0
    args <- list(x = d$x, y = d$y, normalize = normalize, type = if (is.null(m$type)) "lasso" else m$type,
                 positive = isTRUE(m$positive), weights = if (isTRUE(m$weights)) d$w,
                 penalty_factor = if (isTRUE(m$penalty_factor)) d$pf,
                 intercept = if (is.null(m$intercept)) TRUE else m$intercept)
    fit <- tryCatch(suppressWarnings(suppressMessages(do.call(lasso_path, args))), error = function(e) e)
    if (inherits(fit, "error")) { bad[[length(bad) + 1L]] <- c(kind, model, seed, conditionMessage(fit)); next }
    pb <- model_problem(d$x, d$y, weights = args$weights, penalty_factor = args$penalty_factor,
                        intercept = args$intercept, normalize = normalize)
    v <- switch(args$type, lasso = lasso_kkt(pb, fit, positive = args$positive), lar = lar_kkt(pb, fit),
                stagewise = stagewise_conditions(pb, fit))
    if (!is.finite(v) || v > 1e-9) bad[[length(bad) + 1L]] <- c(kind, model, seed, format(v, digits = 3))
    worst <- max(worst, v)
  }
  rows[[length(rows) + 1L]] <- data.frame(family = kind, model = model, designs = seeds, worst = worst)
  cat(kind, model, seeds, format(worst, digits = 3), "\n")
}
print(do.call(rbind, rows), row.names = FALSE)
cat(length(bad), "designs beyond 1e-9 or failing\n")
for (b in head(bad, 40)) cat(paste(b, collapse = " "), "\n")
