# One timed run in a fresh process of a model of the family or of its peer:
#   Rscript bench/model_one.R <tool> <shape>
# Prints "RESULT <seconds> <peak MB beyond the data> <steps> <note>".
args <- commandArgs(trailingOnly = TRUE)
tool <- args[[1]]; shape <- args[[2]]
source(file.path("bench", "common.R"))
suppressMessages(library(tolvar))
d <- read_data(shape)
x <- d$x; y <- d$y
n <- nrow(x); p <- ncol(x)
ms <- step_bound(shape, x)
# the same weights and factors for every tool
wf <- model_weights_factors(n, p)
w <- wf$w; pf <- wf$pf
note <- ""
steps <- NA_integer_
tv <- function(...) {
  fit <- suppressWarnings(lasso_path(x, y, normalize = FALSE, max_steps = ms, ...))
  steps <<- fit$steps
  fit
}
dense_x <- function() if (inherits(x, "Matrix")) as.matrix(x) else x
run <- switch(tool,
  lasso = function() tv(),
  lar = function() tv(type = "lar"),
  stagewise = function() tv(type = "stagewise"),
  positive = function() tv(positive = TRUE),
  weights = function() tv(weights = w),
  factors = function() tv(penalty_factor = pf),
  no_intercept = function() tv(intercept = FALSE),
  all = function() tv(weights = w, penalty_factor = replace(pf, pf == 0, 1), positive = TRUE, intercept = FALSE),
  lars_lar = function() {
    fit <- lars::lars(dense_x(), y, type = "lar", normalize = FALSE, max.steps = ms, use.Gram = p <= 2000)
    steps <<- nrow(fit$beta) - 1L
  },
  lars_stagewise = function() {
    fit <- lars::lars(dense_x(), y, type = "forward.stagewise", normalize = FALSE, max.steps = ms,
                      use.Gram = p <= 2000)
    steps <<- nrow(fit$beta) - 1L
  },
  lars_no_intercept = function() {
    fit <- lars::lars(dense_x(), y, type = "lasso", normalize = FALSE, intercept = FALSE, max.steps = ms,
                      use.Gram = p <= 2000)
    steps <<- nrow(fit$beta) - 1L
  },
  glmnet_weights = function() { steps <<- length(glmnet::glmnet(x, y, weights = w, standardize = FALSE)$lambda); note <<- "grid" },
  glmnet_factors = function() { steps <<- length(glmnet::glmnet(x, y, penalty.factor = pf, standardize = FALSE)$lambda); note <<- "grid" },
  glmnet_positive = function() { steps <<- length(glmnet::glmnet(x, y, lower.limits = 0, standardize = FALSE)$lambda); note <<- "grid" },
  glmnet_no_intercept = function() { steps <<- length(glmnet::glmnet(x, y, intercept = FALSE, standardize = FALSE)$lambda); note <<- "grid" },
  cv_lambda = function() {
    set.seed(5)
    cv <- suppressWarnings(cv_lasso_path(x, y, nfolds = 10, mode = "lambda", normalize = FALSE, max_steps = ms))
    steps <<- length(cv$lambda)
  },
  cv_glmnet = function() {
    set.seed(5)
    cv <- glmnet::cv.glmnet(x, y, nfolds = 10, standardize = FALSE)
    steps <<- length(cv$lambda)
  },
  stop("unknown tool ", tool))
base <- reset_peak()
t <- system.time(run())[["elapsed"]]
cat(sprintf("RESULT %.4f %.1f %d %s\n", t, peak_mb(base), steps, note))
