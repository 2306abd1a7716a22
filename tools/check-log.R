# Reads the 00check.log of R CMD check and fails (exit status 1) on an ERROR,
# a WARNING, or a NOTE of a check whose name does not match the regular
# expression given as second argument. Prints the Status line and the
# findings. Arguments: the log file, the pattern of the accepted NOTEs.
args <- commandArgs(trailingOnly = TRUE)
lines <- readLines(args[1], warn = FALSE)
accepted <- if (length(args) >= 2) args[2] else "^$"
starts <- grep("^\\* ", lines)
ends <- c(starts[-1] - 1L, length(lines))
bad <- FALSE
for (i in seq_along(starts)) {
  block <- lines[starts[i]:ends[i]]
  found <- regmatches(block, regexpr("(NOTE|WARNING|ERROR)$", block))
  if (!length(found)) next
  level <- c("ERROR", "WARNING", "NOTE")[c("ERROR", "WARNING", "NOTE") %in% found][1]
  name <- sub("^\\* (checking )?(.*?) \\.\\.\\..*$", "\\2", block[1], perl = TRUE)
  ok <- level == "NOTE" && grepl(accepted, name, perl = TRUE)
  if (!ok) bad <- TRUE
  cat(if (ok) "accepted" else "NOT ACCEPTED", level, "of:", paste(block, collapse = "\n"), "\n\n")
}
cat(grep("^Status:", lines, value = TRUE), "\n")
if (bad || !any(grepl("^Status:", lines))) quit(status = 1)
