# Installs the R packages that building and testing tolvar need and that are
# not installed yet, into the project-local library given as first argument,
# from the R installation's configured repository.
args <- commandArgs(trailingOnly = TRUE)
lib <- if (length(args) >= 1) args[[1]] else ".Rlib"
pkgs <- if (length(args) >= 2) args[-1] else c("Rcpp", "testthat")
dir.create(lib, showWarnings = FALSE, recursive = TRUE)
.libPaths(c(normalizePath(lib), .libPaths()))
missing <- pkgs[!vapply(pkgs, requireNamespace, logical(1), quietly = TRUE)]
if (length(missing)) {
  repos <- getOption("repos")
  if (is.null(repos) || any(repos == "@CRAN@")) {
    stop("no package repository is configured; set options(repos = ...) in your Rprofile")
  }
  message("installing into ", lib, ": ", paste(missing, collapse = ", "))
  install.packages(missing, lib = lib, quiet = TRUE)
  still <- missing[!vapply(missing, requireNamespace, logical(1), quietly = TRUE)]
  if (length(still)) stop("could not install: ", paste(still, collapse = ", "))
}
