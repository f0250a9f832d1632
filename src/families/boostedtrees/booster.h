// One gradient-boosted tree model of libxgboost, held through the library's
// C API: fitted on rows of numbers, written and read as the library's own
// JSON form, and asked for predictions. Every call runs the library on the
// number of threads the caller names (one unless told), so a caller decides
// how many threads the models use side by side; the model and the answers
// are the same whatever that number.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/status.h"
#include "data/row_matrix.h"

namespace boostedtrees {

using Rows = std::vector<std::vector<double>>;

// What the trees learn: a value (squared error) or the probability of class 1
// (logistic loss on the labels 0 and 1).
enum class Objective { kSquaredError, kLogistic };

// One configuration of the library's tree booster. The defaults are the
// library's own (100 rounds as its scikit-learn wrapper does), with the
// histogram tree method.
struct TreeConfig {
  int rounds = 100;
  int max_depth = 6;
  double eta = 0.3;
  double subsample = 1;
  double colsample_bytree = 1;
  double min_child_weight = 1;
  double lambda = 1;
  // Trees grown side by side in each round, each on its own draw of rows and
  // (per split) columns: many in one round of eta 1 make a random forest.
  int parallel_trees = 1;
  double colsample_bynode = 1;
  uint64_t seed = 0;  // the library's own generator (row and column sampling)
};

// The rows one call hands the library at a time, when fitting and predicting.
inline constexpr size_t kBlockRows = 65536;

class Booster {
 public:
  // Fits config's trees on rows and targets; rows of one width, at least one.
  // The library reads the rows a block at a time into its own binned form
  // (one byte a value), never holding them whole as its numbers. threads()
  // (one when empty) is asked before each round how many threads the library
  // may run.
  static core::Result<Booster> Fit(base::RowsView rows, const std::vector<double>& targets, Objective objective,
                                   const TreeConfig& config, const std::function<unsigned()>& threads = nullptr);
  // A model from the library's JSON form.
  static core::Result<Booster> Load(const std::string& json);

  // The library's JSON form of the model.
  core::Result<std::string> Serialize() const;
  // One answer per row (a value, or the probability of class 1); every row
  // must have as many values as the model has inputs. Safe from several
  // threads at once: the calls into one model take turns. The rows go to the
  // library a block at a time; each answer is the one the row alone gets.
  core::Result<std::vector<double>> Predict(base::RowsView rows, int threads = 1) const;
  core::Result<std::vector<double>> Predict(const Rows& rows, int threads = 1) const {
    return Predict(base::RowsView(rows), threads);
  }
  // The number of inputs the model was fitted on.
  size_t inputs() const { return inputs_; }

 private:
  struct Handle;
  std::shared_ptr<Handle> handle_;
  size_t inputs_ = 0;
};

}  // namespace boostedtrees
