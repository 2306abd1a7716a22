# Rows in blocks: data that need not be in memory at once. Each block is
# reduced to its p x p summaries where it is read (in this session, or in a
# worker of the future framework for blocks in files or in memory), only the
# summaries travel, and they are merged exactly in the core.

# A source of row blocks
#
# See the help page `?row_blocks`.
row_blocks <- function(x = NULL, query = NULL, files = NULL, formula = NULL, chunk_rows = 100000L,
                       levels = NULL, folds = NULL, weights = NULL) {
  if (!is.null(formula) && !inherits(formula, "formula")) stop_arg("`formula` must be a formula such as `y ~ .`")
  if (!is.null(levels) && (!is.list(levels) || is.null(names(levels)) || any(!nzchar(names(levels)))))
    stop_arg("`levels` must be a named list giving the levels of factors of the formula")
  if (!is.null(folds) && (!is.character(folds) || length(folds) != 1L || !nzchar(folds)))
    stop_arg("`folds` must be the name of the column that gives each row's fold")
  if (!is.null(folds) && is.null(formula))
    stop_arg("a fold column (`folds`) is read from data frames: give `formula` too")
  if (!is.null(weights) && (!is.character(weights) || length(weights) != 1L || !nzchar(weights)))
    stop_arg("`weights` must be the name of the column that gives each row's weight")
  if (!is.null(weights) && is.null(formula))
    stop_arg("a weight column (`weights`) is read from data frames: give `formula` too")
  src <- list(formula = formula, levels = levels, fold_column = folds, weight_column = weights)
  if (!is.null(files)) {
    if (!is.null(x) || !is.null(query))
      stop_arg("give the blocks either as `x`, as `files` or as a connection and `query`")
    if (!is.character(files) || !length(files) || anyNA(files)) stop_arg("`files` must be the paths of the block files")
    ext <- tolower(tools::file_ext(files))
    bad <- !ext %in% c("rds", "csv")
    if (any(bad)) stop_arg("the block files must be .rds or .csv files, not '", files[bad][1], "'")
    if (any(ext == "csv") && is.null(formula)) stop_arg(".csv block files hold data frames: give `formula`")
    src$kind <- "files"
    src$items <- as.list(normalizePath(files, mustWork = FALSE))
  } else if (inherits(x, "DBIConnection")) {
    if (!requireNamespace("DBI", quietly = TRUE)) stop_arg("a database connection needs the DBI package")
    if (!is.character(query) || length(query) != 1L || !nzchar(query))
      stop_arg("`query` must be the SQL query that gives the rows")
    if (is.null(formula)) stop_arg("the rows of a query are a data frame: give `formula`")
    src$kind <- "query"
    src$con <- x
    src$query <- query
    src$chunk_rows <- check_count(chunk_rows, "chunk_rows", lower = 1)
  } else if (is.list(x) && !is.data.frame(x)) {
    if (!length(x)) stop_arg("`x` must hold at least one block")
    if (!is.null(query)) stop_arg("`query` goes with a database connection, not with a list of blocks")
    src$kind <- "list"
    src$items <- x
  } else {
    stop_arg("`x` must be a list of blocks (each a list of x and y, or a data frame with `formula`) or a ",
             "database connection with `query`; block files go to `files`")
  }
  structure(src, class = "row_blocks")
}

print.row_blocks <- function(x, ...) {
  B <- length(x$items)
  what <- switch(x$kind,
                 list = sprintf("%d block%s in memory", B, if (B > 1L) "s" else ""),
                 files = sprintf("%d block file%s", B, if (B > 1L) "s" else ""),
                 query = sprintf("a database query read %d rows at a time", x$chunk_rows))
  cat("Row blocks: ", what, "\n", sep = "")
  if (!is.null(x$formula)) cat("Formula: ", paste(deparse(x$formula), collapse = " "), "\n", sep = "")
  if (!is.null(x$fold_column)) cat("Folds from the column `", x$fold_column, "`\n", sep = "")
  invisible(x)
}

# ---------------------------------------------------------------------------
# Reading one block

# How block b is named in messages: its number, and its file or its rows.
block_label <- function(kind, b, item = NULL, first_row = NULL, chunk_rows = NULL) {
  switch(kind,
         list = sprintf("block %d", b),
         files = sprintf("block %d (file '%s')", b, item),
         query = sprintf("block %d (rows %.0f to %.0f of the query)", b, first_row, first_row + chunk_rows - 1))
}

block_stop <- function(label, ...) stop(label, ": ", ..., call. = FALSE)

# The content of a block from its item: the block itself, or the file it names.
read_item <- function(kind, item, label) {
  if (kind != "files") return(item)
  if (!file.exists(item)) block_stop(label, "the file does not exist")
  fail <- function(e) block_stop(label, "the file cannot be read: ", conditionMessage(e))
  if (tolower(tools::file_ext(item)) == "csv")
    return(tryCatch(utils::read.csv(item, stringsAsFactors = FALSE), error = fail))
  tryCatch(readRDS(item), error = fail)
}

# Block b's rows as the core takes them (x a double matrix, y a double
# vector, folds NULL or whole numbers), read against the layout of the
# first block; every failed check names the block.
block_data <- function(raw, layout, label) {
  folds <- NULL
  weights <- NULL
  if (is.data.frame(raw)) {
    if (is.null(layout$terms))
      block_stop(label, if (isTRUE(layout$deferred)) "is a data frame: give `formula` to row_blocks()"
                        else "is a data frame, but the first block was not")
    if (!is.null(layout$fold_column)) {
      folds <- raw[[layout$fold_column]]
      if (is.null(folds)) block_stop(label, "has no fold column `", layout$fold_column, "`")
      raw[[layout$fold_column]] <- NULL
    }
    if (!is.null(layout$weight_column)) {
      weights <- raw[[layout$weight_column]]
      if (is.null(weights)) block_stop(label, "has no weight column `", layout$weight_column, "`")
      raw[[layout$weight_column]] <- NULL
    }
    mf <- tryCatch(stats::model.frame(layout$terms, raw, na.action = stats::na.pass, xlev = layout$xlev,
                                      drop.unused.levels = FALSE),
                   error = function(e) block_stop(label, "does not give the variables of the formula: ",
                                                  conditionMessage(e)))
    y <- stats::model.response(mf)
    x <- stats::model.matrix(layout$terms, mf, contrasts.arg = layout$contrasts)
    x <- x[, colnames(x) != "(Intercept)", drop = FALSE]
  } else {
    if (!is.list(raw) || is.null(raw$x) || is.null(raw$y))
      block_stop(label, "must be a list of `x` and `y` (and optionally `folds` and `weights`), or a data frame ",
                 "with `formula`")
    if (!is.null(layout$terms)) block_stop(label, "is not a data frame, but the first block was")
    x <- raw$x
    y <- raw$y
    folds <- raw$folds
    weights <- raw$weights
    if (is.data.frame(x)) {
      if (!all(vapply(x, function(col) is.numeric(col) || is.logical(col), logical(1))))
        block_stop(label, "x has columns that are not numeric; give data frames and `formula` instead")
      x <- as.matrix(x)
    }
    if (is.vector(x) && (is.numeric(x) || is.logical(x))) x <- matrix(x, ncol = 1L)
    if (!is.matrix(x) || !(is.numeric(x) || is.logical(x))) block_stop(label, "x must be a numeric matrix")
  }
  if (is.data.frame(y) || is.matrix(y)) {
    if (NCOL(y) != 1L) block_stop(label, "y must be one response column")
    y <- y[[1L]]
  }
  if (is.factor(y) || !(is.numeric(y) || is.logical(y))) block_stop(label, "y must be a numeric vector")
  y <- as.double(y)
  if (!is.double(x)) storage.mode(x) <- "double"
  if (length(y) != nrow(x)) block_stop(label, "y has ", length(y), " values for the ", nrow(x), " rows of x")
  if (!is.null(layout$width) && ncol(x) != layout$width)
    block_stop(label, "x has ", ncol(x), " columns, not ", layout$width, " as the first block")
  if (!is.null(layout$names) && !is.null(colnames(x)) && !identical(colnames(x), layout$names))
    block_stop(label, "the columns of x are not named as those of the first block")
  bad <- .Call("nonFiniteValues", x, PACKAGE = "tolvar")
  if (bad == 1L) block_stop(label, "x has missing values (NA or NaN)")
  if (bad == 2L) block_stop(label, "x has infinite values")
  bad <- .Call("nonFiniteValues", y, PACKAGE = "tolvar")
  if (bad == 1L) block_stop(label, "y has missing values (NA or NaN)")
  if (bad == 2L) block_stop(label, "y has infinite values")
  if (!is.null(folds)) {
    if (!is.numeric(folds) || length(folds) != nrow(x) || anyNA(folds) || any(folds != round(folds)) || any(folds < 1))
      block_stop(label, "its folds must be one whole number from 1 up per row")
    folds <- as.integer(folds)
  }
  if (!is.null(weights)) {
    if (!is.numeric(weights) || length(weights) != nrow(x) || anyNA(weights) || any(!is.finite(weights)) ||
        any(weights < 0))
      block_stop(label, "its weights must be one finite non-negative number per row")
    weights <- as.double(weights)
  }
  list(x = x, y = y, folds = folds, weights = weights)
}

# ---------------------------------------------------------------------------
# Running a task on every block

# A function whose only free variables are `values` (and the package's
# own functions): the environment a task of the future framework carries
# to its worker is then these values, not whatever the caller's frame held.
task_function <- function(f, values) {
  environment(f) <- list2env(values, parent = asNamespace("tolvar"))
  f
}

# L'Ecuyer streams for blocks 1..B: the first is drawn from the session's
# generator, each next one follows (parallel::nextRNGStream). The folds of
# block b are drawn from stream b, wherever the block is reduced, so that
# they are the same under set.seed() for any plan of the future framework.
block_streams <- function(B, start = NULL) {
  if (is.null(start)) start <- first_stream()
  streams <- vector("list", B)
  s <- start
  for (b in seq_len(B)) {
    streams[[b]] <- s
    s <- parallel::nextRNGStream(s)
  }
  streams
}

# A L'Ecuyer seed made from one draw of the session's generator, which is
# otherwise left as it was.
first_stream <- function() {
  start <- sample.int(.Machine$integer.max, 1L)
  with_generator(function() {
    RNGkind("L'Ecuyer-CMRG")
    set.seed(start)
    get(".Random.seed", envir = globalenv())
  })
}

# The session's generator as it is, and put back as it was: as if nothing
# had been drawn in between.
generator_state <- function() {
  had <- exists(".Random.seed", envir = globalenv(), inherits = FALSE)
  list(had = had, seed = if (had) get(".Random.seed", envir = globalenv()) else NULL, kind = RNGkind())
}

restore_generator <- function(state) {
  RNGkind(state$kind[1L], state$kind[2L], state$kind[3L])
  if (state$had) assign(".Random.seed", state$seed, envir = globalenv())
  else if (exists(".Random.seed", envir = globalenv(), inherits = FALSE)) rm(".Random.seed", envir = globalenv())
}

# f() run with the session's generator saved and restored around it.
with_generator <- function(f) {
  state <- generator_state()
  on.exit(restore_generator(state))
  f()
}

with_stream <- function(stream, f) {
  with_generator(function() {
    RNGkind("L'Ecuyer-CMRG")
    assign(".Random.seed", stream, envir = globalenv())
    f()
  })
}

# Runs f(raw, b, label) on every block and returns the results in the
# blocks' order. Blocks in memory or in files: each a task of the future
# framework when future.apply is installed (the user's plan() says where;
# a task gets its own block or file name only, and the stream of block b
# as its seed when streams are given). A query: its chunks read here one
# after the other. Progress is reported through progressr when installed.
map_blocks <- function(src, f, streams = NULL, what = "row blocks", from = 1L) {
  if (src$kind == "query") return(map_query(src, f, streams, what))
  B <- length(src$items)
  # blocks from..B only (the first may have been reduced with its layout)
  todo <- seq_len(B)[seq_len(B) >= from]
  if (!length(todo)) return(list())
  kind <- src$kind
  progress <- if (requireNamespace("progressr", quietly = TRUE)) progressr::progressor(steps = length(todo)) else NULL
  task <- task_function(function(item, b) {
    label <- block_label(kind, b, item)
    res <- f(read_item(kind, item, label), b, label)
    if (!is.null(progress)) progress(message = sprintf("%s: block %d of %d", what, b, B))
    res
  }, list(kind = kind, f = f, progress = progress, what = what, B = B))
  if (requireNamespace("future.apply", quietly = TRUE))
    return(future.apply::future_mapply(task, src$items[todo], todo, SIMPLIFY = FALSE, USE.NAMES = FALSE,
                                       future.seed = if (is.null(streams)) FALSE else streams[todo],
                                       future.packages = "tolvar"))
  lapply(todo, function(b) {
    if (is.null(streams)) task(src$items[[b]], b) else with_stream(streams[[b]], function() task(src$items[[b]], b))
  })
}

# The chunks of a query, read in this session, each given to f as a block
# (with stream b as the generator's seed when streams are asked for: TRUE
# or their first stream).
map_query <- function(src, f, streams, what) {
  res <- tryCatch(DBI::dbSendQuery(src$con, src$query),
                  error = function(e) stop("the query of the row blocks fails: ", conditionMessage(e), call. = FALSE))
  on.exit(tryCatch(DBI::dbClearResult(res), error = function(e) NULL))
  # the number of chunks is not known beforehand: each reports its rows
  progress <- if (requireNamespace("progressr", quietly = TRUE)) progressr::progressor(steps = 1L) else NULL
  on.exit(if (!is.null(progress)) progress(amount = 1), add = TRUE)
  out <- list()
  b <- 0L
  first_row <- 1
  stream <- if (is.list(streams)) streams[[1L]] else NULL
  repeat {
    label <- block_label("query", b + 1L, first_row = first_row, chunk_rows = src$chunk_rows)
    chunk <- tryCatch(DBI::dbFetch(res, n = src$chunk_rows),
                      error = function(e) block_stop(label, "the query fails: ", conditionMessage(e)))
    if (!nrow(chunk) && b > 0L) break
    b <- b + 1L
    out[[b]] <- if (is.null(stream)) f(chunk, b, label) else with_stream(stream, function() f(chunk, b, label))
    if (!is.null(stream)) stream <- parallel::nextRNGStream(stream)
    if (!is.null(progress)) progress(amount = 0, message = sprintf("%s: block %d", what, b))
    first_row <- first_row + nrow(chunk)
    if (DBI::dbHasCompleted(res)) break
  }
  out
}

# ---------------------------------------------------------------------------
# The layout of the blocks: from the first one

# The first block, or for a query its first rows (blocks in files are
# probed by file_layout()).
first_block <- function(src) {
  if (src$kind == "list") return(src$items[[1L]])
  res <- tryCatch(DBI::dbSendQuery(src$con, src$query),
                  error = function(e) stop("the query of the row blocks fails: ", conditionMessage(e), call. = FALSE))
  on.exit(tryCatch(DBI::dbClearResult(res), error = function(e) NULL))
  # a few rows give the columns and their types; the chunks are read later
  tryCatch(DBI::dbFetch(res, n = min(src$chunk_rows, 1000L)),
           error = function(e) stop("the query of the row blocks fails: ", conditionMessage(e), call. = FALSE))
}

# A block's content with its rows left out (its columns, their types and
# names kept), for its layout; what is not a block is returned as it is,
# for block_data() to say what is wrong with it.
without_rows <- function(raw) {
  none <- function(v) {
    if (is.matrix(v) || is.data.frame(v)) v[0L, , drop = FALSE] else if (is.atomic(v) && is.null(dim(v))) v[0L] else v
  }
  if (is.data.frame(raw)) return(raw[0L, , drop = FALSE])
  if (!is.list(raw) || is.null(raw$x) || is.null(raw$y)) return(raw)
  for (k in intersect(c("x", "y", "folds", "weights"), names(raw))) raw[[k]] <- none(raw[[k]])
  raw
}

# What every block is read against: the formula's terms (`.` expanded on
# the first block), the levels of its factors (declared, or gathered from
# every block by a first pass), the contrasts, the width and the names of x,
# and whether the first block gives folds.
#
# Files without a formula hold lists of x and y, whose layout needs no pass
# of its own: it is `deferred`, each block's reported by its reduction and
# checked against the first block's once every block is reduced
# (checked_layout()). Files of data frames: see file_layout(). Either way
# no file is read more often than the fit needs.
block_layout <- function(src, reduction = NULL) {
  if (src$kind == "files" && is.null(src$formula))
    return(list(terms = NULL, xlev = NULL, fold_column = NULL, weight_column = NULL, contrasts = NULL,
                deferred = TRUE))
  if (src$kind == "files") return(file_layout(src, reduction))
  first <- first_block(src)
  start <- layout_start(src, first)
  seen <- if (length(start$need)) gather_levels(src, start$need) else NULL
  finish_layout(start, first, seen, block_label(src$kind, 1L, if (src$kind == "query") NULL else src$items[[1L]],
                                                first_row = 1, chunk_rows = src$chunk_rows))
}

# The layout as far as the first block gives it (`first`, its rows may be
# left out): the terms, the declared levels, and the factors whose levels
# are still to be gathered from every block (`need`; `sorted` for those of
# character columns).
layout_start <- function(src, first) {
  layout <- list(terms = NULL, xlev = src$levels, fold_column = src$fold_column, weight_column = src$weight_column,
                 contrasts = NULL)
  need <- character(0)
  sorted <- logical(0)
  if (is.data.frame(first)) {
    if (is.null(src$formula)) stop_arg("the blocks are data frames: give `formula` to row_blocks()")
    d <- first
    if (!is.null(src$fold_column)) d[[src$fold_column]] <- NULL
    if (!is.null(src$weight_column)) d[[src$weight_column]] <- NULL
    layout$terms <- stats::terms(src$formula, data = d)
    if (attr(layout$terms, "response") == 0L)
      stop_arg("the formula has no response: write it as `y ~ x1 + x2` or `y ~ .`")
    vars <- all.vars(stats::delete.response(layout$terms))
    factors <- vars[vapply(vars, function(v) is.factor(d[[v]]) || is.character(d[[v]]), logical(1))]
    need <- setdiff(factors, names(layout$xlev))
    # Factors keep their levels in the order first met; character columns'
    # are sorted, as factor() sorts them.
    sorted <- vapply(need, function(v) is.character(d[[v]]), logical(1))
    layout$frame <- d[0L, , drop = FALSE]
  } else if (!is.null(src$formula)) {
    stop_arg("a formula goes with blocks that are data frames")
  }
  list(layout = layout, need = need, sorted = sorted)
}

# The levels of the factors `need` in one block.
block_levels <- function(raw, need, label) {
  if (!is.data.frame(raw)) block_stop(label, "is not a data frame, but the first block was")
  lapply(stats::setNames(need, need), function(v) {
    col <- raw[[v]]
    if (is.null(col)) block_stop(label, "has no column `", v, "`")
    if (is.factor(col)) levels(col) else sort(unique(as.character(col)))
  })
}

gather_levels <- function(src, need, from = 1L) {
  map_blocks(src, task_function(function(raw, b, label) block_levels(raw, need, label), list(need = need)),
             what = "gathering factor levels", from = from)
}

# The layout finished from its start, the levels `seen` in every block
# (one list per block) and the first block `first` (its rows may be left
# out).
finish_layout <- function(start, first, seen, label) {
  layout <- start$layout
  for (v in start$need) {
    vals <- unique(unlist(lapply(seen, `[[`, v), use.names = FALSE))
    vals <- vals[!is.na(vals)]
    layout$xlev[[v]] <- if (start$sorted[[v]]) sort(vals) else vals
  }
  if (!is.null(layout$terms)) {
    mf <- stats::model.frame(layout$terms, layout$frame, xlev = layout$xlev, drop.unused.levels = FALSE)
    layout$contrasts <- attr(stats::model.matrix(layout$terms, mf), "contrasts")
  }
  layout$frame <- NULL
  d <- block_data(first, layout, label)
  layout$width <- ncol(d$x)
  layout$names <- colnames(d$x)
  layout$given_folds <- !is.null(d$folds)
  layout$weighted <- !is.null(d$weights)
  layout
}

# The layout of files of data frames, from the first file read by a task
# of the future framework (as every block is, so that this session holds
# nothing of the data). When the levels of the factors are known from the
# first file (declared, or no factors), the same task reduces it as the
# first pass of the fit would (`reduction`: the folds, "none" or "cv", their
# number, the threads and the centring), and that reduction comes with the
# layout (`first_reduced`, or the error it stopped with, raised where the
# pass would have raised it), so that the file is read once. Otherwise the
# levels of every file are gathered first, the first's by the same task.
#
# Folds drawn in the first block come from the first of the blocks'
# streams: these are drawn here for a cross-validation (and kept in
# `streams`), and the session's generator is put back as it was when the
# first block does not draw them after all.
file_layout <- function(src, reduction = NULL) {
  B <- length(src$items)
  label <- block_label("files", 1L, src$items[[1L]])
  streams <- NULL
  if (!is.null(reduction) && reduction$folds == "cv") {
    state <- generator_state()
    keep <- FALSE
    on.exit(if (!keep) restore_generator(state))
    streams <- block_streams(B)
  }
  progress <- if (!is.null(reduction) && requireNamespace("progressr", quietly = TRUE))
    progressr::progressor(steps = 1L) else NULL
  probe <- task_function(function(item) tryCatch({
    raw <- read_item("files", item, label)
    first <- without_rows(raw)
    start <- layout_start(src, first)
    if (length(start$need)) return(list(start = start, first = first, levels = block_levels(raw, start$need, label)))
    layout <- finish_layout(start, first, NULL, label)
    reduced <- NULL
    if (!is.null(reduction)) {
      folds <- if (reduction$folds == "none") "none" else if (layout$given_folds) "given" else "draw"
      # an unusable number of folds is reported by the caller
      if (folds != "draw" || !is.null(reduction$nfolds)) {
        reduced <- tryCatch(block_reduce(raw, 1L, label, layout, "gram", folds, reduction$nfolds, reduction$threads,
                                         reduction$intercept),
                            error = function(e) e)
        if (!is.null(progress)) progress(message = sprintf("reducing the row blocks: block 1 of %d", B))
      }
    }
    list(layout = layout, reduced = reduced, drawn = !is.null(reduced) && folds == "draw")
  }, error = function(e) list(error = e)),
  list(src = src, label = label, reduction = reduction, progress = progress, B = B))
  out <- if (requireNamespace("future.apply", quietly = TRUE)) {
    # with its seeds given, the framework moves the session's generator on
    # by a draw of its own: once for the reduction of the other blocks, as
    # when all are reduced in one pass
    with_generator(function() {
      future.apply::future_lapply(src$items[1L], probe, future.seed = if (is.null(streams)) FALSE else streams[1L],
                                  future.packages = "tolvar")[[1L]]
    })
  } else if (is.null(streams)) {
    probe(src$items[[1L]])
  } else {
    with_stream(streams[[1L]], function() probe(src$items[[1L]]))
  }
  if (!is.null(out$error)) stop(out$error)
  if (!is.null(out$levels))
    return(finish_layout(out$start, out$first, c(list(out$levels), gather_levels(src, out$start$need, from = 2L)),
                         label))
  layout <- out$layout
  layout$first_reduced <- out$reduced
  if (isTRUE(out$drawn)) {
    layout$streams <- streams
    keep <- TRUE
  }
  layout
}

# ---------------------------------------------------------------------------
# Reduction and fits

# Block b's rows reduced to their summaries by `route` ("gram" or "qr"),
# one per fold (`folds`: "none", "given" with the rows, "draw" from the
# generator into nfolds folds, or "auto" for a deferred layout: given when
# the block gives them): list(summaries, nrow, and the block's own layout:
# width, names, given_folds, weighted).
block_reduce <- function(raw, b, label, layout, route, folds, nfolds, threads, intercept) {
  d <- block_data(raw, layout, label)
  if (!isTRUE(layout$deferred) && is.null(d$weights) == layout$weighted)
    block_stop(label, if (layout$weighted) "gives no weights, but the first block does"
                      else "gives weights, but the first block does not")
  f <- NULL
  K <- 1L
  if (folds == "auto") folds <- if (is.null(d$folds)) "draw" else "given"
  if (folds == "given") {
    if (is.null(d$folds)) block_stop(label, "gives no folds, but the first block does")
    f <- d$folds
    K <- max(f)
  } else if (folds == "draw") {
    if (!is.null(d$folds)) block_stop(label, "gives folds, but the first block does not")
    f <- sample(rep_len(sample.int(nfolds), nrow(d$x)))
    K <- nfolds
  }
  list(summaries = .Call("blockReduce", d$x, d$y, d$weights, f, as.integer(K),
                         list(route = route, threads = as.integer(threads), centre = intercept), PACKAGE = "tolvar"),
       nrow = nrow(d$x), width = ncol(d$x), names = colnames(d$x), given_folds = !is.null(d$folds),
       weighted = !is.null(d$weights))
}

# Every block reduced (block_reduce()): a list over the blocks. The first
# block's Gram reduction may have come with the layout (file_layout()).
reduce_blocks <- function(src, layout, route, folds, nfolds, threads, streams, intercept = TRUE) {
  first <- if (route == "gram") layout$first_reduced else NULL
  if (inherits(first, "condition")) stop(first)
  layout$first_reduced <- NULL
  layout$streams <- NULL
  reduce <- task_function(function(raw, b, label) {
    block_reduce(raw, b, label, layout, route, folds, nfolds, threads, intercept)
  }, list(layout = layout, folds = folds, nfolds = nfolds, route = route, threads = threads, intercept = intercept))
  what <- if (route == "gram") "reducing the row blocks" else "reducing the row blocks by QR"
  rest <- map_blocks(src, reduce, streams = if (folds %in% c("draw", "auto")) streams else NULL, what = what,
                     from = if (is.null(first)) 1L else 2L)
  if (is.null(first)) rest else c(list(first), rest)
}

# The layout of a deferred source from its reduced blocks: the first
# block's, every other checked against it in the blocks' order (folds only
# when they were looked for). The layout as it is otherwise.
checked_layout <- function(src, layout, reduced, folds) {
  if (!isTRUE(layout$deferred)) return(layout)
  first <- reduced[[1L]]
  for (b in seq_along(reduced)[-1L]) {
    r <- reduced[[b]]
    label <- block_label(src$kind, b, src$items[[b]])
    if (r$width != first$width)
      block_stop(label, "x has ", r$width, " columns, not ", first$width, " as the first block")
    if (!is.null(first$names) && !is.null(r$names) && !identical(r$names, first$names))
      block_stop(label, "the columns of x are not named as those of the first block")
    if (r$weighted != first$weighted)
      block_stop(label, if (first$weighted) "gives no weights, but the first block does"
                        else "gives weights, but the first block does not")
    if (folds == "auto" && r$given_folds != first$given_folds)
      block_stop(label, if (first$given_folds) "gives no folds, but the first block does"
                        else "gives folds, but the first block does not")
  }
  layout$deferred <- NULL
  c(layout, first[c("width", "names", "given_folds", "weighted")])
}

# The result of `entry(summaries, layout)` (a core call on the blocks'
# summaries) from the Gram matrices, or, where their conditioning refuses
# them, from the blocks read and reduced again by the QR route (with the
# same folds); and the layout.
fit_blocks <- function(src, layout, folds, nfolds, threads, entry, intercept = TRUE) {
  streams <- layout$streams
  if (is.null(streams) && folds %in% c("draw", "auto"))
    streams <- if (src$kind == "query") list(first_stream()) else block_streams(length(src$items))
  reduced <- reduce_blocks(src, layout, "gram", folds, nfolds, threads, streams, intercept)
  layout$first_reduced <- NULL
  layout$streams <- NULL
  layout <- checked_layout(src, layout, reduced, folds)
  res <- entry(lapply(reduced, `[[`, "summaries"), layout)
  if (isTRUE(res$refused)) {
    if (folds == "auto") folds <- if (layout$given_folds) "given" else "draw"
    reduced <- reduce_blocks(src, layout, "qr", folds, nfolds, threads, streams, intercept)
    res <- entry(lapply(reduced, `[[`, "summaries"), layout)
  }
  n <- sum(vapply(reduced, `[[`, numeric(1), "nrow"))
  list(result = res, nrow = if (n <= .Machine$integer.max) as.integer(n) else n, layout = layout)
}

# Rows of the blocks' summaries (over their folds).
summary_rows <- function(blocks) sum(vapply(blocks, function(b) sum(vapply(b, `[[`, numeric(1), "nrow")), numeric(1)))

# The model's arguments of a fit of row blocks, checked; penalty factors
# again against the blocks' columns once the first block has given them.
block_model <- function(args, layout = NULL) {
  if (is.null(layout)) return(check_model(args, NULL, FALSE))
  x <- matrix(0, 0L, layout$width, dimnames = list(NULL, layout$names))
  check_model(args, x, FALSE)
}

lasso_path.row_blocks <- function(x, normalize = TRUE, max_steps = NULL, eps = 2^-52, verbose = FALSE,
                                  threads = getOption("tolvar.threads", 1L), type = c("lasso", "lar", "stagewise"),
                                  positive = FALSE, penalty_factor = NULL, intercept = TRUE, dfmax = NULL,
                                  lambda_stop = NULL, ...) {
  call <- match.call()
  no_extra_args(...)
  call[[1L]] <- as.name("lasso_path")
  threads <- check_count(threads, "threads", lower = 1)
  args <- list(type = type, positive = positive, penalty_factor = penalty_factor, intercept = intercept,
               dfmax = dfmax, lambda_stop = lambda_stop)
  model <- block_model(args)
  layout <- block_layout(x, reduction = list(folds = "none", nfolds = 1L, threads = threads,
                                             intercept = model$intercept))
  if (!isTRUE(layout$deferred)) block_model(args, layout)
  entry <- function(blocks, layout) {
    model <- block_model(args, layout)
    options <- core_options(summary_rows(blocks), layout$width, max_steps, eps, verbose, normalize = normalize,
                            threads = threads, model = model)
    options$block_weights <- layout$weighted
    .Call("blockFit", blocks, options, PACKAGE = "tolvar")
  }
  fitted <- fit_blocks(x, layout, "none", 1L, threads, entry, model$intercept)
  block_path(fitted$result, fitted$nrow, fitted$layout, max_steps, eps, verbose, normalize, threads, call,
             block_model(args, fitted$layout))
}

# The path object of row blocks: as of a matrix, without the rows.
block_path <- function(res, n, layout, max_steps, eps, verbose, normalize, threads, call, model) {
  p <- layout$width
  names <- if (is.null(layout$names)) paste0("V", seq_len(p)) else layout$names
  options <- core_options(n, p, max_steps, eps, verbose, normalize = normalize, threads = threads, model = model)
  if (length(res$constant) && normalize)
    message("normalize: leaving out the constant column(s) ", paste(names[res$constant], collapse = ", "))
  fit <- path_object(res, names, options, call, named = !is.null(layout$names), n = n, ybar = res$mu)
  if (!is.null(layout$terms))
    fit$formula_info <- list(terms = stats::delete.response(layout$terms), full_terms = layout$terms,
                             xlevels = layout$xlev, contrasts = layout$contrasts, na.action = NULL)
  fit
}

cv_lasso_path.row_blocks <- function(x, nfolds = 10, fractions = seq(0, 1, by = 0.01), normalize = TRUE,
                                     max_steps = NULL, eps = 2^-52, threads = getOption("tolvar.threads", 1L),
                                     type = c("lasso", "lar", "stagewise"), positive = FALSE, penalty_factor = NULL,
                                     intercept = TRUE, dfmax = NULL, lambda_stop = NULL, ...) {
  call <- match.call()
  no_extra_args(...)
  call[[1L]] <- as.name("cv_lasso_path")
  threads <- check_count(threads, "threads", lower = 1)
  args <- list(type = type, positive = positive, penalty_factor = penalty_factor, intercept = intercept,
               dfmax = dfmax, lambda_stop = lambda_stop)
  model <- block_model(args)
  if (!is.numeric(fractions) || anyNA(fractions) || any(fractions < 0 | fractions > 1))
    stop_arg("`fractions` must be numbers in [0, 1]")
  fractions <- as.double(fractions)
  layout <- block_layout(x, reduction = list(folds = "cv", threads = threads, intercept = model$intercept,
                                             nfolds = tryCatch(check_count(nfolds, "nfolds", lower = 2),
                                                               error = function(e) NULL)))
  if (!isTRUE(layout$deferred)) block_model(args, layout)
  # a deferred layout learns from each block whether it gives its folds
  folds <- if (isTRUE(layout$deferred)) "auto" else if (layout$given_folds) "given" else "draw"
  if (folds != "given") nfolds <- check_count(nfolds, "nfolds", lower = 2)
  # One pass reduces every fold of every block: the folds' errors and the
  # path of all the rows come from the same summaries.
  path <- NULL
  entry <- function(blocks, layout) {
    model <- block_model(args, layout)
    options <- core_options(summary_rows(blocks), layout$width, max_steps, eps, FALSE, normalize = normalize,
                            threads = threads, model = model)
    options$block_weights <- layout$weighted
    cv <- .Call("blockCv", blocks, fractions, options, PACKAGE = "tolvar")
    if (isTRUE(cv$refused)) return(cv)
    fit <- .Call("blockFit", blocks, options, PACKAGE = "tolvar")
    if (isTRUE(fit$refused)) return(fit)
    path <<- fit
    cv
  }
  fitted <- fit_blocks(x, layout, folds, nfolds, threads, entry, model$intercept)
  res <- fitted$result
  fit <- block_path(path, fitted$nrow, fitted$layout, max_steps, eps, FALSE, normalize, threads, call,
                    block_model(args, fitted$layout))
  best <- if (length(fractions)) which.min(res$cv) else integer(0)
  within <- if (length(best)) which(res$cv <= res$cv[best] + res$cvError[best]) else integer(0)
  one_se <- if (length(within)) within[which.min(fractions[within])] else integer(0)
  structure(list(
    mode = "fraction",
    fractions = fractions,
    lambda = NULL,
    cv = res$cv,
    cv_error = res$cvError,
    fold_errors = res$foldErrors,
    fraction_min = if (length(best)) fractions[best] else NA_real_,
    fraction_1se = if (length(one_se)) fractions[one_se] else NA_real_,
    lambda_min = NA_real_,
    lambda_1se = NA_real_,
    index_min = best,
    index_1se = one_se,
    # the folds of the rows stay where the blocks were read
    folds = NULL,
    nfolds = ncol(res$foldErrors),
    drawn_folds = FALSE,
    row_blocks = TRUE,
    type.measure = "mse",
    fit.preval = NULL,
    fit = fit,
    call = call
  ), class = "cv_lasso_path")
}
