// Process-wide values settled at start-up and read by the endpoints and the
// model code. All but busy are written before serving starts and only read
// afterwards; busy moves once from 0 to 1.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace core::globals {

struct ProcessSettings {
  std::string mainhost;        // MAINHOST
  int mainport = 8000;         // MAINPORT
  std::string mainos = "Linux";  // MAINOS
  std::string tarnhost;        // TARNHOST
  int tarnport = 8000;         // TARNPORT
  std::string kubernetes;      // KUBERNETES
  std::string moraydebug;      // MORAYDEBUG
  std::string modelpassphrase; // MODELPASSPHRASE (never printed)
  std::string sftpknownhosts;  // SFTPKNOWNHOSTS
  uint64_t maxrequestbody = 10 * 1024 * 1024;  // MAXREQUESTBODY: largest request body, bytes
  uint64_t headtimeout = 10;                   // HEADTIMEOUT: seconds from a request's first byte to its head's end
  uint64_t maxconnections = 16384;             // MAXCONNECTIONS: open connections served at once
  std::string tarnfamilies = "spec";  // TARNFAMILIES: the trainings' competition, "spec" or "all"
  std::string tarnmaxseconds;         // TARNMAXSECONDS: the trainings' time budget in seconds; empty: none
};

// The settings record; mutate only during start-up (or in tests).
ProcessSettings& Settings();

// BUSY: 0 at start; work endpoints set it to 1.
void MarkBusy();
bool IsBusy();

}  // namespace core::globals
