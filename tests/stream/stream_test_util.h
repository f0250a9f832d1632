// Shared pieces of the stream tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "stream/stream_settings.h"

namespace streamtest {

// Starts every test from empty stream settings and without the settings-file
// keys in the environment (a key missing from a settings file falls back to
// the environment).
class StreamSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }

  static void Clear() {
    for (const char* key : {"SASLMECHANISM", "ONPREM", "LOGSTREAMTOPIC", "KAFKA_CONNECT_BOOTSTRAP_SERVERS"})
      unsetenv(key);
    streamutils::ResetStreamSettings();
  }
};

// Standard output written while fn runs.
template <typename Fn>
std::string CaptureOutput(Fn&& fn) {
  ::testing::internal::CaptureStdout();
  fn();
  return ::testing::internal::GetCapturedStdout();
}

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace streamtest
