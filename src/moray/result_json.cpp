/*
 * Builds the result by text: the training record is cut open at its end, the request's members are
 * appended one by one, and the object is closed again. The record is not parsed, so its own
 * members keep their form and order.
 */
#include "moray/result_json.h"

#include <unistd.h>

#include "core/json.h"

namespace moraytraining {
namespace {

// Quote turns the text into a JSON string; key is written as it stands and must need no escaping.
std::string Member(const char* key, const std::string& text) {
  return std::string(",\"") + key + "\":" + core::json::Quote(text);
}
std::string Member(const char* key, int64_t number) {
  return std::string(",\"") + key + "\":" + std::to_string(number);
}

}  // namespace

std::string BuildResultJson(const std::string& record_json, const ResultMembers& m, const std::string& kafkakey) {
  // Cuts at the last brace, dropping whatever follows it, such as a line break.
  const size_t brace = record_json.rfind('}');
  std::string text = brace == std::string::npos ? record_json : record_json.substr(0, brace);
  text += Member("Topicid", m.Topicid);
  text += Member("ConsumeridFrom", m.ConsumeridFrom);
  text += Member("Producerid", m.Producerid);
  text += Member("ConsumingFrom", m.ConsumingFrom);
  text += Member("ProduceTo", m.ProduceTo);
  text += Member("Companyname", m.Companyname);
  text += Member("BrokerhostPort", m.BrokerhostPort);
  text += Member("Islogistic", m.Islogistic);
  text += Member("TARNHOST", m.TARNHOST);
  text += Member("TARNMACHINENAME", m.TARNMACHINENAME);
  text += Member("Modelruns", m.Modelruns);
  text += Member("ModelSearchTuner", m.ModelSearchTuner);
  text += Member("TrainingData_Partition", m.TrainingData_Partition);
  // Must be taken before the next member is added, or the count would include its own digits.
  const int64_t bytes_written = static_cast<int64_t>(text.size());
  text += Member("BytesWritten", bytes_written);
  text += Member("kafkakey", kafkakey);
  return text + "}";
}

std::string MachineName() {
  char name[256] = {};
  // One byte less than the array is offered, so the last zero stays and ends even a cut-off name.
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

}  // namespace moraytraining
