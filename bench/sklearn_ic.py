# Writes the scikit-learn fixtures of the information-criterion tests:
#   /usr/bin/python3 bench/sklearn_ic.py   (from the repository's root)
# For each case, LassoLarsIC (criterion "aic" and "bic") on a design: the
# diabetes data as shipped (raw, and each column scaled to unit norm, which is
# lasso_path(normalize = TRUE)), and small random designs written out with
# the results. Its criterion, as its documentation defines it, is
#   n log(2 pi sigma2) + RSS / sigma2 + k df,  k = 2 (aic) or log(n) (bic),
# df the number of nonzero coefficients and sigma2, when not given, the
# least-squares residual variance RSS / (n - p - 1).
import csv, os
import numpy as np
from sklearn.linear_model import LassoLarsIC

out = "tests/testthat/fixtures"
raw = np.genfromtxt("inst/extdata/diabetes.csv", delimiter=",", skip_header=1)
X_diab, y_diab = raw[:, :10], raw[:, 10]

rng = np.random.default_rng(20240518)

def design(n, p, rho=0.0, scales=None):
    # equicorrelated gaussian columns, rounded to four decimals so that the
    # file holds the very design that was fitted
    z = rng.standard_normal((n, p)) * np.sqrt(1 - rho) + np.sqrt(rho) * rng.standard_normal((n, 1))
    if scales is not None:
        z = z * scales
    beta = np.zeros(p)
    beta[: max(1, p // 3)] = rng.uniform(1, 3, max(1, p // 3)) * rng.choice([-1, 1], max(1, p // 3))
    if scales is not None:
        beta = beta / scales
    y = z @ beta + rng.standard_normal(n) * 2
    return np.round(z, 4), np.round(y, 4)

cases = []
Xn = X_diab - X_diab.mean(axis=0)
Xn = Xn / np.sqrt((Xn ** 2).sum(axis=0))
cases.append(("diabetes_raw", X_diab, y_diab, None, False))
cases.append(("diabetes_normalized", X_diab, y_diab, None, True))
for name, n, p, rho, scales, s2 in [("gauss_50x8", 50, 8, 0.0, None, None),
                                    ("correlated_40x12", 40, 12, 0.6, None, None),
                                    ("scales_60x6", 60, 6, 0.2, 10.0 ** np.arange(-3, 3), None),
                                    ("wide_20x30", 20, 30, 0.3, None, 1.7)]:
    X, y = design(n, p, rho, scales)
    with open(os.path.join(out, "sklearn-ic-%s.csv" % name), "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["x%d" % (j + 1) for j in range(p)] + ["y"])
        for i in range(n):
            w.writerow([repr(v) for v in X[i]] + [repr(y[i])])
    cases.append((name, X, y, s2, False))

with open(os.path.join(out, "sklearn-ic.csv"), "w", newline="") as f:
    w = csv.writer(f)
    w.writerow(["case", "normalize", "step", "lambda", "df", "aic", "bic", "sigma2", "chosen_aic", "chosen_bic"])
    for name, X, y, s2, normalize in cases:
        Xfit = X
        if normalize:
            Xfit = X - X.mean(axis=0)
            Xfit = Xfit / np.sqrt((Xfit ** 2).sum(axis=0))
        fits = {c: LassoLarsIC(criterion=c, noise_variance=s2, max_iter=1000).fit(Xfit, y) for c in ("aic", "bic")}
        a, b = fits["aic"], fits["bic"]
        assert np.allclose(a.alphas_, b.alphas_)
        # index of the chosen breakpoint along the path
        ka = int(np.argmin(a.criterion_))
        kb = int(np.argmin(b.criterion_))
        # lambda: scikit-learn's alpha times n, the largest absolute correlation
        # the nonzero count of each breakpoint, from the criterion itself:
        # (bic - aic) = (log n - 2) df
        n = X.shape[0]
        df = np.rint((b.criterion_ - a.criterion_) / (np.log(n) - 2)).astype(int)
        for k in range(len(a.criterion_)):
            w.writerow([name, int(normalize), k, repr(a.alphas_[k] * n), df[k], repr(a.criterion_[k]), repr(b.criterion_[k]),
                        repr(a.noise_variance_), ka, kb])
