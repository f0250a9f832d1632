// Reading a stored model's record file and target statistics for prediction,
// and the plausibility check of regression predictions.
#pragma once

#include <cstdint>
#include <string>

#include "core/status.h"

namespace predict {

struct AlgoRecordInfo {
  core::Status error;
  std::string model_name;  // "Algo" of the record file
  std::string ymean;       // texts of the statistics files (islogistic "0" only)
  std::string ystd;
  std::string depvar;
  std::string filename;
  std::string fieldnames;  // the label column's name, then the inputs', joined by ","
};

// Promotes and reads the key's record file in models_folder; when islogistic
// is "0" also the key's "_.ymean" and "_.ystd" files, all under the key's lock
// (modelfiles/key_lock.h), so that they come from one training. A key that may not name
// a file is answered as an unknown key without touching any file.
AlgoRecordInfo Readinfoalgovanta(const std::string& algokey, int usedeploy, int64_t topicid,
                                 const std::string& models_folder, const std::string& islogistic);

// Whether a target statistic read from its file can take part in the check
// below: a finite number no larger in magnitude than a quarter of the largest
// double, so that the band and the three-times test stay finite. Any other
// value is as unreadable as a text that is no number.
bool UsableStatistic(double value);

// The plausibility check of a raw prediction mp against the target mean m and
// standard deviation s: mp stands when it lies within the band m +- 1.2 s.
// Outside the band, a prediction whose magnitude reaches three times the
// mean's is replaced by the mean; any other stands when it lies within 10 %
// of either bound and is replaced by the mean otherwise. The marker mean -999
// (statistics not read) replaces every prediction.
struct CheckedPrediction {
  double value = 0;        // the prediction to report
  bool replaced = false;   // value is the mean, not the model's prediction
  double low = 0;          // the band m - 1.2 s .. m + 1.2 s
  double high = 0;
};
CheckedPrediction CheckPredictionBand(double mp, double m, double s);

// The prediction to report: CheckPredictionBand(mp, m, s).value.
double Checkprediction(double mp, double m, double s);

// Why raw was replaced, for a WARN line: "prediction 80 replaced by the target
// mean 50: outside the plausible band 38 to 62".
std::string ReplacementText(double raw, double m, const CheckedPrediction& checked);

}  // namespace predict
