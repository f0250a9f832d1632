#!/usr/bin/env python3
"""The large-file yardstick of the extended competition (scripts/bench.sh).

TARN never uses this; it sets scikit-learn's HistGradientBoosting and
XGBoost, at their defaults and on the same cores, beside a families=all
training of TARN on the same synthetic file and the same split (the first
ceil(0.75 n) rows fit, the rest test).

  largefile_peers.py make ROWS FILE   writes ROWS x 10 rows: Friedman #1 (five
                                      inputs matter, five are noise), noise 1,
                                      seed 0, in TARN's training form
  largefile_peers.py peer NAME FILE   fits one peer ("histogram boosting" or
                                      "xgboost"); prints name, seconds (fit
                                      and test predictions), R² on the test
                                      rows and the process's peak resident
                                      memory in kB (tab-separated)

OMP_NUM_THREADS sets the peers' threads.
"""
import math
import os
import resource
import sys
import time
import warnings

import numpy as np


def make(rows, path):
    from sklearn.datasets import make_friedman1

    x, y = make_friedman1(n_samples=rows, n_features=10, noise=1.0, random_state=0)
    with open(path, "w") as out:
        out.write("Row," + ",".join(f"x{i + 1}" for i in range(10)) + ",y\n")
        for i in range(rows):
            out.write(f"r{i + 1}," + ",".join("%.6f" % v for v in x[i]) + ",%.6f\n" % y[i])


def read_split(path):
    data = np.loadtxt(path, delimiter=",", skiprows=1, usecols=range(1, 12))
    fit = math.ceil(len(data) * 0.75)
    return data[:fit, :-1], data[:fit, -1], data[fit:, :-1], data[fit:, -1]


def peer(name, path):
    threads = int(os.environ.get("OMP_NUM_THREADS", "4"))
    if name == "histogram boosting":
        from sklearn.ensemble import HistGradientBoostingRegressor

        model = HistGradientBoostingRegressor()
    elif name == "xgboost":
        from xgboost import XGBRegressor

        model = XGBRegressor(n_jobs=threads)
    else:
        sys.exit(f"no peer {name}")
    xfit, yfit, xtest, ytest = read_split(path)
    warnings.filterwarnings("ignore")
    began = time.perf_counter()
    model.fit(xfit, yfit)
    predicted = model.predict(xtest)
    seconds = time.perf_counter() - began
    r2 = 1 - float(np.sum((ytest - predicted) ** 2)) / float(np.sum((ytest - ytest.mean()) ** 2))
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print(f"{name}\t{seconds:.3f}\t{r2:.4f}\t{peak}")


def main(argv):
    if len(argv) == 4 and argv[1] == "make":
        make(int(argv[2]), argv[3])
    elif len(argv) == 4 and argv[1] == "peer":
        peer(argv[2], argv[3])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
