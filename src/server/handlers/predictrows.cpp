// /predictrows: predictions of many rows with one stored model, the answer
// sent in parts while it is made.
#include "batch/predictrows.h"

#include <memory>
#include <utility>

#include "core/globals.h"
#include "server/counter_store.h"
#include "server/request_opening.h"

namespace server {

void CounterStore::predictrows(const httplib::Request& req, httplib::Response& res) {
  batch::PredictRowsRequest request;
  Opening opening = OpenQueryRequest(req, res, "predictrows", [&](Params& p) {
    p.Text("algokey", request.Algokey)
        .Int("usedeploy", request.Usedeploy)
        .Int("topicid", request.Topicid)
        .Text("islogistic", request.Islogistic)
        .Text("fullpathtomodels", request.Fullpathtomodels);
  });
  if (opening != Opening::kOk) return;
  if (request.Algokey.empty()) {
    AnswerError(res, 400, "predictrows needs an algokey");
    return;
  }
  const batch::RowFormat in = batch::BodyFormat(req.get_header_value("Content-Type"));
  const batch::RowFormat out = batch::AnswerFormat(req.get_header_value("Accept"), in);
  // The request, and so its body, lives until the answer is sent.
  core::Result<std::unique_ptr<batch::PredictRowsRun>> run = batch::StartPredictRows(
      std::move(request), req.body, in, out, core::globals::Settings().modelpassphrase);
  if (!run.ok()) {
    AnswerError(res, 400, run.message());
    return;
  }
  res.status = 200;
  std::shared_ptr<batch::PredictRowsRun> shared = std::move(*run);
  res.set_chunked_content_provider(batch::ContentTypeOf(out), [shared](size_t, httplib::DataSink& sink) {
    std::string part;
    if (!shared->Next(part)) {
      sink.done();
      return true;
    }
    return part.empty() || sink.write(part.data(), part.size());
  });
}

}  // namespace server
