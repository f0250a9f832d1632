#include "families/boostedtrees/booster.h"

#include <omp.h>
#include <xgboost/c_api.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

namespace boostedtrees {
namespace {

// The library's bins per input (its default), the same for the training
// matrix and the trees.
constexpr int kBins = 256;

// The library's last error on this thread, after a call answered non-zero.
core::Status LibraryError(const char* what) {
  const char* text = XGBGetLastError();
  return core::Error(fmt::format("{}: {}", what, text != nullptr && *text != '\0' ? text : "unknown error"));
}

#define XGB_OR_RETURN(call, what) \
  do {                            \
    if ((call) != 0) return LibraryError(what); \
  } while (0)

// The width problem of rows[begin, end), if any.
core::Status CheckWidths(base::RowsView rows, size_t begin, size_t end, size_t width) {
  for (size_t i = begin; i < end; ++i) {
    if (rows[i].size() != width) {
      return core::Error(fmt::format("a row holds {} values for a model of {} inputs", rows[i].size(), width));
    }
  }
  return core::Status::Ok();
}

// rows[begin, end) as the library reads them: float (as it computes), one
// row after the other, NaN marking a missing value (the widths checked before).
void CopyBlock(base::RowsView rows, size_t begin, size_t end, std::vector<float>& values) {
  values.clear();
  for (size_t i = begin; i < end; ++i) {
    for (double v : rows[i]) values.push_back(static_cast<float>(v));
  }
}

// A dense matrix of rows[begin, end). The caller frees it.
core::Result<DMatrixHandle> MatrixOf(base::RowsView rows, size_t begin, size_t end, size_t width, int threads) {
  RETURN_IF_ERROR(CheckWidths(rows, begin, end, width));
  std::vector<float> values;
  values.reserve((end - begin) * width);
  CopyBlock(rows, begin, end, values);
  DMatrixHandle matrix = nullptr;
  XGB_OR_RETURN(XGDMatrixCreateFromMat_omp(values.data(), end - begin, width,
                                           std::numeric_limits<float>::quiet_NaN(), &matrix, threads),
                "cannot build the data matrix");
  return matrix;
}

// The training rows handed to the library a block at a time: it reads them
// twice (once for the bins' bounds, once to bin them) and keeps only the
// binned values, never the rows as numbers.
struct TrainingBlocks {
  TrainingBlocks(base::RowsView rows, const std::vector<double>& targets, size_t width, DMatrixHandle proxy)
      : rows(rows), targets(targets), width(width), proxy(proxy) {}
  base::RowsView rows;
  const std::vector<double>& targets;
  size_t width;
  DMatrixHandle proxy;
  size_t next = 0;
  std::vector<float> values, labels;  // the block the library reads now
  core::Status problem = core::Status::Ok();
};

void ResetBlocks(DataIterHandle handle) { static_cast<TrainingBlocks*>(handle)->next = 0; }

// 1 with the next block set on the proxy, 0 after the last (or on a failure,
// kept in problem).
int NextBlock(DataIterHandle handle) {
  auto& blocks = *static_cast<TrainingBlocks*>(handle);
  if (blocks.next >= blocks.rows.size() || !blocks.problem.ok()) return 0;
  const size_t begin = blocks.next, end = std::min(blocks.rows.size(), begin + kBlockRows);
  CopyBlock(blocks.rows, begin, end, blocks.values);
  blocks.labels.assign(blocks.targets.begin() + static_cast<long>(begin), blocks.targets.begin() + static_cast<long>(end));
  const std::string dense =
      fmt::format(R"({{"data": [{}, true], "shape": [{}, {}], "typestr": "<f4", "version": 3}})",
                  reinterpret_cast<uintptr_t>(blocks.values.data()), end - begin, blocks.width);
  if (XGProxyDMatrixSetDataDense(blocks.proxy, dense.c_str()) != 0 ||
      XGDMatrixSetFloatInfo(blocks.proxy, "label", blocks.labels.data(), blocks.labels.size()) != 0) {
    blocks.problem = LibraryError("cannot hand the training rows to the trees");
    return 0;
  }
  blocks.next = end;
  return 1;
}

// The library's binned matrix of the training rows and their targets. The
// caller frees it.
core::Result<DMatrixHandle> TrainingMatrixOf(base::RowsView rows, const std::vector<double>& targets, size_t width,
                                             int threads) {
  RETURN_IF_ERROR(CheckWidths(rows, 0, rows.size(), width));
  DMatrixHandle proxy = nullptr;
  XGB_OR_RETURN(XGProxyDMatrixCreate(&proxy), "cannot build the data matrix");
  TrainingBlocks blocks{rows, targets, width, proxy};
  const std::string config = fmt::format(R"({{"missing": NaN, "nthread": {}, "max_bin": {}}})", threads, kBins);
  DMatrixHandle matrix = nullptr;
  const int built =
      XGQuantileDMatrixCreateFromCallback(&blocks, proxy, nullptr, ResetBlocks, NextBlock, config.c_str(), &matrix);
  const core::Status failed = built != 0 ? LibraryError("cannot build the data matrix") : core::Status::Ok();
  XGDMatrixFree(proxy);
  if (!blocks.problem.ok() || !failed.ok()) {
    if (built == 0) XGDMatrixFree(matrix);
    return !blocks.problem.ok() ? blocks.problem : failed;
  }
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
  int threads = 1;  // the library's threads for the model now; guarded by turn
  Handle() { WatchThreadEnd(); }
  ~Handle() { Free(booster); }
};

core::Result<Booster> Booster::Fit(base::RowsView rows, const std::vector<double>& targets, Objective objective,
                                   const TreeConfig& config, const std::function<unsigned()>& threads) {
  if (rows.empty() || rows.front().empty()) return core::Error("no training rows to fit trees on");
  if (rows.size() != targets.size()) {
    return core::Error(fmt::format("{} training rows for {} targets", rows.size(), targets.size()));
  }
  if (config.rounds < 1) return core::Error("trees need at least one round");
  if (config.parallel_trees < 1) return core::Error("trees need at least one tree a round");
  const auto threads_now = [&] { return threads ? std::max(1, static_cast<int>(threads())) : 1; };
  const size_t width = rows.front().size();
  WatchThreadEnd();
  auto matrix = TrainingMatrixOf(rows, targets, width, threads_now());
  if (!matrix.ok()) return matrix.status();
  const MatrixGuard guard{*matrix};

  Booster model;
  model.handle_ = std::make_shared<Handle>();
  model.inputs_ = width;
  XGB_OR_RETURN(XGBoosterCreate(&guard.matrix, 1, &model.handle_->booster), "cannot create the trees");
  BoosterHandle booster = model.handle_->booster;
  const std::pair<const char*, std::string> params[] = {
      {"nthread", "1"},
      {"verbosity", "0"},
      {"tree_method", "hist"},
      {"max_bin", std::to_string(kBins)},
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
  int& running = model.handle_->threads;
  for (int round = 0; round < config.rounds; ++round) {
    if (const int now = threads_now(); now != running) {
      RETURN_IF_ERROR(SetParam(booster, "nthread", std::to_string(now)));
      running = now;
    }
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

core::Result<std::vector<double>> Booster::Predict(base::RowsView rows, int threads) const {
  if (rows.empty()) return std::vector<double>{};
  WatchThreadEnd();
  threads = std::max(1, threads);
  std::vector<double> answers;
  answers.reserve(rows.size());
  std::lock_guard<std::mutex> turn(handle_->turn);
  if (handle_->threads != threads) {
    RETURN_IF_ERROR(SetParam(handle_->booster, "nthread", std::to_string(threads)));
    handle_->threads = threads;
  }
  for (size_t begin = 0; begin < rows.size(); begin += kBlockRows) {
    const size_t end = std::min(rows.size(), begin + kBlockRows);
    auto matrix = MatrixOf(rows, begin, end, inputs_, threads);
    if (!matrix.ok()) return matrix.status();
    const MatrixGuard guard{*matrix};
    bst_ulong length = 0;
    const float* block = nullptr;
    XGB_OR_RETURN(XGBoosterPredict(handle_->booster, *matrix, 0, 0, 0, &length, &block),
                  "cannot predict with the trees");
    if (length != end - begin) {
      return core::Error(fmt::format("the trees answered {} values for {} rows", length, end - begin));
    }
    // Copied while the model is ours: the library reuses the buffer.
    answers.insert(answers.end(), block, block + length);
  }
  return answers;
}

}  // namespace boostedtrees
