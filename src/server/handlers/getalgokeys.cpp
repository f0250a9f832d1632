// /getalgokeys: the key list of the model database.
#include <utility>

#include "core/console.h"
#include "core/console_dump.h"
#include "core/globals.h"
#include "db/tarndb.h"
#include "server/counter_store.h"
#include "server/request_opening.h"

namespace server {

// Request record of /getalgokeys; the key is accepted and not used.
struct Algoinfokeys {
  std::string Algokey;
};

void CounterStore::getalgokeys(const httplib::Request& req, httplib::Response& res) {
  Algoinfokeys request;
  if (OpenRequest(req, res, "getalgokeys", [&](Params& p) { p.Text("algokey", request.Algokey); }) !=
      Opening::kOk)
    return;
  core::globals::MarkBusy();
  // The database prints the list itself; on a failure it prints why and the answer is empty.
  core::Result<std::string> keys = tarndb::Opendb(tarndb::kDatabaseFile, request.Algokey, tarndb::kListKeys, "");
  std::string list = keys.value_or("");
  if (console::RequestLinesEnabled()) console::Dump(list);
  Answer(res, std::move(list));
}

}  // namespace server
