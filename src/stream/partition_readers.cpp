/*
 * Decides whether a request may start the number of partition readers it asks for. The fixed
 * maximum comes first and needs no broker; the topic's own partition count then narrows it if it
 * can be learned.
 */
#include "stream/partition_readers.h"

namespace streamutils {

core::Status CheckReaderLimit(int64_t numpartition) {
  // 256 passes and 257 is refused; zero and negative numbers pass as well.
  if (numpartition <= kMaxPartitionReaders) return core::Status::Ok();
  return core::Error("numpartition=" + std::to_string(numpartition) + " is more than the " +
                     std::to_string(kMaxPartitionReaders) + " partitions TARN reads at once");
}

core::Status CheckPartitionReaders(KafkaClient& client, const std::string& topic, int64_t numpartition) {
  RETURN_IF_ERROR(CheckReaderLimit(numpartition));
  core::Result<int> partitions = client.PartitionCount(topic);
  if (!partitions.ok() || numpartition <= *partitions) return core::Status::Ok();
  return core::Error("numpartition=" + std::to_string(numpartition) + " is more than the partition count " +
                     std::to_string(*partitions) + " of topic:" + topic);
}

core::Status CheckPartitionReaders(const std::string& cluster, int enabletls, const std::string& topic,
                                   int64_t numpartition) {
  // Checked before connecting, so a request above the maximum is refused without opening a client.
  RETURN_IF_ERROR(CheckReaderLimit(numpartition));
  auto client = KafkaClient::Connect(SplitBrokers(cluster), getkafkasaslconfig(enabletls == 1 ? 1 : 0));
  if (!client.ok()) return core::Status::Ok();
  return CheckPartitionReaders(**client, topic, numpartition);
}

}  // namespace streamutils
