# The models of tall rows before and after a change, in fresh processes:
#   Rscript bench/models_tall.R <library before> <library after> [reps] [n] [p]
# BENCH_MODELS: the models of bench/models_tall_one.R to time (comma-separated;
# cv_<model> for its 10-fold cross-validation).
# Each round runs every model and the plain lasso with both libraries in
# turn; a time is the median of the rounds, a ratio the median of the
# ratios of the pairs run together (model / plain lasso of the same library).
args <- commandArgs(trailingOnly = TRUE)
libs <- c(before = args[[1]], after = args[[2]])
reps <- if (length(args) > 2) as.integer(args[[3]]) else 5L
n <- if (length(args) > 3) args[[4]] else "1e5"
p <- if (length(args) > 4) args[[5]] else "100"
rscript <- file.path(R.home("bin"), "Rscript")
models <- strsplit(Sys.getenv("BENCH_MODELS", "weights,no_intercept,both,weights_norm,both_norm"), ",")[[1]]
one <- function(lib, model) {
  out <- system2(rscript, c(file.path("bench", "models_tall_one.R"), lib, model, n, p), stdout = TRUE, stderr = FALSE)
  as.numeric(strsplit(sub("^RESULT ", "", grep("^RESULT ", out, value = TRUE)), " ")[[1]])
}
rows <- list()
for (r in seq_len(reps))
  for (m in models)
    for (v in names(libs)) {
      # the plain lasso's fit (not its cross-validation): a cross-validation's ratio is to one fit
      plain <- one(libs[[v]], if (grepl("_norm$", m)) "lasso_norm" else "lasso")
      fit <- one(libs[[v]], m)
      rows[[length(rows) + 1]] <- data.frame(model = m, lib = v, time = fit[1], mb = fit[2], plain = plain[1],
                                             ratio = fit[1] / plain[1])
    }
d <- do.call(rbind, rows)
cat(sprintf("%s x %s, %d rounds\n| model | library | time | peak MB beyond the data | plain lasso | model / lasso |\n|---|---|---|---|---|---|\n", n, p, reps))
for (m in models) for (v in names(libs)) {
  s <- d[d$model == m & d$lib == v, ]
  cat(sprintf("| %s | %s | %.3g s | %.1f | %.3g s | %.2f |\n", m, v, median(s$time), median(s$mb), median(s$plain),
              median(s$ratio)))
}
