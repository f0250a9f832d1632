#include "families/boostedtrees/booster.h"

#include <omp.h>
#include <xgboost/c_api.h>

#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace boostedtrees {
namespace {

// The library's last error on this thread, after a call answered non-zero.
core::Status LibraryError(const char* what) {
  const char* text = XGBGetLastError();
  return core::Error(fmt::format("{}: {}", what, text != nullptr && *text != '\0' ? text : "unknown error"));
}

#define XGB_OR_RETURN(call, what) \
  do {                            \
    if ((call) != 0) return LibraryError(what); \
  } while (0)

// A dense matrix of rows (float, as the library computes), NaN marking a
// missing value. The caller frees it.
core::Result<DMatrixHandle> MatrixOf(base::RowsView rows, size_t width) {
  std::vector<float> values;
  values.reserve(rows.size() * width);
  for (const auto& row : rows) {
    if (row.size() != width) {
      return core::Error(fmt::format("a row holds {} values for a model of {} inputs", row.size(), width));
    }
    for (double v : row) values.push_back(static_cast<float>(v));
  }
  DMatrixHandle matrix = nullptr;
  XGB_OR_RETURN(XGDMatrixCreateFromMat_omp(values.data(), rows.size(), width,
                                           std::numeric_limits<float>::quiet_NaN(), &matrix, 1),
                "cannot build the data matrix");
  return matrix;
}

struct MatrixGuard {
  DMatrixHandle matrix;
  ~MatrixGuard() { XGDMatrixFree(matrix); }
};

core::Status SetParam(BoosterHandle booster, const char* name, const std::string& value) {
  XGB_OR_RETURN(XGBoosterSetParam(booster, name, value.c_str()), "cannot set a tree parameter");
  return core::Status::Ok();
}

}  // namespace

namespace {

// The library keeps per-thread state about every model a thread used, and
// freeing a model looks into the freeing thread's state. A thread's
// thread-local objects die before anything static it destroys as it ends (the
// main thread at the process's end, with the file cache that keeps opened
// models): a model freed then would reach into freed memory. Such a model is
// parked instead, reachable to the end, for the process's end to take.
thread_local bool t_thread_ending = false;  // trivially destructible: readable to the thread's very end
struct ThreadEndWatch {
  ~ThreadEndWatch() { t_thread_ending = true; }
};
thread_local ThreadEndWatch t_end_watch;

// Called before each use of the library, so that the watch exists on every
// thread whose library state may have to be looked into. It also gives the
// calling thread's parallel regions one thread: the library opens some
// (building a data matrix, loading a model) without its nthread setting,
// and each would start a team of one thread per processor beside the
// worker pool's threads, spinning after every region.
void WatchThreadEnd() {
  static_cast<void>(&t_end_watch);
  omp_set_num_threads(1);
}

void Free(BoosterHandle booster) {
  if (booster == nullptr) return;
  if (!t_thread_ending) {
    XGBoosterFree(booster);
    return;
  }
  static auto* const parked_lock = new std::mutex;
  static auto* const parked = new std::vector<BoosterHandle>;
  std::lock_guard<std::mutex> lock(*parked_lock);
  parked->push_back(booster);
}

}  // namespace

struct Booster::Handle {
  BoosterHandle booster = nullptr;
  std::mutex turn;  // one call into the model at a time
  Handle() { WatchThreadEnd(); }
  ~Handle() { Free(booster); }
};

core::Result<Booster> Booster::Fit(base::RowsView rows, const std::vector<double>& targets, Objective objective,
                                   const TreeConfig& config) {
  if (rows.empty() || rows.front().empty()) return core::Error("no training rows to fit trees on");
  if (rows.size() != targets.size()) {
    return core::Error(fmt::format("{} training rows for {} targets", rows.size(), targets.size()));
  }
  if (config.rounds < 1) return core::Error("trees need at least one round");
  if (config.parallel_trees < 1) return core::Error("trees need at least one tree a round");
  const size_t width = rows.front().size();
  WatchThreadEnd();
  auto matrix = MatrixOf(rows, width);
  if (!matrix.ok()) return matrix.status();
  const MatrixGuard guard{*matrix};
  std::vector<float> labels(targets.begin(), targets.end());
  XGB_OR_RETURN(XGDMatrixSetFloatInfo(*matrix, "label", labels.data(), labels.size()), "cannot set the targets");

  Booster model;
  model.handle_ = std::make_shared<Handle>();
  model.inputs_ = width;
  XGB_OR_RETURN(XGBoosterCreate(&guard.matrix, 1, &model.handle_->booster), "cannot create the trees");
  BoosterHandle booster = model.handle_->booster;
  const std::pair<const char*, std::string> params[] = {
      {"nthread", "1"},
      {"verbosity", "0"},
      {"tree_method", "hist"},
      {"objective", objective == Objective::kLogistic ? "binary:logistic" : "reg:squarederror"},
      {"seed", std::to_string(config.seed)},
      {"max_depth", std::to_string(config.max_depth)},
      {"eta", fmt::format("{:.17g}", config.eta)},
      {"subsample", fmt::format("{:.17g}", config.subsample)},
      {"colsample_bytree", fmt::format("{:.17g}", config.colsample_bytree)},
      {"min_child_weight", fmt::format("{:.17g}", config.min_child_weight)},
      {"lambda", fmt::format("{:.17g}", config.lambda)},
      {"num_parallel_tree", std::to_string(config.parallel_trees)},
      {"colsample_bynode", fmt::format("{:.17g}", config.colsample_bynode)},
  };
  for (const auto& [name, value] : params) RETURN_IF_ERROR(SetParam(booster, name, value));
  for (int round = 0; round < config.rounds; ++round) {
    XGB_OR_RETURN(XGBoosterUpdateOneIter(booster, round, *matrix), "cannot fit the trees");
  }
  return model;
}

core::Result<Booster> Booster::Load(const std::string& json) {
  if (json.empty()) return core::Error("the model file holds no tree model (damaged, or another passphrase)");
  Booster model;
  model.handle_ = std::make_shared<Handle>();
  XGB_OR_RETURN(XGBoosterCreate(nullptr, 0, &model.handle_->booster), "cannot create the trees");
  BoosterHandle booster = model.handle_->booster;
  XGB_OR_RETURN(XGBoosterLoadModelFromBuffer(booster, json.data(), json.size()),
                "the model file holds no readable tree model");
  RETURN_IF_ERROR(SetParam(booster, "nthread", "1"));
  bst_ulong features = 0;
  XGB_OR_RETURN(XGBoosterGetNumFeature(booster, &features), "the tree model names no inputs");
  if (features == 0) return core::Error("the tree model has no inputs");
  model.inputs_ = static_cast<size_t>(features);
  return model;
}

core::Result<std::string> Booster::Serialize() const {
  WatchThreadEnd();
  std::lock_guard<std::mutex> turn(handle_->turn);
  bst_ulong length = 0;
  const char* bytes = nullptr;
  XGB_OR_RETURN(XGBoosterSaveModelToBuffer(handle_->booster, R"({"format": "json"})", &length, &bytes),
                "cannot write the tree model");
  return std::string(bytes, length);
}

core::Result<std::vector<double>> Booster::Predict(base::RowsView rows) const {
  if (rows.empty()) return std::vector<double>{};
  WatchThreadEnd();
  auto matrix = MatrixOf(rows, inputs_);
  if (!matrix.ok()) return matrix.status();
  const MatrixGuard guard{*matrix};
  std::lock_guard<std::mutex> turn(handle_->turn);
  bst_ulong length = 0;
  const float* answers = nullptr;
  XGB_OR_RETURN(XGBoosterPredict(handle_->booster, *matrix, 0, 0, 0, &length, &answers),
                "cannot predict with the trees");
  if (length != rows.size()) {
    return core::Error(fmt::format("the trees answered {} values for {} rows", length, rows.size()));
  }
  // Copied while the model is ours: the library reuses the buffer.
  return std::vector<double>(answers, answers + length);
}

}  // namespace boostedtrees
