/*
 * Sends the finished result to the output topic in one produce call and then writes where it
 * landed into the text handed back. A failed send is printed and returned as the error, with
 * answer left empty.
 */
#include "moray/producealgo.h"

#include "core/console.h"
#include "stream/kafka_client.h"
#include "stream/kafka_config.h"
#include "stream/kafkaproducer.h"

namespace moraytraining {

ProducedAlgo morayproducealgo(const std::string& topic, const std::string& result_json,
                              const std::string& cluster, int64_t enabletls, int64_t /*delay*/,
                              const std::string& key) {
  console::RequestInfo("morayproducealgo Writing to Kafka - " + topic);
  if (enabletls == 1) console::RequestInfo("morayproducealgo SSL/TLS enabled");
  // Any value but 1 counts as off, 2 and -1 included.
  streamutils::KafkaConfig config = streamutils::getkafkasaslconfig(enabletls == 1 ? 1 : 0);
  kafkaproducer::ProduceResult produced =
      kafkaproducer::Startproducer(streamutils::SplitBrokers(cluster), config, topic, result_json, key);
  ProducedAlgo result;
  if (!produced.err.ok()) {
    console::Error("morayproducealgo: " + produced.err.message());
    result.error = produced.err;
    return result;
  }
  console::RequestInfo("morayproducealgo Results produced to Topic=" + topic + ", Partition=" + produced.partition +
                       ", Offset=" + produced.offset);
  // The last character is taken for the closing brace and put back after both positions: {"a":1}
  // at partition 0, offset 42 becomes {"a":1,"Partition":0,"Offset":42}.
  result.answer = result_json.substr(0, result_json.empty() ? 0 : result_json.size() - 1) +
                  ",\"Partition\":" + produced.partition + ",\"Offset\":" + produced.offset + "}";
  return result;
}

}  // namespace moraytraining
