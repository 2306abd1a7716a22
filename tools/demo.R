# The demo of `make demo`: the lasso path of the diabetes data, its
# cross-validation and a fused lasso fit, printed and plotted.
suppressMessages(library(tolvar))
out <- if (nzchar(Sys.getenv("TOLVAR_DEMO_DIR"))) Sys.getenv("TOLVAR_DEMO_DIR") else "demo-output"
dir.create(out, showWarnings = FALSE, recursive = TRUE)

cat("== The lasso path of the diabetes data (columns normalized) ==\n\n")
fit <- lasso_path(diabetes[, 1:10], diabetes$y)
print(fit)
cat("\n")
print(summary(fit))

cat("\n== 10-fold cross-validation (set.seed(2026)) ==\n\n")
set.seed(2026)
cv <- cv_lasso_path(diabetes[, 1:10], diabetes$y, nfolds = 10)
print(cv)
cat("\nCoefficients at the chosen fraction ", cv$fraction_1se, ":\n", sep = "")
print(round(coef(cv), 4))

cat("\n== Fused lasso of a piecewise-constant signal ==\n\n")
set.seed(7)
n <- 100
p <- 40
x <- matrix(rnorm(n * p), n)
signal <- rep(c(0, 1.5, -1, 0.5), each = 10)
y <- drop(x %*% signal) + rnorm(n)
ff <- fused_lasso_path(x, y)
print(ff)
cv_ff <- cv_fused_lasso_path(x, y, nfolds = 5)
print(cv_ff)
s_ff <- cv_ff$fraction_min
cat("Fraction chosen by cross-validation: ", s_ff, "\n", sep = "")
cat("Estimated profile (rounded):\n")
print(round(coef(ff, s = s_ff)[-1], 2))

png_file <- function(name) file.path(out, name)
grDevices::png(png_file("lasso-path.png"), width = 800, height = 600, res = 110)
plot(fit)
invisible(grDevices::dev.off())
grDevices::png(png_file("cross-validation.png"), width = 800, height = 600, res = 110)
plot(cv)
invisible(grDevices::dev.off())
grDevices::png(png_file("fused-profile.png"), width = 800, height = 600, res = 110)
plot(ff, s = s_ff)
graphics::lines(seq_len(p), signal, type = "s", col = "#D55E00", lty = 2, lwd = 1.5)
graphics::legend("topright", bty = "n", lty = c(1, 2), col = c("#0072B2", "#D55E00"),
                 legend = c("estimate", "true signal"))
invisible(grDevices::dev.off())
cat("\nPlots written to ", normalizePath(out), ": lasso-path.png, cross-validation.png, fused-profile.png\n",
    sep = "")
