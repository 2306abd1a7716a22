# Latency of Ctrl-C on long fits: for every entry point, a child R session
# is sent SIGINT 1 s (the R functions: 3 s) into a long fit, several times;
# prints the median, smallest and largest time from the signal to the child's
# interrupt handler. Uses the child and fits of tests/testthat/test-interrupt.R.
# Run: Rscript bench/interrupt.R [tries]   (from the repository root)
suppressMessages(library(tolvar))
source(file.path("tests", "testthat", "helper-interrupt.R"))
args <- commandArgs(trailingOnly = TRUE)
tries <- if (length(args)) as.integer(args[1]) else 5L
cases <- names(interrupt_cases())
lat <- matrix(NA_real_, length(cases), tries, dimnames = list(cases, NULL))
for (t in seq_len(tries)) {
  got <- interrupt_in_child(cases)
  for (name in cases)
    lat[name, t] <- if (identical(got[[name]]$status, "finished")) Inf else got[[name]]$latency
}
ms <- function(v) sprintf("%.1f", 1000 * v)
cat(sprintf("%-18s %10s %10s %10s   (ms over %d tries)\n", "entry point", "median", "min", "max", tries))
for (name in cases)
  cat(sprintf("%-18s %10s %10s %10s\n", name, ms(median(lat[name, ])), ms(min(lat[name, ])), ms(max(lat[name, ]))))
