# The demo of `make demo`: the lasso path of the diabetes data, step by step.
suppressMessages(library(tolvar))
d <- read.csv(system.file("extdata", "diabetes.csv", package = "tolvar"))
x <- as.matrix(d[, 1:10])
y <- d$y
res <- .Call("lars", x, y, nrow(x), ncol(x), 30L, 2^-52, FALSE, PACKAGE = "tolvar")
cat(sprintf("Lasso path of the diabetes data: %d patients, %d variables, %d steps, intercept %.4f\n\n",
            nrow(x), ncol(x), res$step, res$mu))
cat(sprintf("%4s  %-12s %12s  %s\n", "step", "action", "L1 norm", "active"))
for (k in seq_len(res$step)) {
  action <- c(if (res$evoAddIdx[k] != 0) paste0("+", colnames(x)[res$evoAddIdx[k]]),
              if (res$evoDropIdx[k] != 0) paste0("-", colnames(x)[res$evoDropIdx[k]]))
  cat(sprintf("%4d  %-12s %12.4f  %s\n", k, paste(action, collapse = " "), res$lambda[k + 1],
              paste(colnames(x)[res$varIdx[[k + 1]]], collapse = " ")))
}
