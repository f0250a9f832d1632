/*
 * Holds the small steps that a request goes through around its real work: building error answers,
 * counting partitions, mending and reading document texts, and printing debug lines. A step that
 * can end a request says so in its result instead of throwing, and the caller passes the answer
 * on.
 */
#include "anomalyendpoints/endpoint_steps.h"

#include <algorithm>

#include "core/console.h"
#include "core/json.h"
#include "stream/lenient_object.h"
#include "stream/quoted_literal.h"
#include "stream/stream_log.h"

namespace anomalyendpoints {

std::string ErrorAnswer(const std::string& text) { return "{\"ERROR\":" + core::json::Quote(text) + "}"; }

std::string CannotParseAnswer(const std::string& topic) {
  return ErrorAnswer("TARN cannot parse the json in topic:" + topic);
}

std::string Slashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

int64_t PartitionCount(int64_t partition, int64_t numpartition) {
  // Any partition other than -1 counts as one, whatever numpartition says; with -1, a numpartition
  // of zero or less gives 0.
  if (partition != -1) return 1;
  return numpartition > 0 ? numpartition : 0;
}

std::string RestoreClosingBrace(std::string text) {
  // The text {"a":1, becomes {"a":1} and a text that already ends in a brace is unchanged. Empty
  // text stays empty, so a caller can still recognise missing data afterwards.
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

DocumentText ReadDocumentFile(const std::string& endpoint, int64_t topicid, const std::string& file) {
  streamutils::QuotedFile read = streamutils::ReadQuotedLiteralFile(file);
  switch (read.outcome) {
    case streamutils::QuotedFile::Outcome::Unreadable:
      streamutils::PrintAndSendToStreamLog("ERROR", CannotReadFileLine(endpoint, topicid, file, read.error));
      // The answer is empty here although the request is over, so callers must test ended and not
      // the answer.
      return DocumentText{true, "", ""};
    case streamutils::QuotedFile::Outcome::NotALiteral:
      streamutils::PrintAndSendToStreamLog(
          "ERROR", CannotReadFileLine(endpoint, topicid, file, streamutils::kNotALiteralReason));
      return DocumentText{
          true, ErrorAnswer("TARN cannot read the datafile " + file + ": " + streamutils::kNotALiteralReason),
          ""};
    case streamutils::QuotedFile::Outcome::Decoded:
      break;
  }
  // Reached only for a decoded literal, since the other outcomes return inside the switch.
  return DocumentText{false, "", std::move(read.text)};
}

std::optional<std::string> LenientDocument(const std::string& text) {
  auto object = streamutils::ReadLenientObject(text);
  if (!object.ok()) return std::nullopt;
  // Writing the parsed object out again gives later steps regular JSON, whatever looseness the
  // input had.
  return core::json::Marshal(*object);
}

}  // namespace anomalyendpoints
