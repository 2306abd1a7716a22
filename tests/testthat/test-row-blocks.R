# Row blocks: the path and the cross-validation of rows given block by block
# (in memory, in files, from a database query) equal those of the same rows
# in memory, whatever the blocks' order; a bad block stops the fit with an
# error that names it.

blocks_data <- function(n = 2400, p = 7, seed = 1, mean = 3) {
  set.seed(seed)
  x <- matrix(rnorm(n * p, mean = mean), n, p, dimnames = list(NULL, paste0("v", seq_len(p))))
  y <- drop(x %*% c(2, -1, 0.5, rep(0, p - 3))) + rnorm(n)
  list(x = x, y = y, cuts = split(seq_len(n), rep(1:4, c(700, 500, 900, n - 2100))))
}

as_blocks <- function(d, order = seq_along(d$cuts)) lapply(d$cuts[order], function(r) list(x = d$x[r, ], y = d$y[r]))

path_gap <- function(a, b) {
  expect_identical(a$steps, b$steps)
  max(abs(as.matrix(a$beta) - as.matrix(b$beta))) / max(abs(as.matrix(b$beta)))
}

test_that("the path of row blocks is the path of the rows in memory, in any order of the blocks", {
  d <- blocks_data()
  for (normalize in c(TRUE, FALSE)) {
    memory <- lasso_path(d$x, d$y, normalize = normalize)
    for (order in list(1:4, 4:1, c(3, 1, 4, 2))) {
      fit <- lasso_path(row_blocks(as_blocks(d, order)), normalize = normalize)
      expect_lt(path_gap(fit, memory), 1e-10)
      expect_equal(fit$a0, memory$a0, tolerance = 1e-10)
      expect_equal(fit$rss, memory$rss, tolerance = 1e-10)
      expect_identical(fit$n, nrow(d$x))
      expect_equal(fit$means, memory$means, tolerance = 1e-13)
    }
  }
  # Prediction from new rows works; fitted values need the rows.
  expect_equal(predict(fit, newx = d$x[1:5, ]), predict(memory, newx = d$x[1:5, ]), tolerance = 1e-10)
})

test_that("blocks in .rds and .csv files and a table of a SQLite database give the path in memory", {
  d <- blocks_data(seed = 2)
  memory <- lasso_path(d$x, d$y)
  dir <- tempfile("blocks-")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  rds <- file.path(dir, sprintf("block%d.rds", 1:4))
  csv <- file.path(dir, sprintf("block%d.csv", 1:4))
  frame <- data.frame(y = d$y, d$x)
  for (k in 1:4) {
    saveRDS(list(x = d$x[d$cuts[[k]], ], y = d$y[d$cuts[[k]]]), rds[k])
    utils::write.csv(frame[d$cuts[[k]], ], csv[k], row.names = FALSE)
  }
  expect_lt(path_gap(lasso_path(row_blocks(files = rds)), memory), 1e-10)
  expect_lt(path_gap(lasso_path(row_blocks(files = csv, formula = y ~ .)), memory), 1e-10)

  skip_if_not_installed("RSQLite")
  db <- file.path(dir, "rows.sqlite")
  con <- DBI::dbConnect(RSQLite::SQLite(), db)
  on.exit(DBI::dbDisconnect(con), add = TRUE, after = FALSE)
  DBI::dbWriteTable(con, "rows", frame)
  fit <- lasso_path(row_blocks(con, "SELECT * FROM rows", chunk_rows = 650, formula = y ~ .))
  expect_lt(path_gap(fit, memory), 1e-10)
  # A query that fails, at once or at a later chunk, stops with its message.
  expect_error(lasso_path(row_blocks(con, "SELECT * FROM nowhere", formula = y ~ .)),
               "the query of the row blocks fails: .*nowhere")
})

test_that("factors of a formula get the levels of every block, declared or gathered", {
  d <- blocks_data(seed = 3)
  set.seed(3)
  g <- sample(c("north", "south", "east"), nrow(d$x), TRUE)
  g[d$cuts[[2]]] <- "west"  # a level that only one block holds
  frame <- data.frame(y = d$y + c(north = 0, south = 1, east = -2, west = 3)[g], v1 = d$x[, 1], v2 = d$x[, 2], g = g)
  memory <- lasso_path(y ~ v1 + v2 + g, data = frame)
  parts <- lapply(d$cuts, function(r) frame[r, ])
  gathered <- lasso_path(row_blocks(parts, formula = y ~ v1 + v2 + g))
  expect_lt(path_gap(gathered, memory), 1e-10)
  expect_identical(gathered$names, memory$names)
  declared <- lasso_path(row_blocks(parts, formula = y ~ v1 + v2 + g,
                                    levels = list(g = c("east", "north", "south", "west"))))
  expect_lt(path_gap(declared, memory), 1e-10)
  # From .csv files, whose first is read for its columns alone: the
  # character column's levels still come from every file.
  dir <- tempfile("factor-blocks-")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  csv <- file.path(dir, sprintf("part%d.csv", seq_along(parts)))
  for (k in seq_along(parts)) utils::write.csv(parts[[k]], csv[k], row.names = FALSE)
  from_files <- lasso_path(row_blocks(files = csv, formula = y ~ v1 + v2 + g))
  expect_lt(path_gap(from_files, memory), 1e-10)
  expect_identical(from_files$names, memory$names)
  expect_equal(predict(gathered, newdata = frame[1:4, ]), predict(memory, newdata = frame[1:4, ]),
               tolerance = 1e-10)
})

test_that("cross-validation of row blocks with folds given equals the one in memory", {
  d <- blocks_data(seed = 4)
  set.seed(4)
  folds <- sample(rep_len(1:5, nrow(d$x)))
  memory <- cv_lasso_path(d$x, d$y, folds = folds)
  blocks <- lapply(d$cuts, function(r) list(x = d$x[r, ], y = d$y[r], folds = folds[r]))
  cv <- cv_lasso_path(row_blocks(blocks))
  expect_equal(cv$cv, memory$cv, tolerance = 1e-10)
  expect_equal(cv$fold_errors, memory$fold_errors, tolerance = 1e-10)
  expect_equal(cv$fraction_min, memory$fraction_min)
  expect_lt(path_gap(cv$fit, memory$fit), 1e-10)
  # A fold column of data frames.
  frame <- data.frame(y = d$y, d$x, fold = folds)
  cv2 <- cv_lasso_path(row_blocks(lapply(d$cuts, function(r) frame[r, ]), formula = y ~ ., folds = "fold"))
  expect_equal(cv2$fold_errors, memory$fold_errors, tolerance = 1e-10)
})

test_that("folds drawn block by block are reproducible under set.seed, sequentially or on workers", {
  d <- blocks_data(seed = 5)
  src <- row_blocks(as_blocks(d))
  set.seed(11)
  a <- cv_lasso_path(src, nfolds = 4)
  set.seed(11)
  b <- cv_lasso_path(src, nfolds = 4)
  expect_identical(a$cv, b$cv)
  expect_identical(a$nfolds, 4L)
  set.seed(12)
  c <- cv_lasso_path(src, nfolds = 4)
  expect_false(identical(a$cv, c$cv))
  skip_on_cran()
  skip_if_not_installed("future.apply")
  oplan <- future::plan(future::multisession, workers = 2)
  on.exit(future::plan(oplan))
  set.seed(11)
  w <- cv_lasso_path(src, nfolds = 4)
  expect_equal(w$cv, a$cv, tolerance = 1e-12)
  expect_lt(path_gap(lasso_path(src), lasso_path(d$x, d$y)), 1e-10)
})

test_that("a bad block stops the fit with an error naming it, and nothing is returned", {
  d <- blocks_data(seed = 6)
  cases <- list(
    list(edit = function(b) { b[[3]]$x[4, 2] <- NA; b }, msg = "^block 3: x has missing values"),
    list(edit = function(b) { b[[2]]$y[1] <- Inf; b }, msg = "^block 2: y has infinite values"),
    list(edit = function(b) { b[[4]]$x <- b[[4]]$x[, -1]; b }, msg = "^block 4: x has 6 columns, not 7"),
    list(edit = function(b) { b[[2]]$y <- b[[2]]$y[-1]; b }, msg = "^block 2: y has 499 values for the 500 rows"),
    list(edit = function(b) { b[[3]] <- "rows"; b }, msg = "^block 3: must be a list of `x` and `y`"))
  for (case in cases) {
    fit <- NULL
    expect_error(fit <- lasso_path(row_blocks(case$edit(as_blocks(d)))), case$msg)
    expect_null(fit)
  }
  dir <- tempfile("bad-blocks-")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  good <- file.path(dir, "good.rds")
  saveRDS(as_blocks(d)[[1]], good)
  broken <- file.path(dir, "broken.rds")
  writeLines("not an rds file", broken)
  expect_error(lasso_path(row_blocks(files = c(good, broken))), "^block 2 \\(file '.*broken.rds'\\): the file cannot be read")
  expect_error(lasso_path(row_blocks(files = c(good, file.path(dir, "none.rds")))),
               "^block 2 \\(file '.*none.rds'\\): the file does not exist")
  expect_error(cv_lasso_path(row_blocks(files = c(good, broken))), "block 2 .*cannot be read")
  # The first file is read for its layout without its rows: its own faults
  # are still found, and named.
  short <- file.path(dir, "short.rds")
  saveRDS(list(x = d$x[1:10, ], y = d$y[1:9]), short)
  expect_error(lasso_path(row_blocks(files = c(short, good))), "^block 1 \\(file '.*short.rds'\\): y has 9 values for the 10")
  expect_error(lasso_path(row_blocks(files = c(broken, good))), "^block 1 \\(file '.*broken.rds'\\): the file cannot be read")
  expect_error(row_blocks(files = file.path(dir, "rows.txt")), "must be .rds or .csv")
})

test_that("near-collinear tall rows go the QR route through blocks and keep the path of the rows in memory", {
  set.seed(7)
  n <- 20000; p <- 6
  x <- sweep(matrix(rnorm(n * p), n), 2, exp(rnorm(p)), "*")
  x[, 2] <- x[, 1] + 1e-7 * rnorm(n)
  y <- drop(x[, c(1, 3, 5)] %*% c(1, -2, 0.5)) + rnorm(n)
  cuts <- split(seq_len(n), rep(1:3, length.out = n))
  blocks <- lapply(cuts, function(r) list(x = x[r, ], y = y[r]))
  gram <- lapply(blocks, function(b) .Call("blockReduce", b$x, b$y, NULL, NULL, 1L, list(route = "gram"),
                                           PACKAGE = "tolvar"))
  options <- tolvar:::core_options(n, p, normalize = FALSE)
  expect_true(isTRUE(.Call("blockFit", gram, options, PACKAGE = "tolvar")$refused))
  fit <- lasso_path(row_blocks(blocks), normalize = FALSE)
  memory <- lasso_path(x, y, normalize = FALSE)
  # Near copies make the path itself sensitive to rounding (κ² times it):
  # both paths are judged by the lasso conditions on the rows, and end at
  # the same fit, within 1e-8 of the least-squares one.
  expect_lt(kkt_violation(x, y, as.matrix(fit$beta)), 1e-9)
  expect_lt(kkt_violation(x, y, as.matrix(memory$beta)), 1e-9)
  # (lm.fit's default tolerance would leave the near copy out: its fit is
  # the least-squares one of the other columns)
  ls_rss <- sum(stats::lm.fit(cbind(1, x), y, tol = 1e-12)$residuals^2)
  expect_equal(fit$rss[fit$steps + 1L], memory$rss[memory$steps + 1L], tolerance = 1e-10)
  expect_equal(fit$rss[fit$steps + 1L], ls_rss, tolerance = 1e-8)
  # On well-conditioned rows both routes give the same path.
  d <- blocks_data(seed = 8)
  routes <- lapply(c("gram", "qr"), function(route)
    .Call("blockFit", lapply(as_blocks(d), function(b) .Call("blockReduce", b$x, b$y, NULL, NULL, 1L,
                                                              list(route = route), PACKAGE = "tolvar")),
          tolvar:::core_options(nrow(d$x), ncol(d$x)), PACKAGE = "tolvar"))
  expect_identical(routes[[1]]$evoAddIdx, routes[[2]]$evoAddIdx)
  expect_equal(unlist(routes[[1]]$varCoeff), unlist(routes[[2]]$varCoeff), tolerance = 1e-11)
})

test_that("the reduction of blocks reports its progress through progressr", {
  skip_if_not_installed("progressr")
  d <- blocks_data(seed = 9)
  seen <- 0L
  old <- options(progressr.enable = TRUE)
  on.exit(options(old))
  withCallingHandlers(lasso_path(row_blocks(as_blocks(d))),
                      progression = function(c) seen <<- seen + 1L)
  expect_gte(seen, 4L)
})

test_that("an interrupt stops a fit of row blocks cleanly: nothing is returned and the session goes on", {
  skip_on_cran()
  skip_on_os("windows")
  skip_if_not_installed("processx")
  # The child times the fit first, then is sent SIGINT a quarter of that
  # time into it, whatever the machine's speed.
  code <- '
    suppressMessages(library(tolvar))
    set.seed(1)
    blocks <- lapply(1:300, function(b) list(x = matrix(rnorm(2000 * 20), 2000), y = rnorm(2000)))
    src <- row_blocks(blocks)
    seconds <- system.time(lasso_path(src))[["elapsed"]]
    fit <- NULL
    cat("start", seconds, "\\n")
    flush(stdout())
    status <- tryCatch({ fit <- lasso_path(src); "finished" }, interrupt = function(e) "interrupted",
                       error = function(e) paste("error:", conditionMessage(e)))
    cat("status", status, is.null(fit), lasso_path(row_blocks(blocks[1:2]))$steps, "\\n")'
  child <- processx::process$new(file.path(R.home("bin"), "Rscript"), c("--vanilla", "-e", code),
                                 stdout = "|", stderr = "|",
                                 env = c("current", R_LIBS = paste(.libPaths(), collapse = .Platform$path.sep)))
  on.exit(child$kill(), add = TRUE)
  seen <- character(0)
  deadline <- Sys.time() + 120
  while (!any(grepl("^start", seen)) && Sys.time() < deadline && child$is_alive()) {
    seen <- c(seen, child$read_output_lines())
    Sys.sleep(0.01)
  }
  start <- grep("^start", seen, value = TRUE)
  expect_length(start, 1L)
  Sys.sleep(as.numeric(strsplit(start, " ")[[1]][2]) / 4)
  child$interrupt()
  child$wait(60000)
  out <- c(seen, child$read_all_output_lines())
  expect_identical(trimws(grep("^status", out, value = TRUE)), "status interrupted TRUE 20")
})

test_that("weights given with the rows and a fit without intercept are those of the rows in memory", {
  d <- blocks_data(seed = 10, mean = 2)
  set.seed(10)
  w <- runif(nrow(d$x), 0, 3)
  w[c(5, 900, 1500)] <- 0
  blocks <- lapply(d$cuts, function(r) list(x = d$x[r, ], y = d$y[r], weights = w[r]))
  memory <- lasso_path(d$x, d$y, weights = w)
  fit <- lasso_path(row_blocks(blocks))
  expect_lt(path_gap(fit, memory), 1e-10)
  expect_equal(fit$lambda, memory$lambda, tolerance = 1e-10)
  expect_equal(fit$a0, memory$a0, tolerance = 1e-10)
  for (normalize in c(TRUE, FALSE)) {
    memory0 <- lasso_path(d$x, d$y, intercept = FALSE, normalize = normalize)
    fit0 <- lasso_path(row_blocks(as_blocks(d)), intercept = FALSE, normalize = normalize)
    expect_lt(path_gap(fit0, memory0), 1e-10)
    expect_equal(unname(fit0$a0), rep(0, fit0$steps + 1L))
  }
  # Cross-validation with weights and folds given with the rows.
  set.seed(11)
  folds <- sample(rep_len(1:4, nrow(d$x)))
  cvm <- cv_lasso_path(d$x, d$y, weights = w, folds = folds)
  cvb <- cv_lasso_path(row_blocks(lapply(d$cuts, function(r) list(x = d$x[r, ], y = d$y[r], weights = w[r],
                                                                 folds = folds[r]))))
  expect_equal(cvb$fold_errors, cvm$fold_errors, tolerance = 1e-10)
  bad <- blocks
  bad[[2]]$weights <- NULL
  expect_error(lasso_path(row_blocks(bad)), "^block 2: gives no weights, but the first block does")
  bad[[2]]$weights <- -w[d$cuts[[2]]]
  expect_error(lasso_path(row_blocks(bad)), "^block 2: its weights must be")
})

test_that("files of x and y are each read once: the first block's layout comes with its reduction", {
  d <- blocks_data(seed = 13)
  dir <- tempfile("layout-blocks-")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  set.seed(13)
  folds <- sample(rep_len(1:3, nrow(d$x)))
  paths <- file.path(dir, sprintf("b%d.rds", seq_along(d$cuts)))
  for (k in seq_along(d$cuts)) saveRDS(list(x = d$x[d$cuts[[k]], ], y = d$y[d$cuts[[k]]], folds = folds[d$cuts[[k]]]),
                                       paths[k])
  expect_lt(path_gap(lasso_path(row_blocks(files = paths)), lasso_path(d$x, d$y)), 1e-10)
  cvf <- cv_lasso_path(row_blocks(files = paths))
  expect_equal(cvf$fold_errors, cv_lasso_path(d$x, d$y, folds = folds)$fold_errors, tolerance = 1e-10)
  # every other block is checked against the first one's layout, and named
  bad <- file.path(dir, "bad.rds")
  r <- d$cuts[[2]]
  saveRDS(list(x = d$x[r, -1], y = d$y[r]), bad)
  expect_error(lasso_path(row_blocks(files = c(paths[1], bad))),
               "^block 2 \\(file '.*bad.rds'\\): x has 6 columns, not 7 as the first block")
  saveRDS(list(x = d$x[r, ], y = d$y[r], weights = rep(1, length(r))), bad)
  expect_error(lasso_path(row_blocks(files = c(paths[1], bad))), "^block 2 .*: gives weights, but the first block does not")
  saveRDS(list(x = d$x[r, ], y = d$y[r]), bad)
  expect_error(cv_lasso_path(row_blocks(files = c(paths[1], bad))), "^block 2 .*: gives no folds, but the first block does")
  saveRDS(data.frame(y = d$y[r], d$x[r, ]), bad)
  expect_error(lasso_path(row_blocks(files = c(bad, paths[1]))), "^block 1 .*: is a data frame: give `formula`")
})

test_that("every block file is read once per pass: twice only where the levels of factors are gathered first", {
  d <- blocks_data(seed = 14)
  set.seed(14)
  frame <- data.frame(y = d$y, d$x[, 1:3], g = sample(c("b", "a", "c"), nrow(d$x), TRUE),
                      h = factor(sample(c("q", "p"), nrow(d$x), TRUE), levels = c("q", "p")),
                      fold = sample(rep_len(1:3, nrow(d$x))))
  frame$y <- frame$y + (frame$g == "c") - (frame$h == "p")
  parts <- lapply(d$cuts, function(r) frame[r, ])
  # a factor read back from a .csv file is a character column
  text_parts <- lapply(parts, function(part) transform(part, h = as.character(h)))
  dir <- tempfile("read-once-")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  rds <- file.path(dir, sprintf("f%d.rds", seq_along(parts)))
  csv <- file.path(dir, sprintf("f%d.csv", seq_along(parts)))
  lists <- file.path(dir, sprintf("l%d.rds", seq_along(parts)))
  for (k in seq_along(parts)) {
    saveRDS(parts[[k]], rds[k])
    utils::write.csv(parts[[k]], csv[k], row.names = FALSE)
    saveRDS(list(x = d$x[d$cuts[[k]], ], y = d$y[d$cuts[[k]]]), lists[k])
  }
  # The files of `dir` read by readRDS() and read.csv(), in the order read.
  reads <- character(0)
  seen <- function(file) {
    if (is.character(file) && startsWith(normalizePath(file, mustWork = FALSE), normalizePath(dir)))
      reads <<- c(reads, basename(file))
  }
  # the tracer runs in the reader's frame: it calls seen() by value
  count <- substitute(seen(file), list(seen = seen))
  suppressMessages({
    trace("readRDS", tracer = count, where = baseenv(), print = FALSE)
    trace("read.csv", tracer = count, where = asNamespace("utils"), print = FALSE)
  })
  on.exit(suppressMessages({
    untrace("readRDS", where = baseenv())
    untrace("read.csv", where = asNamespace("utils"))
  }), add = TRUE)
  counted <- function(expr) {
    reads <<- character(0)
    value <- expr
    list(value = value, reads = table(factor(reads, levels = unique(basename(c(rds, csv, lists))))))
  }
  declared <- list(g = c("a", "b", "c"), h = c("q", "p"))
  f <- y ~ v1 + v2 + v3 + g + h
  cases <- list(
    list(files = lists, formula = NULL, levels = NULL, times = 1L),
    list(files = rds, formula = f, levels = declared, times = 1L),
    list(files = csv, formula = f, levels = declared, times = 1L),
    list(files = rds, formula = y ~ v1 + v2, levels = NULL, times = 1L),
    list(files = rds, formula = f, levels = NULL, times = 2L),
    list(files = csv, formula = f, levels = NULL, times = 2L))
  for (case in cases) {
    src <- row_blocks(files = case$files, formula = case$formula, levels = case$levels)
    mem <- if (is.null(case$formula)) row_blocks(lapply(d$cuts, function(r) list(x = d$x[r, ], y = d$y[r])))
           else row_blocks(if (tools::file_ext(case$files[1]) == "csv") text_parts else parts,
                           formula = case$formula, levels = case$levels)
    info <- paste(basename(case$files[1]), deparse(case$formula), is.null(case$levels))
    fit <- counted(lasso_path(src))
    expect_equal(as.vector(fit$reads[basename(case$files)]), rep(case$times, length(parts)), info = info)
    expect_equal(sum(fit$reads), case$times * length(parts), info = info)
    set.seed(2)
    cv <- counted(cv_lasso_path(src, nfolds = 4))
    after <- runif(1)
    expect_equal(as.vector(cv$reads[basename(case$files)]), rep(case$times, length(parts)), info = info)
    # the same numbers in memory give the same path and the same drawn
    # folds, and leave the generator where it is left by them
    set.seed(2)
    cvm <- cv_lasso_path(mem, nfolds = 4)
    expect_identical(runif(1), after, info = info)
    fitm <- lasso_path(mem)
    if (tools::file_ext(case$files[1]) == "rds") {
      expect_identical(fit$value$beta, fitm$beta, info = info)
      expect_identical(cv$value$cv, cvm$cv, info = info)
    } else {
      expect_lt(path_gap(fit$value, fitm), 1e-10)
      expect_equal(cv$value$cv, cvm$cv, tolerance = 1e-10, info = info)
    }
  }
  # Folds and weights given as columns; a fit without intercept.
  src <- row_blocks(files = rds, formula = f, levels = declared, folds = "fold")
  set.seed(3)
  cv <- counted(cv_lasso_path(src))
  after <- runif(1)
  expect_equal(as.vector(cv$reads[basename(rds)]), rep(1L, length(parts)))
  set.seed(3)
  expect_identical(cv$value$fold_errors,
                   cv_lasso_path(row_blocks(parts, formula = f, levels = declared, folds = "fold"))$fold_errors)
  expect_identical(runif(1), after)
  frame$w <- rep_len(c(0.5, 1, 2), nrow(frame))
  for (k in seq_along(parts)) saveRDS(frame[d$cuts[[k]], ], rds[k])
  src <- row_blocks(files = rds, formula = f, levels = declared, weights = "w")
  fit <- counted(lasso_path(src, intercept = FALSE))
  expect_equal(as.vector(fit$reads[basename(rds)]), rep(1L, length(parts)))
  expect_identical(fit$value$beta, lasso_path(row_blocks(lapply(d$cuts, function(r) frame[r, ]), formula = f,
                                                         levels = declared, weights = "w"), intercept = FALSE)$beta)
  # A bad first file stops the fit with its error, after the checks of the
  # arguments that come before the rows are read.
  bad <- parts[[1]]
  bad$v2[5] <- NA
  saveRDS(bad, rds[1])
  src <- row_blocks(files = rds, formula = y ~ v1 + v2)
  expect_error(lasso_path(src, penalty_factor = 1:3), "`penalty_factor` must have one value per column")
  expect_error(lasso_path(src), "^block 1 \\(file '.*f1.rds'\\): x has missing values")
  expect_error(cv_lasso_path(src, nfolds = 1), "`nfolds` must be")
  expect_error(cv_lasso_path(src), "^block 1 \\(file '.*f1.rds'\\): x has missing values")
})
