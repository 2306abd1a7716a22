# Writes the scikit-learn fixtures of the positive lasso's peer test:
#   /usr/bin/python3 bench/sklearn_positive.py   (from the repository's root)
# For each design, lars_path(method="lasso", positive=True) on the centred
# columns (lars_path fits no intercept), each scaled to unit norm (what
# lasso_path(normalize = TRUE) fits), and the centred response. The file
# sklearn-positive-<case>.csv holds, one row per breakpoint, n * alpha (the
# penalty on lasso_path's scale) and the coefficients of the columns as
# given (divided back by the column norms); the designs other than diabetes
# are written beside it, rounded to four decimals so that the file holds the
# very design that was fitted.
import csv, os
import numpy as np
from sklearn.linear_model import lars_path

out = "tests/testthat/fixtures"
raw = np.genfromtxt("inst/extdata/diabetes.csv", delimiter=",", skip_header=1)
rng = np.random.default_rng(20240601)

def design(n, p, rho):
    z = rng.standard_normal((n, p)) * np.sqrt(1 - rho) + np.sqrt(rho) * rng.standard_normal((n, 1))
    beta = rng.uniform(-2, 3, p) * (rng.uniform(size=p) < 0.5)
    y = z @ beta + rng.standard_normal(n)
    return np.round(z, 4), np.round(y, 4)

cases = {"diabetes": (raw[:, :10], raw[:, 10])}
cases["gauss_40x10"] = design(40, 10, 0.0)
cases["correlated_30x15"] = design(30, 15, 0.6)
for name, (X, y) in cases.items():
    Xc = X - X.mean(axis=0)
    norms = np.sqrt((Xc ** 2).sum(axis=0))
    Xs = Xc / norms
    yc = y - y.mean()
    alphas, active, coefs = lars_path(Xs, yc, method="lasso", positive=True)
    n = X.shape[0]
    with open(os.path.join(out, "sklearn-positive-%s.csv" % name), "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["lambda"] + ["b%d" % (j + 1) for j in range(X.shape[1])])
        for k in range(len(alphas)):
            w.writerow(["%.17g" % (alphas[k] * n)] + ["%.17g" % v for v in coefs[:, k] / norms])
    if name != "diabetes":
        with open(os.path.join(out, "sklearn-positive-%s-data.csv" % name), "w", newline="") as f:
            w = csv.writer(f)
            w.writerow(["x%d" % (j + 1) for j in range(X.shape[1])] + ["y"])
            for i in range(n):
                w.writerow(["%.4f" % v for v in X[i]] + ["%.4f" % y[i]])
