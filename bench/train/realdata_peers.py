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
Friedman #1 regression set, and raw sets that ship with statsmodels
(python3-statsmodels), with text columns and empty cells as the package has
them (rows shuffled once, the target column named y; TARN gets the raw file):
  grunfeld_raw        investment from value, capital, year and the firm (text)
  fertility_raw       the fertility rate of 2011 from the rates of 1960-2000
                      (empty cells), the country code and the indicator's
                      name and code (text); later years left out
  fertility_high_raw  the same inputs: a 2011 rate above 2.1 (two classes)
  randhie_visit       20 190 people of a health-insurance experiment: whether
                      one saw a doctor in the year (two classes) from the
                      insurance plan and health figures
and, when the package file can be fetched (R_DATA_CACHE, see below), the
54 000-row raw set of diamond prices shipped with r-cran-ggplot2:
  diamonds_raw        price from carat, cut, colour and clarity (text),
                      depth, table and the three sizes (x_mm, y_mm, z_mm)
The ggplot2 set is read out of the package's data base without R
(r_lazyload.py): the package is fetched with `apt-get download` into
R_DATA_CACHE (default ~/.cache/tarn-bench) and unpacked there, not installed;
without it the set is left out with a line on standard error.
A raw row without a target is left out (TARN does the same). The peers get
scikit-learn's usual preparation of the fitting rows: a column is numeric
when every cell that is not empty (or NA, NaN, null, ?) reads as a number,
else text; numeric columns are imputed with their mean, text columns with
their most frequent level and one-hot encoded (a level unseen in the fitting
rows is all zeros). The regression accuracy is the extended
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


MISSING = {"", "na", "nan", "null", "?"}
STATSMODELS_DATA = "/usr/lib/python3/dist-packages/statsmodels/datasets"


def raw_sets():
    """(name, header, rows, classify) with every cell as the package has it."""
    def read(relative):
        path = os.path.join(STATSMODELS_DATA, relative)
        if not os.path.exists(path):
            sys.exit(f"{path} is missing: install python3-statsmodels (make deps)")
        with open(path, newline="") as f:
            return list(csv.reader(f))

    sets = []
    grunfeld = read("grunfeld/grunfeld.csv")
    header = ["Row", "value", "capital", "firm", "year", "y"]
    rows = [[f"r{i + 1}", r[1], r[2], r[3], r[4], r[0]] for i, r in enumerate(grunfeld[1:])]
    sets.append(("grunfeld_raw", header, rows, 0))

    fertility = read("fertility/fertility.csv")
    names = fertility[0]
    inputs = [i for i, n in enumerate(names) if not n.isdigit() or int(n) <= 2000]
    target = names.index("2011")
    header = [names[i] for i in inputs] + ["y"]
    rows = [[r[i] for i in inputs] + [r[target]] for r in fertility[1:]]
    sets.append(("fertility_raw", header, rows, 0))
    high = [r[:-1] + ["" if r[-1].strip() == "" else str(int(float(r[-1]) > 2.1))] for r in rows]
    sets.append(("fertility_high_raw", header, high, 1))

    randhie = read("randhie/randhie.csv")
    header = ["Row"] + randhie[0][1:] + ["y"]
    rows = [[f"r{i + 1}"] + r[1:] + [str(int(float(r[0]) > 0))] for i, r in enumerate(randhie[1:])]
    sets.append(("randhie_visit", header, rows, 1))

    diamonds = ggplot2_frame("diamonds")
    if diamonds:
        names = [n for n in diamonds if n != "price"]
        # the sizes x, y and z get their unit: the target is the column y
        header = ["Row"] + [n + "_mm" if n in ("x", "y", "z") else n for n in names] + ["y"]
        rows = [[f"r{i + 1}"] + [str(diamonds[n][i]) for n in names] + [str(diamonds["price"][i])]
                for i in range(len(diamonds["price"]))]
        sets.append(("diamonds_raw", header, rows, 0))
    return sets


def ggplot2_frame(name):
    """A data frame of Debian's r-cran-ggplot2, fetched and unpacked (not installed) once."""
    import glob
    import subprocess

    cache = os.environ.get("R_DATA_CACHE") or os.path.expanduser("~/.cache/tarn-bench")
    index = os.path.join(cache, "usr/lib/R/site-library/ggplot2/data/Rdata.rdx")
    if not os.path.exists(index):
        os.makedirs(cache, exist_ok=True)
        fetched = subprocess.run(["apt-get", "download", "r-cran-ggplot2"], cwd=cache,
                                 capture_output=True, text=True)
        packages = glob.glob(os.path.join(cache, "r-cran-ggplot2_*.deb"))
        if fetched.returncode != 0 or not packages:
            print(f"diamonds_raw left out: apt-get download r-cran-ggplot2 failed: {fetched.stderr.strip()}",
                  file=sys.stderr)
            return None
        subprocess.run(["dpkg-deb", "-x", packages[0], cache], check=True)
    from r_lazyload import read_frame
    return read_frame(index, name)


def write_raw_sets(folder, rng):
    for name, header, rows, classify in raw_sets():
        order = rng.permutation(len(rows))
        path = os.path.join(folder, name + ".csv")
        with open(path, "w", newline="") as out:
            writer = csv.writer(out)
            writer.writerow(header)
            for i in order:
                writer.writerow(rows[i])
        print(f"{name}\t{path}\t{classify}\t{len(rows)}\t{len(header) - 2}")


def is_missing(cell):
    return cell.strip().lower() in MISSING


def read_raw_split(path):
    """The split TARN makes of a raw file, prepared as described above."""
    from sklearn.compose import ColumnTransformer
    from sklearn.impute import SimpleImputer
    from sklearn.pipeline import make_pipeline
    from sklearn.preprocessing import OneHotEncoder

    with open(path, newline="") as f:
        rows = [r for r in list(csv.reader(f))[1:] if not is_missing(r[-1])]
    cells = [r[1:-1] for r in rows]
    y = np.array([float(r[-1]) for r in rows])

    def number(cell):
        try:
            return float(cell)
        except ValueError:
            return None

    width = len(cells[0])
    numeric = [all(is_missing(r[c]) or number(r[c]) is not None for r in cells) for c in range(width)]
    table = np.empty((len(rows), width), dtype=object)
    for i, r in enumerate(cells):
        for c in range(width):
            missing = is_missing(r[c])
            table[i, c] = (np.nan if missing else float(r[c])) if numeric[c] else (np.nan if missing else r[c].strip())
    numbers = [c for c in range(width) if numeric[c]]
    texts = [c for c in range(width) if not numeric[c]]
    prepare = ColumnTransformer(
        [("numbers", SimpleImputer(strategy="mean"), numbers),
         ("texts", make_pipeline(SimpleImputer(strategy="most_frequent"),
                                 OneHotEncoder(handle_unknown="ignore", sparse_output=False)), texts)])
    fit = math.ceil(len(y) * 0.75)
    xfit = prepare.fit_transform(table[:fit]).astype(float)
    xtest = prepare.transform(table[fit:]).astype(float)
    return xfit, y[:fit], xtest, y[fit:]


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
    write_raw_sets(folder, rng)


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
    raw = os.path.basename(path).endswith("_raw.csv")
    xfit, yfit, xtest, ytest = read_raw_split(path) if raw else read_split(path)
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
