// Models exported as source code: for a model of every family, the C
// function (compiled with cc) and the Python function (run with python3)
// give /vantapredict's answers on fixed rows, with and without the
// plausibility check; requests that cannot be exported get clear errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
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

// Runs a shell command; its standard output, and whether it ended with 0.
bool RunCommand(const std::string& command, std::string& output) {
  output.clear();
  // Folding standard error into the pipe puts compiler messages and Python tracebacks into output,
  // where the callers print them on failure. Anything a program writes there also reaches Numbers.
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return false;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  // pclose gives the wait status, which is 0 only for a normal exit with code 0, so a program
  // killed by a signal counts as failed too.
  return ::pclose(pipe) == 0;
}

// One value per line, in the order printed. strtod gives 0 for a line that is no number, so a
// stray line adds a value and shows up as a wrong count in the caller's size check.
std::vector<double> Numbers(const std::string& text) {
  std::vector<double> values;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) values.push_back(std::strtod(line.c_str(), nullptr));
  return values;
}

// RunC and RunPython each write the exported source and a small driver into work_, run them and
// return one value per row in row order. They return a vector, so they can use only EXPECT, not
// ASSERT, and go on after a failure.
class ExportModels : public testsupport::EveryFamilySuite {
 protected:
  // The exported function's values on the rows, or a failure.
  static std::vector<double> RunC(const std::string& source, const std::vector<std::vector<double>>& rows) {
    testsupport::WriteText(work_.File("model.c"), source);
    // The driver includes model.c instead of linking it, so predict needs no separate declaration.
    // The array is three columns wide, so a row of more than three values does not compile.
    std::string main =
        "#include <stdio.h>\n#include \"model.c\"\nint main(void) {\n  static const double rows[][3] = {\n";
    for (const auto& row : rows) main += "    {" + testsupport::RowText(row) + "},\n";
    // 17 significant digits bring a double back exactly through strtod, so printing adds no error
    // to the comparison.
    main +=
        "  };\n  for (unsigned i = 0; i < sizeof rows / sizeof rows[0]; ++i) printf(\"%.17g\\n\", "
        "predict(rows[i]));\n"
        "  return 0;\n}\n";
    testsupport::WriteText(work_.File("main.c"), main);
    std::string output;
    const std::string folder = work_.path().string();
    EXPECT_TRUE(RunCommand("cc -std=c99 -o " + folder + "/predict " + folder + "/main.c -lm", output))
        << output;
    EXPECT_TRUE(RunCommand(folder + "/predict", output)) << output;
    return Numbers(output);
  }

  static std::vector<double> RunPython(const std::string& source,
                                       const std::vector<std::vector<double>>& rows) {
    testsupport::WriteText(work_.File("model.py"), source);
    // The source must hold a single top-level function named predict: an import or an assignment
    // beside it fails the assertion. It then runs in a namespace of its own, so it cannot lean on
    // the driver's ast and sys.
    std::string script =
        "import ast, sys\n"
        "source = open(sys.argv[1]).read()\n"
        "tree = ast.parse(source)\n"
        "assert [type(n).__name__ for n in tree.body] == ['FunctionDef'] and tree.body[0].name == 'predict'\n"
        "namespace = {}\n"
        "exec(source, namespace)\n"
        "for row in [\n";
    // Rows travel as text and are split at the commas in the script, so predict gets a list of
    // floats even where a value is written without a decimal point.
    for (const auto& row : rows) script += "    \"" + testsupport::RowText(row) + "\",\n";
    script += "]:\n    print(repr(namespace['predict']([float(v) for v in row.split(',')])))\n";
    testsupport::WriteText(work_.File("run.py"), script);
    std::string output;
    EXPECT_TRUE(RunCommand("python3 " + work_.File("run.py") + " " + work_.File("model.py"), output))
        << output;
    return Numbers(output);
  }

  // Shared by the static runners; each call overwrites the files of the one before, so two calls
  // must not overlap.
  inline static testsupport::TempDir work_;
};

TEST_F(ExportModels, EveryFamilysFunctionAnswersAsVantapredict) {
  const auto rows = testsupport::FixedRows();
  for (const FamilyKey& family : keys_) {
    std::vector<double> expected;
    for (const auto& row : rows) expected.push_back(testsupport::Vantaprediction(*tarn_, family, row));
    // Which answers the plausibility check replaced: the unchecked function answers the others alike.
    std::string csv = "a,b,c\n";
    for (const auto& row : rows) csv += testsupport::RowText(row) + "\n";
    // The single answers above give the expected values; the batch is asked only for its Replaced
    // flags, matched to the rows by position.
    const Reply batch = tarn_->SendWithBody("POST", "/predictrows?algokey=" + family.key, csv,
                                            {{"Content-Type", "text/csv"}, {"Accept", "application/json"}});
    const nlohmann::json answer = nlohmann::json::parse(batch.body, nullptr, false);
    ASSERT_TRUE(answer.is_object()) << batch.body;
    const bool regression = family.islogistic == "0";
    // Without a replaced row, check=0 and check=1 would be held to the same values and the check
    // would go untested.
    if (regression) EXPECT_GT(answer["Replaced"].get<int>(), 0) << family.key << ": no row tries the check";
    for (const char* lang : {"c", "python"}) {
      for (const int check : {0, 1}) {
        SCOPED_TRACE(family.key + " " + lang + " check=" + std::to_string(check));
        const Reply source =
            tarn_->Get("/export?algokey=" + family.key + "&lang=" + lang + "&check=" + std::to_string(check));
        ASSERT_EQ(source.status, 200) << source.body;
        EXPECT_EQ(source.Header("Content-Type"),
                  std::string(lang) == "c" ? "text/x-c; charset=utf-8" : "text/x-python; charset=utf-8");
        const std::vector<double> got =
            std::string(lang) == "c" ? RunC(source.body, rows) : RunPython(source.body, rows);
        // Must stop the test here, since the loop below indexes got by row.
        ASSERT_EQ(got.size(), rows.size()) << source.body.substr(0, 2000);
        for (size_t r = 0; r < rows.size(); ++r) {
          const bool replaced = answer["Rows"][r].value("Replaced", false);
          // Only the unchecked function may differ on a replaced row; with check=1 the same row
          // falls through to the equality test below.
          if (check == 0 && replaced) {
            EXPECT_NE(got[r], expected[r]) << "row " << r << ": the unchecked value is the model's own";
            continue;
          }
          // Both are rounded to three decimals: they agree to the third decimal when they are equal.
          EXPECT_NEAR(got[r], expected[r], 1e-9) << "row " << testsupport::RowText(rows[r]);
        }
      }
    }
  }
}

TEST_F(ExportModels, WhatCannotBeExportedIsAnsweredWithAClearError) {
  // A damaged copy of a model file under a key of its own.
  std::string bytes = testsupport::ReadText(dir_->File("models/reg_jsonrdg"));
  // Flipping one bit keeps the length and is certain to change the byte, for example 0x41 to 0x01.
  // The original model file stays intact for the other test.
  bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x40);
  testsupport::WriteText(dir_->File("models/bad_jsonrdg"), bytes);
  testsupport::WriteRecordFor(*dir_, "reg_json", "bad_rdg", "bad_jsonrdg");
  struct Case {
    std::string query, error;
  };
  // A missing lang is reported like an unknown one, with an empty value in the quotes. The
  // nosuchkey query has a valid lang, so that it gets as far as opening the record.
  const std::vector<Case> cases = {
      {"algokey=reg_lgr&lang=java", "lang must be c or python, not \"java\""},
      {"algokey=reg_lgr", "lang must be c or python, not \"\""},
      {"algokey=reg_lgr&lang=c&check=1&islogistic=1",
       "the plausibility check needs the target statistics: ask with islogistic 0"},
      {"algokey=nosuchkey&lang=c",
       "cannot read the model of nosuchkey: open ./models/nosuchkey_.info: no such file or directory"},
      {"lang=c", "export needs an algokey"},
  };
  for (const Case& c : cases) {
    const Reply reply = tarn_->Get("/export?" + c.query);
    EXPECT_EQ(reply.status, 400) << c.query;
    EXPECT_EQ(reply.body, c.error + "\n") << c.query;
  }
  const Reply damaged = tarn_->Get("/export?algokey=bad_rdg&lang=python");
  EXPECT_EQ(damaged.status, 400);
  // rfind from position 0 matches only at the start, so this tests the prefix and leaves the
  // reason after it open. The request names bad_rdg, the answer the model file.
  EXPECT_EQ(damaged.body.rfind("the model bad_jsonrdg cannot be exported: ", 0), 0u) << damaged.body;
}

}  // namespace
