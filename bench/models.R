# The models of the family against the plain lasso on the same data and
# against the peer that fits each (`make bench`, which appends the table to
# bench/RESULTS.md through bench/bench.R's run; or Rscript bench/models.R).
# Every number is the median of up to BENCH_REPS runs (5), each in a fresh
# process; a cell stops repeating once its runs have taken BENCH_CAP seconds
# (30) and a run is given up after BENCH_TIMEOUT seconds (300). The ratios
# are times relative to tolvar's plain lasso on the same shape ("lasso") and
# to the peer. lars and glmnet are used when installed, scikit-learn's
# lars_path(positive = True) when python3 has it. glmnet computes its path on
# a grid of 100 penalties, not the exact one.
source(file.path("bench", "common.R"))
reps <- as.integer(Sys.getenv("BENCH_REPS", "5"))
cap <- as.numeric(Sys.getenv("BENCH_CAP", "30"))
limit <- as.numeric(Sys.getenv("BENCH_TIMEOUT", "300"))
rscript <- file.path(R.home("bin"), "Rscript")
pythons <- unique(c(Sys.which("python3"), "/usr/bin/python3"))
pythons <- pythons[nzchar(pythons) & file.exists(pythons)]
with_sklearn <- Filter(function(py) system2(py, c("-c", shQuote("import sklearn")), stdout = FALSE,
                                            stderr = FALSE) == 0, pythons)

measure <- function(cmd, args) {
  runs <- numeric(0)
  peak <- numeric(0)
  for (r in seq_len(reps)) {
    out <- suppressWarnings(system2("timeout", c(limit, cmd, args), stdout = TRUE, stderr = FALSE))
    line <- grep("^RESULT ", out, value = TRUE)
    if (!length(line)) return(if (length(runs)) list(time = median(runs), peak = median(peak), runs = length(runs))
                              else list(time = NA_real_, peak = NA_real_, runs = 0L, failed = TRUE))
    f <- strsplit(sub("^RESULT ", "", line[length(line)]), " ")[[1]]
    runs <- c(runs, as.numeric(f[1])); peak <- c(peak, as.numeric(f[2]))
    if (sum(runs) > cap) break
  }
  list(time = median(runs), peak = median(peak), runs = length(runs))
}
tolvar_run <- function(tool, shape) measure(rscript, c(file.path("bench", "model_one.R"), tool, shQuote(shape)))

# scikit-learn's positive lasso, on the data file of the shape (dense only).
sklearn_positive <- function(shape) {
  if (!length(with_sklearn) || shapes[[shape]]$kind != "dense") return(NULL)
  measure(with_sklearn[[1]], c(file.path("bench", "sklearn_path.py"), shQuote(shape_file(shape)),
                               step_bound(shape, read_data(shape)$x), "positive"))
}

fmt <- function(r) if (is.null(r) || is.na(r$time)) if (isTRUE(r$failed)) sprintf("> %.0f s", limit) else "–" else
  sprintf("%.3g s", r$time)
ratio <- function(a, b) if (is.null(a) || is.null(b) || is.na(a$time) || is.na(b$time)) "–" else
  sprintf("%.2f", a$time / b$time)

model_shapes <- c("200 x 1e4", "1e5 x 100", "sparse 1e4 x 1e5")
only <- Sys.getenv("BENCH_SHAPES")
if (nzchar(only)) model_shapes <- intersect(model_shapes, strsplit(only, ",")[[1]])
peers <- list(lar = "lars_lar", stagewise = "lars_stagewise", no_intercept = "lars_no_intercept",
              weights = "glmnet_weights", factors = "glmnet_factors", positive = "glmnet_positive")
rows <- list()
for (shape in model_shapes) {
  write_data(shape)
  ref <- tolvar_run("lasso", shape)
  for (model in c("lasso", "lar", "stagewise", "positive", "weights", "factors", "no_intercept", "all")) {
    r <- if (model == "lasso") ref else tolvar_run(model, shape)
    peer_tool <- peers[[model]]
    peer <- NULL
    peer_name <- "–"
    if (!is.null(peer_tool)) {
      pkg <- sub("_.*", "", peer_tool)
      if (have(pkg) && !(pkg == "lars" && shapes[[shape]]$kind == "sparse")) {
        peer <- tolvar_run(peer_tool, shape)
        peer_name <- paste0(pkg, if (pkg == "glmnet") " (100 penalties)" else "")
      }
    }
    if (model == "positive" && length(with_sklearn) && shapes[[shape]]$kind == "dense") {
      sk <- sklearn_positive(shape)
      rows[[length(rows) + 1L]] <- c(shape, "positive", fmt(r), ratio(r, ref), "scikit-learn lars_path(positive=True)",
                                     fmt(sk), ratio(r, sk))
    }
    rows[[length(rows) + 1L]] <- c(shape, model, fmt(r), ratio(r, ref), peer_name, fmt(peer), ratio(r, peer))
    cat(paste(rows[[length(rows)]], collapse = " | "), "\n")
  }
}
cv_rows <- list()
if (have("glmnet")) for (shape in intersect(c("200 x 1e4", "1000 x 1000"), c(model_shapes, "1000 x 1000"))) {
  if (nzchar(only) && !shape %in% strsplit(only, ",")[[1]]) next
  write_data(shape)
  a <- tolvar_run("cv_lambda", shape)
  b <- tolvar_run("cv_glmnet", shape)
  cv_rows[[length(cv_rows) + 1L]] <- c(shape, fmt(a), fmt(b), ratio(a, b))
  cat(paste(cv_rows[[length(cv_rows)]], collapse = " | "), "\n")
}
table_md <- function(head, rows) c(paste0("| ", paste(head, collapse = " | "), " |"),
                                   paste0("|", paste(rep("---", length(head)), collapse = "|"), "|"),
                                   vapply(rows, function(r) paste0("| ", paste(r, collapse = " | "), " |"), ""))
out <- c("## The models", "",
         sprintf("Load average at the start: %s. Medians of up to %d fresh processes (cap %g s, timeout %g s).",
                 paste(strsplit(readLines("/proc/loadavg"), " ")[[1]][1:3], collapse = " "), reps, cap, limit), "",
         table_md(c("shape", "model", "tolvar", "/ lasso", "peer", "peer time", "/ peer"), rows), "",
         "cv_lasso_path(mode = \"lambda\", nfolds = 10) against cv.glmnet(nfolds = 10), both on 100 penalties:", "",
         table_md(c("shape", "tolvar", "cv.glmnet", "tolvar / cv.glmnet"), cv_rows), "")
writeLines(out, file.path("build", "bench-models.md"))
cat(out, sep = "\n")
