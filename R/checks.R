# Argument checks shared by the user functions. Each stops with a message
# that names the argument and says what is wrong, before the core is called.

stop_arg <- function(...) stop(paste0(...), call. = FALSE)

# `values = FALSE` leaves the check of a double matrix's values to the core
# (the pass that reduces tall rows reads them anyway).
check_design <- function(x, arg = "x", values = TRUE) {
  x <- as_design_matrix(x, arg)
  # A sparse dgCMatrix goes to the core as it is: the core reads its slots
  # and checks them (no dense copy in R).
  if (inherits(x, "dgCMatrix")) {
    if (ncol(x) < 1L) stop_arg("`", arg, "` has no columns")
    if (anyNA(x@x)) stop_arg("`", arg, "` has missing values (NA or NaN)")
    if (any(!is.finite(x@x))) stop_arg("`", arg, "` has infinite values")
    if (is.null(colnames(x))) colnames(x) <- paste0("V", seq_len(ncol(x)))
    return(x)
  }
  if (is.data.frame(x)) {
    bad <- !vapply(x, function(col) is.numeric(col) || is.logical(col), logical(1))
    if (any(bad)) {
      kind <- if (any(vapply(x[bad], is.factor, logical(1)))) "a factor" else "not numeric"
      stop_arg("`", arg, "` has columns that are ", kind, ": ", paste(names(x)[bad], collapse = ", "),
               "; convert them to numbers (for example with model.matrix()) first, or use the formula ",
               "interface")
    }
    x <- as.matrix(x)
  }
  if (is.factor(x)) stop_arg("`", arg, "` is a factor; it must be a numeric matrix")
  if (is.vector(x) && (is.numeric(x) || is.logical(x))) x <- matrix(x, ncol = 1L)
  if (!is.matrix(x) || !(is.numeric(x) || is.logical(x)))
    stop_arg("`", arg, "` must be a numeric matrix or a data frame of numeric columns")
  if (values || !is.double(x)) check_values(x, arg)
  if (ncol(x) < 1L) stop_arg("`", arg, "` has no columns")
  if (!is.double(x)) storage.mode(x) <- "double"
  x
}

# The values of a base matrix, in one pass in the core, without a copy.
check_values <- function(x, arg = "x") {
  bad <- .Call("nonFiniteValues", x, PACKAGE = "tolvar")
  if (bad == 1L) stop_arg("`", arg, "` has missing values (NA or NaN)")
  if (bad == 2L) stop_arg("`", arg, "` has infinite values")
}

# `expr` (the checks of the other arguments) when the values of x were left
# to the core's reduction (`deferred`): should one of them fail, x is
# scanned first, so that the first error is the one check_design() would
# have given.
x_first <- function(deferred, x, expr) {
  if (!deferred) return(expr)
  withCallingHandlers(expr, error = function(e) check_values(x))
}

# A matrix of the Matrix package in the form the core reads: every sparse
# class (triplet, compressed rows, symmetric, triangular, diagonal, logical,
# pattern) becomes a dgCMatrix without a dense copy, logical values and the
# entries of a pattern matrix counting as 1 and 0 as dense logical matrices
# do; a dense Matrix class becomes a base matrix. Anything else is returned
# as it is for the checks of base matrices and data frames.
as_design_matrix <- function(x, arg) {
  if (!isS4(x) || !methods::is(x, "Matrix")) {
    if (isS4(x) || (is.object(x) && !is.data.frame(x) && !is.matrix(x) && !is.factor(x) &&
                    !inherits(x, "AsIs")))
      stop_arg("`", arg, "` is of class ", paste0("\"", class(x)[1L], "\""), "; it must be a numeric matrix ",
               "(base or of the Matrix package) or a data frame of numeric columns")
    return(x)
  }
  if (!methods::is(x, "dMatrix") && !methods::is(x, "lMatrix") && !methods::is(x, "nMatrix"))
    stop_arg("`", arg, "` is a \"", class(x)[1L], "\" matrix; it must hold numbers (a double, logical or ",
             "pattern Matrix class)")
  if (methods::is(x, "sparseMatrix")) {
    if (inherits(x, "dgCMatrix")) return(x)
    x <- methods::as(methods::as(methods::as(x, "CsparseMatrix"), "generalMatrix"), "dMatrix")
    return(x)
  }
  as.matrix(x)
}

# Column names of a design, V1, V2, ... where it has none.
design_names <- function(x) {
  nm <- colnames(x)
  # "V1", "V2", ... from the core, in a fifth of sprintf()'s time (which
  # takes 1.5 ms at 1e4 columns, a few per cent of a wide path)
  if (is.null(nm)) nm <- .Call("defaultColumnNames", ncol(x), PACKAGE = "tolvar")
  nm
}

# The response as a double vector. One response column only: a data frame
# or matrix of one column is that column. The path is the least-squares
# lasso whatever y holds; a response of two values (0/1, logical, a factor of
# two levels, coded 0 for the first level and 1 for the second) is fitted as
# numbers, which is a linear probability model and not a logistic
# regression: a message says so. The codes of a factor of more levels are no
# measurements, and such a factor is refused.
check_response <- function(y, n) {
  if (is.data.frame(y) || is.matrix(y)) {
    k <- NCOL(y)
    if (k != 1L)
      stop_arg("`y` has ", k, " columns: one response column is expected (a vector, or a matrix or data ",
               "frame of one column)")
    y <- if (is.data.frame(y)) y[[1L]] else drop(y)
  }
  binary <- NULL
  if (is.factor(y)) {
    lev <- levels(y)
    if (length(lev) != 2L)
      stop_arg("`y` is a factor of ", length(lev), " level", if (length(lev) != 1L) "s",
               "; the least-squares lasso needs a numeric response (a factor of two levels is fitted as 0/1)")
    binary <- paste0("`y` is a factor, coded 0 for \"", lev[1L], "\" and 1 for \"", lev[2L], "\"")
    y <- as.integer(y) - 1L
  }
  if (!is.numeric(y) && !is.logical(y)) stop_arg("`y` must be a numeric vector")
  if (anyNA(y)) stop_arg("`y` has missing values (NA or NaN)")
  if (any(!is.finite(y))) stop_arg("`y` has infinite values")
  if (length(y) != n)
    stop_arg("`x` and `y` have different lengths: ", n, " rows in `x`, ", length(y), " values in `y`")
  if (n < 2L) stop_arg("`x` and `y` need at least 2 rows (observations), not ", n)
  y <- as.double(y)
  if (is.null(binary) && (y[1L] == 0 || y[1L] == 1) && all(y == 0 | y == 1) && any(y == 0) && any(y == 1))
    binary <- "`y` holds only the values 0 and 1"
  if (!is.null(binary))
    message(binary, ": the least-squares lasso is fitted (a linear probability model, ",
            "not a logistic regression)")
  y
}

check_count <- function(value, arg, lower = 0) {
  if (!is.numeric(value) || length(value) != 1L || is.na(value) || value != round(value) || value < lower)
    stop_arg("`", arg, "` must be a single whole number of at least ", lower)
  as.integer(min(value, .Machine$integer.max))
}

# The largest tolerance that keeps a lasso path. eps is the solver's tolerance
# for ties between correlations and for colinearity (a column is set aside
# when the part of it outside the span of the active columns is below eps
# relative to its norm). On normalized designs with nearly duplicated columns
# (differences of 1e-6 to 1e-1 relative), eps = 1e-5 already gives paths that
# break the lasso conditions; up to 1e-6 every path checked kept them.
max_eps <- 1e-6

check_eps <- function(eps) {
  if (!is.numeric(eps) || length(eps) != 1L || !is.finite(eps) || eps < 0 || eps > max_eps)
    stop_arg("`eps` must be a single non-negative number of at most ", format(max_eps),
             " (larger tolerances no longer give a lasso path), not ", format(eps)[1])
  as.double(eps)
}

check_flag <- function(value, arg) {
  if (!is.logical(value) || length(value) != 1L || is.na(value)) stop_arg("`", arg, "` must be TRUE or FALSE")
  value
}
