#!/usr/bin/env python3
"""The rows and the yardstick of the large-file table (scripts/bench_large.sh).

TARN never uses this; it writes the synthetic rows both competition modes
train on, fits scikit-learn's HistGradientBoostingRegressor and XGBoost's
XGBRegressor (their defaults) on the rows a TARN training fits (the first
ceil(0.75 n) rows of the file), and scores TARN's own test predictions the
same way.

  large_rows_peers.py make ROWS FILE     writes ROWS x 10 rows in TARN's
                                         training form: Friedman #1 (five
                                         inputs matter, five are noise),
                                         noise 1, seed 0

  large_rows_peers.py fit FILE MODEL     MODEL hist or xgboost; prints
                                         seconds (fit and predict), R^2 and
                                         the forecast accuracy on the test rows
  large_rows_peers.py score PREDICTIONS  TARN's predictions file (its last two
                                         columns Actuals and Predicted); prints
                                         R^2 and the forecast accuracy

The forecast accuracy is the mean over test rows with a non-zero target of
1 - |relative error|, a row beyond 100 % counting 0. Each fit runs in a process
of its own, so that its peak resident memory (read by the caller) is the
peer's: the rows as numbers and what the model holds.
"""
import math
import sys
import time

import numpy as np


def make(rows, path):
    from sklearn.datasets import make_friedman1

    x, y = make_friedman1(n_samples=rows, n_features=10, noise=1.0, random_state=0)
    with open(path, "w") as out:
        out.write("Row," + ",".join(f"x{i + 1}" for i in range(10)) + ",y\n")
        for i in range(rows):
            out.write(f"r{i + 1}," + ",".join("%.6f" % v for v in x[i]) + ",%.6f\n" % y[i])


def read_split(path):
    # The label column is text; every other column a number.
    with open(path) as f:
        columns = len(f.readline().split(","))
    data = np.loadtxt(path, delimiter=",", skiprows=1, usecols=range(1, columns), ndmin=2)
    fit = math.ceil(len(data) * 0.75)
    return data[:fit, :-1], data[:fit, -1], data[fit:, :-1], data[fit:, -1]


def measures(actual, predicted):
    actual = np.asarray(actual, dtype=float)
    predicted = np.asarray(predicted, dtype=float)
    total = float(np.sum((actual - actual.mean()) ** 2))
    r2 = 1 - float(np.sum((actual - predicted) ** 2)) / total if total > 0 else float("nan")
    nonzero = actual != 0
    score = 1 - np.abs((actual[nonzero] - predicted[nonzero]) / actual[nonzero])
    score[(score < 0) | (score > 1)] = 0
    accuracy = float(score.mean()) if score.size else float("nan")
    return r2, accuracy


def model(name):
    if name == "hist":
        from sklearn.ensemble import HistGradientBoostingRegressor

        return HistGradientBoostingRegressor()
    if name == "xgboost":
        from xgboost import XGBRegressor

        return XGBRegressor()
    sys.exit(f"no peer named {name}")


def fit(path, name):
    xfit, yfit, xtest, ytest = read_split(path)
    peer = model(name)
    began = time.perf_counter()
    peer.fit(xfit, yfit)
    predicted = peer.predict(xtest)
    seconds = time.perf_counter() - began
    r2, accuracy = measures(ytest, predicted)
    print(f"{seconds:.3f}\t{r2:.4f}\t{accuracy:.4f}")


def score(path):
    # The label column may hold commas inside quotes; the last two fields never do.
    actual, predicted = [], []
    with open(path) as f:
        next(f)
        for line in f:
            fields = line.rstrip("\n").rsplit(",", 2)
            actual.append(float(fields[-2]))
            predicted.append(float(fields[-1]))
    r2, accuracy = measures(actual, predicted)
    print(f"{r2:.4f}\t{accuracy:.4f}")


def main(argv):
    if len(argv) == 4 and argv[1] == "make":
        make(int(argv[2]), argv[3])
    elif len(argv) == 4 and argv[1] == "fit":
        fit(argv[2], argv[3])
    elif len(argv) == 3 and argv[1] == "score":
        score(argv[2])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
