// /export: a stored model as one self-contained C or Python function.
#include <utility>

#include "core/globals.h"
#include "export/export_model.h"
#include "server/counter_store.h"
#include "server/request_opening.h"

namespace server {

// Gathers the model selection, target language and check setting in one ExportRequest, has
// RunExport build the source text, and sends that text with a content type chosen by language. An
// empty algokey and a failed export both end in a 400 that carries a message.
void CounterStore::exportmodel(const httplib::Request& req, httplib::Response& res) {
  modelexport::ExportRequest request;
  Opening opening = OpenRequest(req, res, "export", [&](Params& p) {
    p.Text("algokey", request.model.Algokey)
        .Int("usedeploy", request.model.Usedeploy)
        .Int("topicid", request.model.Topicid)
        .Text("islogistic", request.model.Islogistic)
        .Text("fullpathtomodels", request.model.Fullpathtomodels)
        .Text("lang", request.Lang)
        .Int("check", request.Check);
  });
  if (opening != Opening::kOk) return;
  if (request.model.Algokey.empty()) {
    AnswerError(res, 400, "export needs an algokey");
    return;
  }
  // Copied before request is moved into RunExport, because the content type still needs the
  // language afterwards and a moved-from string has no dependable value.
  const std::string lang = request.Lang;
  core::Result<std::string> source =
      modelexport::RunExport(std::move(request), core::globals::Settings().modelpassphrase);
  if (!source.ok()) {
    AnswerError(res, 400, source.message());
    return;
  }
  res.status = 200;
  res.set_content(std::move(*source), modelexport::SourceContentType(lang));
}

}  // namespace server
