// The read-only JSON the web console asks for, under /console/api/:
//
//   models                  every stored key with its record
//   record?key=K            the key's record file as stored
//   predictions?key=K       the key's test results CSV
//   coefficients?key=K      the named coefficients of the key's gradient-descent, least-squares
//                           and ridge models
//   formulas?key=K          the formulas of the key's symbolic-regression and boosting models
//   trainings               the trainings running now, with each family's progress
#pragma once

#include <string>
#include <string_view>

namespace opsview {

struct ConsoleAnswer {
  int status = 200;
  std::string content_type;
  std::string body;
};

// Answers the console API path below "/console/api/" (e.g. "models"); key is
// the request's "key" parameter. An unknown name answers 404.
ConsoleAnswer AnswerConsoleApi(std::string_view name, const std::string& key);

// The static file at path below "/console/" ("" is "index.html"); 404 when
// there is none.
ConsoleAnswer AnswerConsoleFile(std::string_view path);

}  // namespace opsview
