# The child R session of the interrupt tests: runs the long fit of each case
# named on the command line under tryCatch(interrupt = ), writes when it
# started and when the handler ran, then runs the small fit in the same
# session. Arguments: the helper file, the exchange folder, the cases.
args <- commandArgs(trailingOnly = TRUE)
source(args[1])
dir <- args[2]
names <- strsplit(args[3], ",", fixed = TRUE)[[1]]
suppressPackageStartupMessages(library(tolvar))
data <- interrupt_data()
cases <- interrupt_cases()
put <- function(value, file) {
  tmp <- file.path(dir, paste0(".", file))
  saveRDS(value, tmp)
  file.rename(tmp, file.path(dir, file))
}
writeLines(as.character(Sys.getpid()), file.path(dir, ".pid"))
invisible(file.rename(file.path(dir, ".pid"), file.path(dir, "pid")))
for (k in seq_along(names)) {
  fit <- cases[[names[k]]]
  caught <- NA_real_
  file.create(file.path(dir, paste0("started-", k)))
  # An error instead of R's interrupt is reported, not fatal.
  status <- tryCatch({
    fit(long_data(data, names[k]))
    "finished"
  }, interrupt = function(e) {
    caught <<- as.numeric(Sys.time())
    "interrupted"
  }, error = function(e) {
    caught <<- as.numeric(Sys.time())
    paste("error:", conditionMessage(e))
  })
  second <- tryCatch(fit(data$small), error = function(e) conditionMessage(e))
  put(list(status = status, caught = caught, second = second), paste0("report-", k, ".rds"))
}
invisible(file.create(file.path(dir, "done")))
