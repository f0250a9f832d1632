// Many rows in one /predictrows request, for a model of every family: the
// same numbers as /vantapredict gives one row at a time, bad rows answered
// with their errors while the others are predicted, CSV and JSON bodies and
// answers, and a large body answered whole.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/tarn_server.h"
#include "support/temp_dir.h"
#include "support/trained_families.h"

namespace {

using testsupport::FamilyKey;
using testsupport::Reply;
using testsupport::TarnServer;

class PredictRows : public testsupport::EveryFamilySuite {
 protected:
  static Reply Rows(const std::string& query, const std::string& body, const std::string& content_type,
                    const std::string& accept = "") {
    std::vector<std::pair<std::string, std::string>> headers = {{"Content-Type", content_type}};
    if (!accept.empty()) headers.emplace_back("Accept", accept);
    return tarn_->SendWithBody("POST", "/predictrows?" + query, body, headers);
  }
};

std::vector<std::vector<std::string>> CsvLines(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::string cell;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        cell += '"';
        ++i;
      } else if (c == '"') {
        quoted = !quoted;
      } else if (c == ',' && !quoted) {
        cells.push_back(cell);
        cell.clear();
      } else {
        cell += c;
      }
    }
    cells.push_back(cell);
    lines.push_back(cells);
  }
  return lines;
}

TEST_F(PredictRows, EveryFamilyAnswersEachRowAsVantapredict) {
  const auto rows = testsupport::FixedRows();
  for (const FamilyKey& family : keys_) {
    SCOPED_TRACE(family.key);
    // The header in another order than the record's, with a column the model does not take.
    std::string csv = "id,c,a,b\n";
    std::string json = "[";
    for (size_t r = 0; r < rows.size(); ++r) {
      const std::string text = testsupport::RowText(rows[r]);
      const std::string a = text.substr(0, text.find(','));
      const std::string b = text.substr(a.size() + 1, text.rfind(',') - a.size() - 1);
      const std::string c = text.substr(text.rfind(',') + 1);
      csv += "r" + std::to_string(r) + "," + c + "," + a + "," + b + "\n";
      // Arrays and objects alike.
      json +=
          (r ? "," : "") + (r % 2 ? "[" + text + "]" : "{\"c\":" + c + ",\"b\":" + b + ",\"a\":" + a + "}");
    }
    json += "]";
    const std::string query = "algokey=" + family.key + "&islogistic=" + family.islogistic;
    const Reply as_csv = Rows(query, csv, "text/csv");
    ASSERT_EQ(as_csv.status, 200) << as_csv.body;
    EXPECT_EQ(as_csv.Header("Content-Type"), "text/csv; charset=utf-8");
    const auto lines = CsvLines(as_csv.body);
    ASSERT_EQ(lines.size(), rows.size() + 1) << as_csv.body;
    EXPECT_EQ(lines[0], (std::vector<std::string>{"Row", "a", "b", "c", "Vantaprediction", "Error"}));
    const Reply as_json = Rows(query, json, "application/json");
    ASSERT_EQ(as_json.status, 200) << as_json.body;
    const nlohmann::json answer = nlohmann::json::parse(as_json.body, nullptr, false);
    ASSERT_TRUE(answer.is_object()) << as_json.body;
    ASSERT_EQ(answer["Rows"].size(), rows.size());
    EXPECT_EQ(answer["Predicted"], rows.size());
    EXPECT_EQ(answer["Refused"], 0);
    for (size_t r = 0; r < rows.size(); ++r) {
      const double expected = testsupport::Vantaprediction(*tarn_, family, rows[r]);
      ASSERT_EQ(lines[r + 1].size(), 6u);
      EXPECT_EQ(lines[r + 1][0], std::to_string(r + 1));
      EXPECT_EQ(lines[r + 1][5], "") << "row " << r;
      EXPECT_EQ(std::stod(lines[r + 1][4]), expected) << "row " << r;
      EXPECT_EQ(answer["Rows"][r]["Row"], r + 1);
      EXPECT_EQ(answer["Rows"][r]["Vantaprediction"].get<double>(), expected) << "row " << r;
    }
  }
}

TEST_F(PredictRows, BadRowsAreAnsweredWithTheirErrorsAndTheOthersPredicted) {
  const FamilyKey& family = keys_.front();
  const std::string query = "algokey=" + family.key;
  struct Case {
    std::string line;
    std::string error;  // empty: predicted
  };
  const std::vector<Case> cases = {
      {"1,2,3", ""},
      {"1,abc,3", "value 2 \"abc\" (input b) cannot be read as a number"},
      {"1,,3", "value 2 \"\" (input b) cannot be read as a number"},
      {"nan,2,3", "value 1 \"nan\" (input a) is not a finite number"},
      {"1,2,1e999", "value 3 \"1e999\" (input c) is out of range"},
      {"1,2", "the row holds 2 cells, the header names 3 columns"},
      {" 4 , 5 ,6\r", ""},
  };
  std::string csv = "a,b,c\n";
  for (const Case& c : cases) csv += c.line + "\n\n";  // blank lines are passed over
  const Reply reply = Rows(query, csv, "text/csv", "application/json");
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.Header("Content-Type"), "application/json; charset=utf-8");
  const nlohmann::json answer = nlohmann::json::parse(reply.body, nullptr, false);
  ASSERT_TRUE(answer.is_object()) << reply.body;
  ASSERT_EQ(answer["Rows"].size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const nlohmann::json& row = answer["Rows"][i];
    EXPECT_EQ(row["Row"], i + 1);
    if (cases[i].error.empty()) {
      EXPECT_TRUE(row.contains("Vantaprediction")) << row;
    } else {
      EXPECT_EQ(row.value("Error", ""), cases[i].error);
      EXPECT_FALSE(row.contains("Vantaprediction"));
    }
  }
  EXPECT_EQ(answer["Predicted"], 2);
  EXPECT_EQ(answer["Refused"], 5);
  EXPECT_EQ(answer["Rows"][6]["Vantaprediction"].get<double>(),
            testsupport::Vantaprediction(*tarn_, family, {4, 5, 6}));

  // JSON rows that cannot be read, between rows that can.
  const Reply from_json =
      Rows(query, R"([[1,2,3], [1,"2",3], {"a":1,"b":2}, [1,2], "x", {"a":1,"b":2,"c":3}, [1,2)",
           "application/json", "text/csv");
  ASSERT_EQ(from_json.status, 200) << from_json.body;
  const auto lines = CsvLines(from_json.body);
  ASSERT_EQ(lines.size(), 8u) << from_json.body;
  const std::vector<std::string> errors = {
      "",
      "value 2 \"2\" (input b) is not a number",
      "the row names no input c",
      "the row holds 2 values, the model takes 3",
      "the row is neither an array of values nor an object naming the inputs",
      "",
      "the rows end before row 7 is complete"};
  for (size_t i = 0; i < errors.size(); ++i) {
    EXPECT_EQ(lines[i + 1].back(), errors[i]) << "row " << i + 1;
    EXPECT_EQ(lines[i + 1][4].empty(), !errors[i].empty()) << "row " << i + 1;
  }
}

TEST_F(PredictRows, ARowNestedTooDeepIsRefusedUnreadAndTheOthersPredicted) {
  const std::string deep = std::string(600, '[') + "1" + std::string(600, ']');
  const Reply reply =
      Rows("algokey=" + keys_.front().key, "[[1,2,3]," + deep + ",[4,5,6]]", "application/json");
  ASSERT_EQ(reply.status, 200) << reply.body.substr(0, 300);
  const nlohmann::json answer = nlohmann::json::parse(reply.body, nullptr, false);
  ASSERT_TRUE(answer.is_object()) << reply.body.substr(0, 300);
  ASSERT_EQ(answer["Rows"].size(), 3u);
  EXPECT_EQ(answer["Rows"][1].value("Error", ""), "the row is nested deeper than 512 levels");
  EXPECT_TRUE(answer["Rows"][0].contains("Vantaprediction"));
  EXPECT_TRUE(answer["Rows"][2].contains("Vantaprediction"));
}

TEST_F(PredictRows, ARequestThatDoesNotFitTheModelIsRefusedWhole) {
  struct Case {
    std::string query, body, content_type, error;
  };
  const std::vector<Case> cases = {
      {"algokey=reg_lgr", "a,b,x\n1,2,3\n", "text/csv",
       "the header names no column c (the model's inputs are a,b,c)\n"},
      {"algokey=reg_lgr", "a,b,c,a\n1,2,3,4\n", "text/csv", "the header names the input a twice\n"},
      {"algokey=reg_lgr", "\n\n", "text/csv", "the body holds no header line naming the inputs\n"},
      {"algokey=reg_lgr", "{\"a\":1}", "application/json", "the body does not begin with an array of rows\n"},
      {"algokey=nosuchkey", "a,b,c\n1,2,3\n", "text/csv",
       "cannot read the model of nosuchkey: open ./models/nosuchkey_.info: no such file or directory\n"},
      {"", "a,b,c\n1,2,3\n", "text/csv", "predictrows needs an algokey\n"},
  };
  for (const Case& c : cases) {
    const Reply reply = Rows(c.query, c.body, c.content_type);
    EXPECT_EQ(reply.status, 400) << c.query << " " << c.body;
    EXPECT_EQ(reply.body, c.error);
  }
}

TEST_F(PredictRows, TheNetworkIsNotEchoedForEachRow) {
  const FamilyKey& network = keys_.back();
  ASSERT_EQ(network.suffix, "_jsonnn");
  std::string csv = "a,b,c\n";
  for (int i = 0; i < 50; ++i) csv += std::to_string(i % 10) + ",3,1\n";
  const std::string before = tarn_->Stdout();
  const Reply reply = Rows("algokey=" + network.key, csv, "text/csv");
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(CsvLines(reply.body).size(), 51u);
  const std::string printed = tarn_->Stdout().substr(before.size());
  EXPECT_EQ(printed.find("NN XTEST"), std::string::npos) << printed;
  EXPECT_NE(
      printed.find("INFO [predictrows cls_nn - 50 rows predicted, 0 refused, 0 replaced by the target mean]"),
      std::string::npos)
      << printed;
}

TEST_F(PredictRows, ALargeBodyIsAnsweredWhole) {
  const FamilyKey& family = keys_.front();
  constexpr int kRows = 50000;
  std::string csv = "a,b,c\n";
  for (int i = 0; i < kRows; ++i) csv += std::to_string(i % 11) + "," + std::to_string(i % 5) + ",1.5\n";
  const Reply reply = Rows("algokey=" + family.key, csv, "text/csv");
  ASSERT_EQ(reply.status, 200) << reply.body.substr(0, 200);
  const auto lines = CsvLines(reply.body);
  ASSERT_EQ(lines.size(), kRows + 1u);
  EXPECT_EQ(lines.back()[0], std::to_string(kRows));
  EXPECT_EQ(std::stod(lines.back()[4]),
            testsupport::Vantaprediction(*tarn_, family, {(kRows - 1) % 11, (kRows - 1) % 5, 1.5}));
}

}  // namespace
