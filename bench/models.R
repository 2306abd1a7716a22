# The models of the family against the plain lasso on the same data and
# against the peer that fits each (`make bench`, or Rscript bench/models.R;
# the tables go to bench/models-results.md). BENCH_SHAPES picks shapes by
# label ("200 x 1e4,1e5 x 100,sparse 1e4 x 1e5,1000 x 1000").
# Every time is the median of up to BENCH_REPS runs (5), each in a fresh
# process, a model and its reference (tolvar's plain lasso on the same
# shape, or the peer) in turn; a ratio is the median of the ratios of those
# pairs. A cell stops repeating once its runs have taken 2 x BENCH_CAP
# seconds (30) and a run is given up after BENCH_TIMEOUT seconds (300). lars and glmnet are used when installed, scikit-learn's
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

# One run in a fresh process: its time and steps, NULL when it failed or
# took longer than the timeout.
once <- function(cmd, args) {
  out <- suppressWarnings(system2("timeout", c(limit, cmd, args), stdout = TRUE, stderr = FALSE))
  line <- grep("^RESULT ", out, value = TRUE)
  if (!length(line)) return(NULL)
  f <- strsplit(sub("^RESULT ", "", line[length(line)]), " ")[[1]]
  list(time = as.numeric(f[1]), steps = as.integer(f[3]))
}
model_cmd <- function(tool, shape) list(rscript, c(file.path("bench", "model_one.R"), tool, shQuote(shape)))

# The machine is shared: a tool and its reference run in turn, and the ratio
# is the median of the ratios of the pairs (each pair close in time), the
# times the medians of each.
paired <- function(a, b) {
  ta <- tb <- numeric(0)
  steps <- NA_integer_
  for (r in seq_len(reps)) {
    ra <- do.call(once, a)
    rb <- do.call(once, b)
    if (is.null(ra) || is.null(rb)) {
      if (!length(ta)) return(list(time = if (is.null(ra)) NA_real_ else ra$time, ref = if (is.null(rb)) NA_real_ else rb$time,
                                   ratio = NA_real_, failed = TRUE, steps = if (is.null(ra)) NA else ra$steps))
      break
    }
    ta <- c(ta, ra$time); tb <- c(tb, rb$time); steps <- ra$steps
    if (sum(ta) + sum(tb) > 2 * cap) break
  }
  list(time = median(ta), ref = median(tb), ratio = median(ta / tb), runs = length(ta), steps = steps)
}


fmt_time <- function(t) if (is.null(t) || is.na(t)) sprintf("> %.0f s", limit) else sprintf("%.3g s", t)
fmt_ratio <- function(r) if (is.null(r) || is.na(r)) "–" else sprintf("%.2f", r)

model_shapes <- c("200 x 1e4", "1e5 x 100", "sparse 1e4 x 1e5")
only <- Sys.getenv("BENCH_SHAPES")
if (nzchar(only)) model_shapes <- intersect(model_shapes, strsplit(only, ",")[[1]])
peers <- list(lar = "lars_lar", stagewise = "lars_stagewise", no_intercept = "lars_no_intercept",
              weights = "glmnet_weights", factors = "glmnet_factors", positive = "glmnet_positive")
rows <- list()
for (shape in model_shapes) {
  write_data(shape)
  for (model in c("lar", "stagewise", "positive", "weights", "factors", "no_intercept", "all")) {
    vs_lasso <- paired(model_cmd(model, shape), model_cmd("lasso", shape))
    peer_tool <- peers[[model]]
    peer_cells <- c("–", "–", "–")
    if (!is.null(peer_tool)) {
      pkg <- sub("_.*", "", peer_tool)
      if (have(pkg) && !(pkg == "lars" && shapes[[shape]]$kind == "sparse")) {
        vs_peer <- paired(model_cmd(model, shape), model_cmd(peer_tool, shape))
        peer_cells <- c(paste0(pkg, if (pkg == "glmnet") " (100 penalties)" else ""), fmt_time(vs_peer$ref),
                        fmt_ratio(vs_peer$ratio))
      }
    }
    rows[[length(rows) + 1L]] <- c(shape, model, vs_lasso$steps, fmt_time(vs_lasso$time), fmt_time(vs_lasso$ref),
                                   fmt_ratio(vs_lasso$ratio), peer_cells)
    cat(paste(rows[[length(rows)]], collapse = " | "), "\n")
    if (model == "positive" && length(with_sklearn) && shapes[[shape]]$kind == "dense") {
      sk <- list(with_sklearn[[1]], c(file.path("bench", "sklearn_path.py"), shQuote(shape_file(shape)),
                                      step_bound(shape, read_data(shape)$x), "positive"))
      vs_sk <- paired(model_cmd(model, shape), sk)
      rows[[length(rows) + 1L]] <- c(shape, "positive", vs_lasso$steps, fmt_time(vs_lasso$time), fmt_time(vs_lasso$ref),
                                     fmt_ratio(vs_lasso$ratio), "scikit-learn lars_path(positive=True)",
                                     fmt_time(vs_sk$ref), fmt_ratio(vs_sk$ratio))
      cat(paste(rows[[length(rows)]], collapse = " | "), "\n")
    }
  }
}
cv_rows <- list()
if (have("glmnet")) for (shape in c("200 x 1e4", "1000 x 1000")) {
  if (nzchar(only) && !shape %in% strsplit(only, ",")[[1]]) next
  write_data(shape)
  r <- paired(model_cmd("cv_lambda", shape), model_cmd("cv_glmnet", shape))
  cv_rows[[length(cv_rows) + 1L]] <- c(shape, fmt_time(r$time), fmt_time(r$ref), fmt_ratio(r$ratio))
  cat(paste(cv_rows[[length(cv_rows)]], collapse = " | "), "\n")
}
table_md <- function(head, rows) c(paste0("| ", paste(head, collapse = " | "), " |"),
                                   paste0("|", paste(rep("---", length(head)), collapse = "|"), "|"),
                                   vapply(rows, function(r) paste0("| ", paste(r, collapse = " | "), " |"), ""))
out <- c("# The models: benchmark results", "",
         sprintf("Written by `Rscript bench/models.R` on %s UTC; %s; %s.", format(Sys.time(), "%Y-%m-%d %H:%M", tz = "UTC"),
                 R.version.string, paste(parallel::detectCores(), "cores")), "",
         sprintf("Load average at the start: %s. Medians of up to %d fresh processes (cap %g s, timeout %g s).",
                 paste(strsplit(readLines("/proc/loadavg"), " ")[[1]][1:3], collapse = " "), reps, cap, limit), "",
         table_md(c("shape", "model", "steps", "model", "lasso", "model / lasso", "peer", "peer", "model / peer"),
                  rows), "",
         "cv_lasso_path(mode = \"lambda\", nfolds = 10) against cv.glmnet(nfolds = 10), both on 100 penalties:", "",
         table_md(c("shape", "tolvar", "cv.glmnet", "tolvar / cv.glmnet"), cv_rows), "")
writeLines(out, file.path("bench", "models-results.md"))
cat(out, sep = "\n")
