/*
 * Keeps one process-wide table of running trainings and a count of ended ones, both under a single
 * mutex. Begin enters a row, ReportProgress finds it again through the calling thread's request
 * number, and End erases it. Running hands out copies, so readers hold no reference into the
 * table.
 */
#include "core/training_board.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "core/request_scope.h"

namespace core::trainings {
namespace {

struct Entry {
  RunningTraining info;
  // Elapsed time is measured from here, since the wall clock in info.started can be set back or
  // forward meanwhile.
  std::chrono::steady_clock::time_point steady_start;
};

std::mutex board_mutex;
std::map<uint64_t, Entry>& Board() {
  // Allocated and not deleted, so threads still running at process exit find a live map.
  static auto* board = new std::map<uint64_t, Entry>();  // guarded by board_mutex
  return *board;
}
uint64_t finished = 0;  // guarded by board_mutex

}  // namespace

void Begin(uint64_t request, std::string csvfile, std::string depvar) {
  Entry entry;
  entry.info.request = request;
  entry.info.csvfile = std::move(csvfile);
  entry.info.depvar = std::move(depvar);
  entry.info.started = std::chrono::system_clock::now();
  entry.steady_start = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> lock(board_mutex);
  // A second Begin for the same number replaces the row, its progress included.
  Board()[request] = std::move(entry);
}

void End(uint64_t request) {
  std::lock_guard<std::mutex> lock(board_mutex);
  // An unknown or already ended request erases nothing and is not counted.
  if (Board().erase(request) > 0) ++finished;
}

void ReportProgress(const std::string& family, int done, int total) {
  const uint64_t request = core::request::CurrentId();
  if (request == 0) return;
  std::lock_guard<std::mutex> lock(board_mutex);
  auto it = Board().find(request);
  if (it == Board().end()) return;
  std::vector<FamilyProgress>& families = it->second.info.families;
  auto known = std::find_if(families.begin(), families.end(),
                            [&](const FamilyProgress& f) { return f.family == family; });
  if (known == families.end()) {
    families.push_back({family, done, total});
  } else {
    known->done = done;
    known->total = total;
  }
}

std::vector<RunningTraining> Running() {
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> lock(board_mutex);
  std::vector<RunningTraining> running;
  running.reserve(Board().size());
  for (const auto& [request, entry] : Board()) {
    running.push_back(entry.info);
    running.back().elapsed_seconds = std::chrono::duration<double>(now - entry.steady_start).count();
  }
  return running;
}

uint64_t FinishedCount() {
  std::lock_guard<std::mutex> lock(board_mutex);
  return finished;
}

}  // namespace core::trainings
