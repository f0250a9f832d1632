#!/usr/bin/env python3
"""The real-data yardstick of the extended competition (scripts/bench.sh).

TARN never uses this; it sets the default models of scikit-learn and XGBoost
beside a families=all training of TARN on the same rows and the same split
(the first ceil(0.75 n) rows of the file fit, the rest test).

  realdata_peers.py sets DIR          writes the data sets into DIR, rows
                                      shuffled once (seed 0), and prints one
                                      line per set: name, file, classify
                                      (0 or 1), rows, inputs (tab-separated)
  realdata_peers.py peers FILE CLASSIFY
                                      fits every default peer; prints one line
                                      per peer: name, seconds, accuracy

The sets ship with scikit-learn (diabetes, breast cancer, iris, wine, digits;
the multi-class ones as one class against the rest) plus its generated
Friedman #1 regression set. The regression accuracy is the extended
competition's measure: the mean over test rows with a non-zero target of
1 - |relative error|, a row beyond 100 % counting 0. The two-class accuracy is
the share of test rows classified right (at 0.5).
"""
import csv
import math
import os
import sys
import time
import warnings

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from peer_search import read_split  # noqa: E402  the split TARN makes


def data_sets():
    from sklearn import datasets

    diabetes = datasets.load_diabetes()
    cancer = datasets.load_breast_cancer()
    iris = datasets.load_iris()
    wine = datasets.load_wine()
    digits = datasets.load_digits()
    friedman_x, friedman_y = datasets.make_friedman1(n_samples=1000, noise=1.0, random_state=0)
    return [
        ("diabetes", diabetes.data, diabetes.target, 0),
        ("friedman1", friedman_x, friedman_y, 0),
        ("breast_cancer", cancer.data, cancer.target.astype(float), 1),
        ("iris_versicolor", iris.data, (iris.target == 1).astype(float), 1),
        ("wine_class0", wine.data, (wine.target == 0).astype(float), 1),
        ("digits_high", digits.data, (digits.target >= 5).astype(float), 1),
    ]


def write_sets(folder):
    rng = np.random.RandomState(0)
    for name, x, y, classify in data_sets():
        order = rng.permutation(len(y))
        path = os.path.join(folder, name + ".csv")
        with open(path, "w", newline="") as out:
            writer = csv.writer(out)
            writer.writerow(["Row"] + [f"x{i + 1}" for i in range(x.shape[1])] + ["y"])
            for i in order:
                target = int(y[i]) if classify else repr(float(y[i]))
                writer.writerow([f"r{i + 1}"] + [repr(float(v)) for v in x[i]] + [target])
        print(f"{name}\t{path}\t{classify}\t{len(y)}\t{x.shape[1]}")


def strict_forecast_accuracy(actual, predicted):
    total, rows = 0.0, 0
    for a, p in zip(actual, predicted):
        if a == 0:
            continue
        score = 1 - abs((a - p) / a)
        rows += 1
        if 0 <= score <= 1:
            total += score
    return total / rows if rows else float("nan")


def peers(classify):
    from sklearn.ensemble import HistGradientBoostingClassifier, HistGradientBoostingRegressor
    from sklearn.ensemble import RandomForestClassifier, RandomForestRegressor
    from sklearn.linear_model import LinearRegression, LogisticRegression, Ridge
    from sklearn.neural_network import MLPClassifier, MLPRegressor
    from sklearn.pipeline import make_pipeline
    from sklearn.preprocessing import StandardScaler
    from xgboost import XGBClassifier, XGBRegressor

    if classify:
        return [
            ("logistic", make_pipeline(StandardScaler(), LogisticRegression())),
            ("histogram boosting", HistGradientBoostingClassifier()),
            ("random forest", RandomForestClassifier()),
            ("xgboost", XGBClassifier()),
            ("network", make_pipeline(StandardScaler(), MLPClassifier())),
        ]
    return [
        ("linear", LinearRegression()),
        ("ridge", Ridge()),
        ("histogram boosting", HistGradientBoostingRegressor()),
        ("random forest", RandomForestRegressor()),
        ("xgboost", XGBRegressor()),
        ("network", make_pipeline(StandardScaler(), MLPRegressor())),
    ]


def run_peers(path, classify):
    xfit, yfit, xtest, ytest = read_split(path)
    warnings.filterwarnings("ignore")
    for name, model in peers(classify):
        began = time.perf_counter()
        model.fit(xfit, yfit)
        predicted = model.predict(xtest)
        seconds = time.perf_counter() - began
        if classify:
            accuracy = float(np.mean(predicted == ytest))
        else:
            accuracy = strict_forecast_accuracy(ytest, predicted)
        print(f"{name}\t{seconds:.3f}\t{accuracy:.4f}")


def main(argv):
    if len(argv) == 3 and argv[1] == "sets":
        write_sets(argv[2])
    elif len(argv) == 4 and argv[1] == "peers":
        run_peers(argv[2], argv[3] == "1")
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
