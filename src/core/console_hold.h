// Holding console lines back: work run side by side collects its lines and
// lets them out in the order a run one after the other would show them.
#pragma once

#include <optional>
#include <string>

namespace console {

// Where this thread's lines go now: the string of the innermost HoldLines, or
// nullptr for standard output.
std::string* CurrentHold();

// While one lives, whatever this thread writes to the console is appended to
// *into instead (nullptr writes straight through again). Holds nest: the
// previous one is back when this one ends.
class HoldLines {
 public:
  explicit HoldLines(std::string* into);
  ~HoldLines();
  HoldLines(const HoldLines&) = delete;
  HoldLines& operator=(const HoldLines&) = delete;

 private:
  std::string* previous_;
};

// While one lives, this thread's lines are gathered; they leave together, in
// one write, when it ends (into the hold around it, if any). A request that
// prints a few lines then costs one system call for them, not one per line.
class LinesInOneWrite {
 public:
  LinesInOneWrite() { hold_.emplace(&lines_); }
  ~LinesInOneWrite();
  LinesInOneWrite(const LinesInOneWrite&) = delete;
  LinesInOneWrite& operator=(const LinesInOneWrite&) = delete;

 private:
  std::string lines_;
  std::optional<HoldLines> hold_;
};

}  // namespace console
