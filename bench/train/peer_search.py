#!/usr/bin/env python3
"""The scikit-learn yardstick of the training benchmark (scripts/bench.sh).

TARN never uses this; it sets a time and an accuracy beside TARN's own
trainings on the same rows and the same split (the first ceil(0.75 n) rows of
the file fit, the rest test, no shuffling).

  peer_search.py diabetes FILE     writes the 442 x 10 diabetes regression set
  peer_search.py cancer FILE       writes the 569 x 30 breast cancer two-class set
  peer_search.py regress FILE      25 descent rates, least squares, 25 ridge
                                   penalties, 25 boosted-tree configurations;
                                   prints "seconds accuracy models"
  peer_search.py classify FILE     25 logistic penalties and 5 small networks;
                                   prints "seconds accuracy models"

A CSV file here is TARN's training form: a row label first, the inputs, the
target last, a header line. The regression accuracy is TARN's forecast
accuracy: the mean over test rows with a non-zero target of
1 - |relative error|, rows whose error exceeds 100 % left out; the best model
by that measure on the test rows is reported (TARN chooses the same way). The
two-class accuracy is the share of test rows classified right.
"""
import csv
import math
import sys
import time
import warnings

import numpy as np


def write_set(bunch, path):
    names = [f"x{i + 1}" for i in range(bunch.data.shape[1])]
    with open(path, "w", newline="") as out:
        writer = csv.writer(out)
        writer.writerow(["Row"] + names + ["y"])
        for i, (row, target) in enumerate(zip(bunch.data, bunch.target)):
            writer.writerow([f"r{i + 1}"] + [repr(float(v)) for v in row] + [repr(float(target))])


def read_split(path):
    with open(path, newline="") as f:
        rows = list(csv.reader(f))[1:]
    x = np.array([[float(v) for v in r[1:-1]] for r in rows])
    y = np.array([float(r[-1]) for r in rows])
    fit = math.ceil(len(y) * 0.75)
    return x[:fit], y[:fit], x[fit:], y[fit:]


def forecast_accuracy(actual, predicted):
    total, counted = 0.0, 0
    for a, p in zip(actual, predicted):
        if a == 0:
            continue
        score = 1 - abs((a - p) / a)
        if 0 <= score <= 1:
            total += score
            counted += 1
    return total / counted if counted else float("nan")


def regression_models():
    from sklearn.ensemble import GradientBoostingRegressor
    from sklearn.linear_model import LinearRegression, Ridge, SGDRegressor
    from sklearn.pipeline import make_pipeline
    from sklearn.preprocessing import StandardScaler

    models = []
    for rate in np.logspace(-4, -1, 25):
        models.append(make_pipeline(StandardScaler(), SGDRegressor(eta0=rate, max_iter=2000, random_state=0)))
    models.append(LinearRegression())
    for penalty in np.logspace(-4, 2, 25):
        models.append(Ridge(alpha=penalty))
    configs = [(n, d, r) for n in (20, 50, 100) for d in (1, 2, 3) for r in (0.05, 0.1, 0.2)][:25]
    for n, depth, rate in configs:
        models.append(GradientBoostingRegressor(n_estimators=n, max_depth=depth, learning_rate=rate, random_state=0))
    return models


def classification_models():
    from sklearn.linear_model import LogisticRegression
    from sklearn.neural_network import MLPClassifier
    from sklearn.pipeline import make_pipeline
    from sklearn.preprocessing import StandardScaler

    models = []
    for penalty in np.logspace(-3, 3, 25):
        models.append(make_pipeline(StandardScaler(), LogisticRegression(C=penalty, max_iter=2000)))
    for i, hidden in enumerate((10, 25, 50, 75, 100)):
        models.append(make_pipeline(StandardScaler(),
                                    MLPClassifier(hidden_layer_sizes=(int(hidden),), max_iter=300, random_state=i)))
    return models


def search(path, models, score):
    xfit, yfit, xtest, ytest = read_split(path)
    began = time.perf_counter()
    best = -math.inf
    for model in models:
        model.fit(xfit, yfit)
        accuracy = score(ytest, model.predict(xtest))
        if accuracy > best:
            best = accuracy
    seconds = time.perf_counter() - began
    print(f"{seconds:.4f} {best:.6f} {len(models)}")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    command, path = sys.argv[1], sys.argv[2]
    warnings.filterwarnings("ignore")  # convergence notes of single models are no result
    if command == "diabetes":
        from sklearn.datasets import load_diabetes
        write_set(load_diabetes(), path)
    elif command == "cancer":
        from sklearn.datasets import load_breast_cancer
        write_set(load_breast_cancer(), path)
    elif command == "regress":
        search(path, regression_models(), forecast_accuracy)
    elif command == "classify":
        search(path, classification_models(), lambda actual, predicted: float(np.mean(actual == predicted)))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
