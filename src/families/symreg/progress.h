// The progress counter shared by the model families of every training in the
// process: the regression orchestrator resets it at the start of a training,
// and each family counts the configurations it has tried. Safe from any thread.
#pragma once

namespace symreg {

struct Progress {
  int done = 0;
  int total = 0;
};

// Sets the count to 0 and the total to total.
void ResetProgress(int total);
// Counts one more configuration tried; returns the new count.
int AdvanceProgress();
Progress CurrentProgress();

}  // namespace symreg
