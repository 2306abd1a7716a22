# A representative session for the memory checker (make valgrind): every
# user function and method, every .Call entry point, and the nastiest
# hostile calls (wrong argument counts, wrong types, non-finite scalars,
# out-of-range folds), each of which must end in an R error.
suppressMessages(library(tolvar))
set.seed(11)
n <- 30; p <- 6
x <- matrix(rnorm(n * p), n); colnames(x) <- paste0("v", 1:p)
x[, 6] <- x[, 1]                                   # a duplicated column
y <- drop(x[, 1:3] %*% c(2, -1, 0.5)) + rnorm(n)
folds <- rep(1:3, length.out = n)
fr <- c(0, 0.25, 0.5, 1)
opts <- list(max_steps = 20L, eps = 2^-52, verbose = FALSE, fused = FALSE, normalize = TRUE, threads = 1L)
quiet <- function(expr) invisible(capture.output(expr))

# the user functions and their methods
fit <- lasso_path(x, y)
quiet(print(fit)); quiet(print(summary(fit)))
invisible(coef(fit)); invisible(coef(fit, s = c(0, 0.3, 1))); invisible(coef(fit, s = 2, mode = "step"))
invisible(coef(fit, s = numeric(0))); invisible(predict(fit, x[1:4, ], s = 0.5)); invisible(predict(fit, x[0, ], s = 0.5))
cv <- cv_lasso_path(x, y, folds = folds, fractions = fr)
quiet(print(cv)); invisible(coef(cv)); invisible(predict(cv, x[1:3, ]))
ff <- fused_lasso_path(x, y)
invisible(coef(ff, s = 0.5)); invisible(coef(ff, s = 0.5, coordinates = "theta"))
invisible(lasso_path(x, y, max_steps = 0)); invisible(lasso_path(x, rep(1, n)))
grDevices::pdf(NULL)
plot(fit); plot(cv); plot(ff); plot(ff, type = "path"); plot(lasso_path(x, rep(1, n)))
grDevices::dev.off()

# every entry point
quiet(.Call("lars", x, y, n, p, 20L, 2^-52, TRUE, PACKAGE = "tolvar"))
invisible(.Call("fusion", x, y, n, p, 20L, 2^-52, FALSE, PACKAGE = "tolvar"))
invisible(.Call("cvlars", x, y, n, p, 20L, 2^-52, 3L, fr, PACKAGE = "tolvar"))
invisible(.Call("cvlarsFolds", x, y, n, p, 20L, 2^-52, 3L, fr, folds, PACKAGE = "tolvar"))
routines <- vapply(getDLLRegisteredRoutines("tolvar")$.Call, function(r) r$name, "")
if ("pathFit" %in% routines) {
  invisible(.Call("pathFit", x, y, opts, PACKAGE = "tolvar"))
  invisible(.Call("pathFit", x, y, modifyList(opts, list(fused = TRUE)), PACKAGE = "tolvar"))
  invisible(.Call("cvFit", x, y, folds, fr, opts, PACKAGE = "tolvar"))
  invisible(.Call("foldFit", x, y, folds, 2L, fr, opts, PACKAGE = "tolvar"))
}

# hostile calls: each must be an R error, and the session goes on
hostile <- list(
  quote(.Call("cvlarsFolds", x, y, n, p, 15L, 2^-52, 3L, fr, PACKAGE = "tolvar")),
  quote(.Call("lars", x, y, PACKAGE = "tolvar")),
  quote(.Call("lars", x, y, n, p, NA, 2^-52, FALSE, PACKAGE = "tolvar")),
  quote(.Call("lars", x, y, n + 0.5, p, 10L, 2^-52, FALSE, PACKAGE = "tolvar")),
  quote(.Call("lars", x, y, n, p, 10L, NaN, FALSE, PACKAGE = "tolvar")),
  quote(.Call("lars", x, y[-1], n, p, 10L, 2^-52, FALSE, PACKAGE = "tolvar")),
  quote(.Call("lars", x[-1, ], y, n, p, 10L, 2^-52, FALSE, PACKAGE = "tolvar")),
  quote(.Call("lars", as.data.frame(x), y, n, p, 10L, 2^-52, FALSE, PACKAGE = "tolvar")),
  quote(.Call("lars", array(x, c(n, p, 1)), y, n, p, 10L, 2^-52, FALSE, PACKAGE = "tolvar")),
  quote(.Call("fusion", x, as.list(y), n, p, 10L, 2^-52, FALSE, PACKAGE = "tolvar")),
  quote(.Call("cvlarsFolds", x, y, n, p, 10L, 2^-52, 3L, fr, replace(folds, 2, 1.7), PACKAGE = "tolvar")),
  quote(.Call("cvlarsFolds", x, y, n, p, 10L, 2^-52, 3L, fr, replace(folds, 2, 9L), PACKAGE = "tolvar")),
  quote(.Call("cvlars", x, y, n, p, 10L, 2^-52, 3L, "a", PACKAGE = "tolvar")),
  quote(.Call("cvlars", x, y, n, p, 10L, 2^-52, n + 1L, fr, PACKAGE = "tolvar")),
  quote(lasso_path(x, y, eps = 0.5)),
  quote(coef(fit, s = 2)),
  quote(cv_lasso_path(x, y, folds = replace(folds, 1, 0)))
)
if ("pathFit" %in% routines) hostile <- c(hostile, list(
  quote(.Call("pathFit", x, y, list(), PACKAGE = "tolvar")),
  quote(.Call("cvFit", x, y, replace(folds, 1, 7.5), fr, opts, PACKAGE = "tolvar"))))
for (h in hostile)
  if (!inherits(tryCatch(eval(h), error = function(e) e), "error")) stop("no error from ", deparse(h)[1])
invisible(.Call("lars", x, y, n, p, 20L, 2^-52, FALSE, PACKAGE = "tolvar"))
cat("session done:", length(hostile), "hostile calls refused\n")
