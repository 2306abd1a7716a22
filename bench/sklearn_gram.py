# One timed run of scikit-learn's lars_path (lasso) with a precomputed Gram
# matrix, in a fresh process:
#   python3 bench/sklearn_gram.py <data prefix> <max_iter>
# The data are centred before timing (lars_path fits no intercept); the time
# is that of X'X, X'y and the path, as LassoLars(precompute=True) spends it.
import sys, time
import numpy as np
from sklearn.linear_model import lars_path

def status_kb(field):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return float(line.split()[1])

prefix, max_iter = sys.argv[1], int(sys.argv[2])
n, p = np.fromfile(prefix + ".dim", dtype=np.int32)[:2]
X = np.asfortranarray(np.fromfile(prefix + ".x", dtype=np.float64).reshape((p, n)).T)
y = np.fromfile(prefix + ".y", dtype=np.float64)
X -= X.mean(axis=0)
y = y - y.mean()
try:
    open("/proc/self/clear_refs", "w").write("5")
except OSError:
    pass
base = status_kb("VmRSS")
t0 = time.perf_counter()
G = X.T @ X
Xy = X.T @ y
alphas, active, coefs = lars_path(X, y, Xy=Xy, Gram=G, method="lasso", max_iter=max_iter)
t = time.perf_counter() - t0
peak = status_kb("VmHWM")
# A fit shorter than a tenth of a second is timed again from its second call
# on: the median of up to 25 calls or half a second of them.
if t < 0.1:
    times = []
    while len(times) < 25 and sum(times) < 0.5:
        t0 = time.perf_counter()
        G = X.T @ X
        Xy = X.T @ y
        lars_path(X, y, Xy=Xy, Gram=G, method="lasso", max_iter=max_iter)
        times.append(time.perf_counter() - t0)
    t = float(np.median(times))
print("RESULT %.6f %.1f %d" % (t, (peak - base) / 1024, len(alphas) - 1))
