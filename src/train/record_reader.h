// Reading a stored model's record file and target statistics for prediction,
// and the plausibility check of regression predictions.
#pragma once

#include <cstdint>
#include <string>

#include "core/status.h"

namespace train {

struct AlgoRecordInfo {
  core::Status error;
  std::string model_name;  // "Algo" of the record file
  std::string ymean;       // texts of the statistics files (islogistic "0" only)
  std::string ystd;
  std::string depvar;
  std::string filename;
};

// Promotes and reads the key's record file in models_folder; when islogistic
// is "0" also the key's "_.ymean" and "_.ystd" files. A key that may not name
// a file is answered as an unknown key without touching any file.
AlgoRecordInfo Readinfoalgovanta(const std::string& algokey, int usedeploy, int64_t topicid,
                                 const std::string& models_folder, const std::string& islogistic);

// The prediction to report for a raw prediction mp given the target mean m and
// standard deviation s: mp when it lies within m +- 1.2 s or within 10 % of
// either bound, else m. A prediction whose magnitude reaches three times the
// mean's is replaced by the mean, and the marker mean -999 (statistics not
// read) is always answered as it is.
double Checkprediction(double mp, double m, double s);

}  // namespace train
