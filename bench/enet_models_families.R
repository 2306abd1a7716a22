# The elastic net with the models' arguments over many designs (the suite
# runs a few dozen):  Rscript bench/enet_models_families.R [seeds, 500]
# (after make install). For each family of the model tests (gauss, ties,
# duplicates, scales), each model (weights, penalty factors with 0 and Inf,
# no intercept, positive, raw scales) and lambda2 in {1e-3, 0.05, 4, 100}:
# the largest difference to the lasso path of the explicitly augmented
# design (coefficients relative to the largest, penalty levels relative to
# the first), the worst violation of the augmented problem's conditions, and
# the designs whose path differs in length or beyond 1e-9.
# Result of 300 seeds (2026-12-26, 28800 paths): no design beyond; the
# largest path difference 1.8e-11 (duplicates, raw scales), the largest
# violation of the conditions 1.8e-14 (scales, raw scales).
lib <- file.path(getwd(), ".Rlib")
if (dir.exists(lib)) .libPaths(c(lib, .libPaths()))
suppressMessages(library(tolvar))
source(file.path("tests", "testthat", "helper-models.R"))
source(file.path("tests", "testthat", "helper-enet-models.R"))
seeds <- as.integer(commandArgs(TRUE)[1])
if (is.na(seeds)) seeds <- 500L
rows <- list()
for (kind in c("gauss", "ties", "duplicates", "scales")) for (name in names(enet_models)) {
  m <- enet_models[[name]]
  worst_path <- 0; worst_kkt <- 0; beyond <- character(0); designs <- 0L
  for (seed in seq_len(seeds)) {
    d <- model_family(kind, seed)
    for (l2 in c(1e-3, 0.05, 4, 100)) {
      designs <- designs + 1L
      fit <- fit_enet_model(d, m, l2)
      pb <- problem_of(d, m)
      aug <- augmented_enet(pb, d$y, l2, model_args(d, m)$penalty_factor, positive = isTRUE(m$positive))
      if (fit$steps != aug$fit$steps) { beyond <- c(beyond, sprintf("%d/%g (steps %d, %d)", seed, l2, fit$steps,
                                                                       aug$fit$steps)); next }
      dp <- max(max(abs(as.matrix(fit$beta) - aug$beta)) / max(abs(aug$beta), 1e-300),
                max(abs(fit$lambda - aug$fit$lambda)) / fit$lambda[1])
      dk <- augmented_kkt(pb, d$y, fit, aug, positive = isTRUE(m$positive))
      worst_path <- max(worst_path, dp); worst_kkt <- max(worst_kkt, dk)
      if (!(dp <= 1e-9 && dk <= 1e-9)) beyond <- c(beyond, sprintf("%d/%g (%.1e, %.1e)", seed, l2, dp, dk))
    }
  }
  rows[[length(rows) + 1L]] <- data.frame(family = kind, model = name, designs = designs,
                                          path = signif(worst_path, 2), conditions = signif(worst_kkt, 2),
                                          beyond = length(beyond))
  if (length(beyond)) cat(kind, name, "beyond:", head(beyond, 10), "\n")
}
print(do.call(rbind, rows), row.names = FALSE)
