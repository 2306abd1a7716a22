# The families of tests/testthat/test-sparse-gram.R (and the ties of +-1
# columns) over many seeds: each design given as a sparse matrix (the Gram
# route) and as a dense one (the thin QR). Counts the designs whose sparse
# path breaks the lasso conditions (beyond 1e-8 in units of rounding), whose
# variables differ from the dense path's above the rounding level of the
# penalty, and whose coefficients, fitted values or penalties differ beyond
# the suite's tolerances.
#
#   Rscript bench/sparse_gram_families.R [first seed = 1] [last seed = 1000]
args <- commandArgs(trailingOnly = TRUE)
seeds <- seq(if (length(args) >= 1) as.integer(args[[1]]) else 1L, if (length(args) >= 2) as.integer(args[[2]]) else 1000L)
suppressMessages({ library(tolvar); library(Matrix) })
for (f in list.files("tests/testthat", "^helper-.*[.]R$", full.names = TRUE)) source(f)
# the family generators and path_gap of the test file (everything before its first test)
src <- readLines("tests/testthat/test-sparse-gram.R")
eval(parse(text = src[seq_len(grep("^test_that", src)[1] - 1L)]))
tight <- c(coef = 1e-10, fitted = 1e-10, lambda = 1e-10)
families <- list(
  "near copies" = list(make = function(s) near_copies(s, c(-6, -1)), tol = c(coef = Inf, fitted = 1e-7, lambda = 1e-7)),
  "duplicated columns" = list(make = duplicated_columns, tol = tight),
  "mixed scales" = list(make = function(s) mixed_scales(s, c(4, 8)), tol = tight),
  "constant columns" = list(make = constant_columns, tol = tight),
  "sparse scales 1e+-3" = list(make = function(s) { d <- sparse_design(s); d$x <- as.matrix(d$x); d },
                               tol = c(coef = 1e-9, fitted = 1e-10, lambda = 1e-10)),
  "ties +-1" = list(make = ties, tol = NULL))
for (name in names(families)) {
  f <- families[[name]]
  conditions <- variables <- values <- integer()
  worst <- c(coef = 0, fitted = 0, lambda = 0)
  for (seed in seeds) {
    d <- f$make(seed)
    a <- suppressMessages(lasso_path(sparse_of(d$x), d$y, normalize = d$normalize))
    if (fit_violation(a, d$x) > 1e-8) conditions <- c(conditions, seed)
    # exact ties are split by rounding: either order is a lasso path
    if (is.null(f$tol)) next
    b <- suppressMessages(lasso_path(d$x, d$y, normalize = d$normalize))
    gap <- path_gap(a, b, d$x, d$y)
    if (is.null(gap)) { variables <- c(variables, seed); next }
    worst <- pmax(worst, gap)
    if (any(gap > f$tol)) values <- c(values, seed)
  }
  show <- function(v) if (length(v)) paste0(length(v), " (seeds ", paste(head(v, 8), collapse = ", "), if (length(v) > 8) ", ..." else "", ")") else "0"
  cat(sprintf("| %s | %d-%d | %s | %s | %s | %s |\n", name, min(seeds), max(seeds), show(conditions),
              if (is.null(f$tol)) "–" else show(variables), if (is.null(f$tol)) "–" else show(values),
              if (is.null(f$tol)) "–" else paste(sprintf("%.0e", worst), collapse = " / ")))
}
