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
  # With TOLVAR_DEBIAN_FIRST=1, as root on Debian, what Debian packages
  # (r-cran-*) is taken from there first, with the missing dependencies:
  # heavy compiled packages (igraph) then need no compiler or system headers.
  if (identical(Sys.getenv("TOLVAR_DEBIAN_FIRST"), "1") && nzchar(Sys.which("apt-get")) &&
      identical(Sys.info()[["effective_user"]], "root")) {
    db <- available.packages()
    needed <- unique(c(missing, unlist(tools::package_dependencies(
      intersect(missing, rownames(db)), db = db, recursive = TRUE,
      which = c("Depends", "Imports", "LinkingTo")))))
    needed <- needed[!vapply(needed, requireNamespace, logical(1), quietly = TRUE)]
    debs <- paste0("r-cran-", tolower(needed))
    debs <- debs[vapply(debs, function(d)
      system2("apt-cache", c("show", d), stdout = FALSE, stderr = FALSE) == 0, logical(1))]
    if (length(debs)) {
      message("installing from Debian: ", paste(debs, collapse = ", "))
      system2("apt-get", c("install", "-y", "-qq", debs), stdout = FALSE,
              env = "DEBIAN_FRONTEND=noninteractive")
    }
    missing <- missing[!vapply(missing, requireNamespace, logical(1), quietly = TRUE)]
  }
  if (length(missing)) message("installing into ", lib, ": ", paste(missing, collapse = ", "))
  if (length(missing)) install.packages(missing, lib = lib, quiet = TRUE)
  still <- missing[!vapply(missing, requireNamespace, logical(1), quietly = TRUE)]
  if (length(still)) stop("could not install: ", paste(still, collapse = ", "))
}
