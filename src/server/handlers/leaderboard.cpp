// /leaderboard: every family's fresh test score of a families=all training.
#include "server/counter_store.h"
#include "server/request_opening.h"
#include "train/leaderboard.h"

namespace server {

void CounterStore::leaderboard(const httplib::Request& req, httplib::Response& res) {
  std::string algokey;
  Opening opening = OpenRequest(req, res, "leaderboard", [&](Params& p) { p.Text("algokey", algokey); });
  if (opening != Opening::kOk) return;
  Answer(res, train::RunLeaderboard(algokey));
}

}  // namespace server
