#include "anomalyendpoints/endpoint_steps.h"

#include <algorithm>

#include "core/console.h"
#include "core/json.h"

namespace anomalyendpoints {

std::string CannotParseAnswer(const std::string& topic) {
  return "{\"ERROR\":" + core::json::Quote("TARN cannot parse the json in topic:" + topic) + "}";
}

std::string Slashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

int PartitionCount(int partition, int numpartition) {
  if (partition != -1) return 1;
  return numpartition > 0 ? numpartition : 0;
}

std::string RestoreClosingBrace(std::string text) {
  if (!text.empty()) text.back() = '}';
  return text;
}

void RequestInfoOpen(std::string_view text) {
  if (!console::RequestLinesEnabled()) return;
  std::string line = console::FormatLine(console::Stamp::Long, "INFO", text);
  line.pop_back();  // the closing bracket
  console::PrintLine(line);
}

void RequestLine(std::string_view text) {
  if (console::RequestLinesEnabled()) console::PrintLine(text);
}

std::string CannotReadFileLine(const std::string& endpoint, int64_t topicid, const std::string& file,
                               const std::string& error) {
  return endpoint + " Cannot read Training datafile for Topicid=" + std::to_string(topicid) +
         " from: " + file + "; Error=" + error;
}

}  // namespace anomalyendpoints
