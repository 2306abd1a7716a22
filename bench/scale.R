# Scale invariance of the path: x and y multiplied by 1e-6, 1 and 1e6 in all
# nine combinations, against the unscaled path of diabetes and longley.
# Run after `make install`: R_LIBS=.Rlib Rscript bench/scale.R
suppressMessages(library(tolvar))
source(file.path("tests", "testthat", "helper-paths.R"))
for (name in c("diabetes", "longley")) {
  d <- if (name == "diabetes") diabetes_xy() else longley_data()
  base <- core_lars(d$x, d$y)
  B0 <- path_matrix(base, ncol(d$x))
  worst <- 0
  steps <- integer(0)
  same_records <- TRUE
  for (sx in c(1e-6, 1, 1e6)) for (sy in c(1e-6, 1, 1e6)) {
    r <- core_lars(d$x * sx, d$y * sy)
    steps <- c(steps, r$step)
    same_records <- same_records && identical(r$evoAddIdx, base$evoAddIdx) && identical(r$evoDropIdx, base$evoDropIdx)
    worst <- max(worst, max(abs(path_matrix(r, ncol(d$x)) * sx / sy - B0)) / max(abs(B0)))
  }
  cat(sprintf("%-9s steps %s, same add/drop records: %s, worst relative difference %.2g\n", name,
              paste(unique(steps), collapse = "/"), same_records, worst))
}
