// A fixture for calling the anomaly endpoints in-process: fresh stream
// settings, a MORAY settings file in a temporary folder, and the console
// output of each call.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "anomalyendpoints/morayanomalypredicttarn.h"
#include "anomalyendpoints/morayanomalytraintarn.h"
#include "anomalyendpoints/requests.h"
#include "core/console.h"
#include "stream/stream_settings.h"
#include "support/temp_dir.h"

namespace anomalytest {

struct Outcome {
  std::string answer;
  std::string out;  // console output

  bool Printed(const std::string& text) const { return out.find(text) != std::string::npos; }
};

class EndpointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Clear();
    console::SetDebugSetting("1");
    WriteSettings("ONPREM=1\n");
  }
  void TearDown() override {
    Clear();
    console::SetDebugSetting("1");
  }

  // The settings reader never overrides variables that are already set, so
  // values of an earlier test would stick.
  static void Clear() {
    for (const char* key : {"SASLMECHANISM", "ONPREM", "LOGSTREAMTOPIC", "KAFKA_CONNECT_BOOTSTRAP_SERVERS"})
      unsetenv(key);
    streamutils::ResetStreamSettings();
  }

  void WriteSettings(const std::string& text) { testsupport::WriteText(settings_file(), text); }
  std::string settings_file() const { return dir_.File("moray.env"); }

  anomalyendpoints::AnomalyTrainRequest TrainRequest() const {
    anomalyendpoints::AnomalyTrainRequest r;
    r.Produceto = "peers";
    r.Companyname = "acme";
    r.Morayconfigfile = settings_file();
    return r;
  }
  anomalyendpoints::AnomalyPredictRequest PredictRequest() const {
    anomalyendpoints::AnomalyPredictRequest r;
    r.Companyname = "acme";
    r.Morayconfigfile = settings_file();
    r.Flags = "topic=amount,type=or,topictype=numeric,v1>100,sc>0.5";
    return r;
  }

  static Outcome Train(const anomalyendpoints::AnomalyTrainRequest& r) {
    Outcome o;
    testing::internal::CaptureStdout();
    o.answer = anomalyendpoints::Morayanomalytraintarn(r);
    o.out = testing::internal::GetCapturedStdout();
    return o;
  }
  static Outcome Predict(const anomalyendpoints::AnomalyPredictRequest& r) {
    Outcome o;
    testing::internal::CaptureStdout();
    o.answer = anomalyendpoints::Morayanomalypredicttarn(r);
    o.out = testing::internal::GetCapturedStdout();
    return o;
  }

  testsupport::TempDir dir_;
};

}  // namespace anomalytest
