# The step actions as lars reads them, and the lm-like methods of formula fits.

# Active sets replayed from the actions of a summary: element k + 1 is the
# set after the action of step k.
replay_actions <- function(actions, names) {
  active <- character(0)
  out <- list(active)
  for (a in actions[-1]) {
    for (tok in strsplit(a, " ", fixed = TRUE)[[1]]) {
      v <- substring(tok, 2)
      stopifnot(v %in% names)
      active <- if (substr(tok, 1, 1) == "+") c(active, v) else setdiff(active, v)
    }
    out[[length(out) + 1L]] <- active
  }
  out
}

# Designs whose lasso paths have variables that reach zero and come back:
# columns near a space of three dimensions, and a response of noise.
dropping_design <- function(seed, n = 40, p = 15) {
  set.seed(seed)
  x <- matrix(rnorm(n * 3), n) %*% matrix(rnorm(3 * p), 3) + 0.3 * matrix(rnorm(n * p), n)
  colnames(x) <- paste0("x", seq_len(p))
  list(x = x, y = rnorm(n))
}

test_that("each step's action starts its segment: the active set it leaves is the nonzero set", {
  nb_drops <- 0
  for (seed in 1:150) {
    d <- dropping_design(seed)
    fit <- lasso_path(d$x, d$y)
    tab <- summary(fit)$table
    sets <- replay_actions(tab$action, fit$names)
    B <- as.matrix(fit$beta)
    bad <- character(0)
    for (k in seq_along(sets)) {
      nz <- fit$names[B[, k] != 0]
      active <- sets[[k]]
      # every nonzero coefficient is active; an active one is zero only at
      # the breakpoint where it reaches zero, and the next step drops it
      nxt <- if (k < length(sets)) tab$action[k + 1L] else ""
      dropped_next <- sub("^-", "", grep("^-", strsplit(nxt, " ")[[1]], value = TRUE))
      if (!all(nz %in% active) || (k > 1L && !setequal(setdiff(active, nz), dropped_next)))
        bad <- c(bad, paste("step", k - 1L))
      nb_drops <- nb_drops + length(dropped_next)
    }
    expect_identical(bad, character(0), info = paste("seed", seed))
    expect_identical(tab$df, colSums(B != 0), ignore_attr = TRUE)
  }
  # the family has drops to test
  expect_gt(nb_drops, 100)
})

test_that("the actions are lars's on diabetes and on designs with drops", {
  skip_if_not_installed("lars")
  cases <- c(list(list(x = as.matrix(diabetes[, 1:10]), y = diabetes$y)), lapply(1:40, dropping_design))
  for (d in cases) {
    ref <- lars::lars(d$x, d$y, type = "lasso")
    fit <- lasso_path(d$x, d$y)
    ref_actions <- vapply(ref$actions, function(a) paste0(ifelse(a > 0, "+", "-"), colnames(d$x)[abs(a)],
                                                          collapse = " "), character(1))
    expect_identical(summary(fit)$table$action[-1], ref_actions)
    # lars counts the active set and the intercept; at the breakpoints where a
    # coefficient reaches zero that is one more than the nonzero coefficients
    z <- summary(fit)$zero_steps
    expect_equal(ref$df, unname(fit$df) + 1 + (0:fit$steps %in% z), ignore_attr = TRUE)
  }
})

test_that("the summary says where df and Cp differ from lars's, and a cut path keeps its last drop", {
  fit <- lasso_path(diabetes[, 1:10], diabetes$y)
  out <- capture.output(print(summary(fit)))
  expect_true(any(grepl("At step 10 a coefficient reaches zero", out)))
  expect_true(any(grepl("lars's Df", out)))
  # cut at the breakpoint where hdl reaches zero: no step to carry the drop
  cut <- suppressWarnings(lasso_path(diabetes[, 1:10], diabetes$y, max_steps = 10))
  tab <- summary(cut)$table
  expect_identical(tab$action[11], "+age")
  expect_identical(tab$df[11], 9)
  expect_identical(summary(cut)$zero_steps, 10L)
  # without drops, nothing to say
  quiet <- suppressWarnings(lasso_path(diabetes[, 1:10], diabetes$y, max_steps = 9))
  expect_false(any(grepl("reaches zero", capture.output(print(summary(quiet))))))
})

test_that("terms, formula, model.matrix and update work on formula fits as for lm", {
  d <- transform(diabetes, sex = factor(sex, labels = c("f", "m")))
  fit <- lasso_path(y ~ . + I(bmi^2), data = d)
  ref <- lm(y ~ . + I(bmi^2), data = d)
  expect_s3_class(formula(fit), "formula")
  expect_identical(deparse(formula(fit)), deparse(formula(ref)))
  expect_identical(attr(terms(fit), "term.labels"), attr(terms(ref), "term.labels"))
  expect_identical(attr(terms(fit), "response"), 1L)
  expect_identical(model.matrix(fit), model.matrix(ref))
  expect_equal(predict(fit, model.matrix(fit), s = 0.4), predict(fit, newdata = d, s = 0.4))
  # update drops a variable, as refitting without it does
  fewer <- update(fit, . ~ . - age)
  expect_identical(fewer$names, setdiff(fit$names, "age"))
  expect_equal(coef(fewer), coef(lasso_path(y ~ . - age + I(bmi^2), data = d)))
  expect_identical(suppressWarnings(update(fit, . ~ . - age, max_steps = 3))$steps, 3L)
  # the same for a cross-validation and a fused fit
  cv <- cv_lasso_path(y ~ bmi + ltg + map, data = d, nfolds = 3)
  expect_identical(deparse(formula(cv)), "y ~ bmi + ltg + map")
  expect_identical(update(cv, . ~ . - map)$fit$names, c("bmi", "ltg"))
  ff <- fused_lasso_path(y ~ bmi + ltg + map, data = d)
  expect_identical(colnames(model.matrix(ff)), c("(Intercept)", "bmi", "ltg", "map"))
  # a matrix fit has none of them, and says where its design is
  mat <- lasso_path(as.matrix(diabetes[, 1:10]), diabetes$y)
  expect_error(terms(mat), "made from a matrix, not a formula.*fit\\$x")
  expect_error(formula(mat), "no formula")
  expect_error(model.matrix(mat), "no model matrix")
})
