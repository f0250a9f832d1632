/*
 * Pins down the two files kept for a formula model: the readable parameter file, which holds an
 * accuracy line followed by a JSON configuration, and the sealed model file. The round-trip tests
 * write through the library, check the exact text on disk, then read it back, so a change in
 * either direction shows up. The reading tests place handwritten parameter text in the folder
 * instead, to fix which inputs are refused and which are accepted with fallback values.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/json.h"
#include "families/symreg/model_file.h"
#include "families/symreg/param_file.h"
#include "gpestimator/gp.h"
#include "modelfiles/sealed.h"
#include "support/family_fixture.h"

namespace {

using SymregTest = familytest::FamilyTest;

TEST_F(SymregTest, ParameterFileRoundTrip) {
  symreg::GPConfig config = symreg::NewDefaultGPConfig(symreg::GPConfig{}, 0);
  config.ParsimonyCoeff = 0.00001;  // written in plain decimals, as JSON numbers are
  ASSERT_TRUE(symreg::storeparams(config, "sales_jsongp", 0.91234, Folder()).ok());
  const std::string text = testsupport::ReadText(dir_.File("sales_jsongp_.param"));
  // The accuracy is cut to three decimals, 0.91234 becoming 0.912. This first line is 11
  // characters with its line end, which is why the JSON is taken from offset 11 below.
  ASSERT_EQ(text.substr(0, 11), "mape,0.912\n");
  // The reader takes the configuration from after the last line end, so a trailing one would make
  // the stored file read as empty.
  EXPECT_NE(text.back(), '\n');
  const auto json = core::json::Json::parse(text.substr(11));
  std::vector<std::string> keys;
  for (const auto& item : json.items()) keys.push_back(item.key());
  // Comparing ordered lists means a moved member fails here just as a missing one does.
  EXPECT_EQ(keys, (std::vector<std::string>{"LossMetric", "EvalMetric", "ParsimonyCoeff", "PolishBest", "Funcs",
                                            "ConstMin", "ConstMax", "PConst", "PFull", "PLeaf", "MinHeight",
                                            "MaxHeight", "NPopulations", "NIndividuals", "NGenerations",
                                            "PHoistMutation", "PSubtreeMutation", "PPointMutation",
                                            "PointMutationRate", "PSubtreeCrossover", "RNG"}));
  EXPECT_TRUE(json["LossMetric"].is_null());
  EXPECT_TRUE(json["EvalMetric"].is_null());
  EXPECT_TRUE(json["RNG"].is_null());
  EXPECT_NE(text.find("\"ParsimonyCoeff\":0.00001,"), std::string::npos) << text;
  EXPECT_NE(text.find("\"PolishBest\":true,\"Funcs\":\"add,sub,mul,div\""), std::string::npos) << text;

  const auto stored = symreg::readparams("sales_jsongp", Folder());
  ASSERT_TRUE(stored.ok()) << stored.message();
  EXPECT_DOUBLE_EQ(stored->accuracy, 0.912);
  const symreg::GPConfig& read = stored->config;
  // The file holds null for the metric, yet reading yields a usable one: null comes back as mse.
  ASSERT_TRUE(read.LossMetric);
  EXPECT_EQ(read.LossMetric->String(), "mse");
  // Every setting reads back to the same value.
  EXPECT_EQ(symreg::String(read), symreg::String(config));
}

TEST_F(SymregTest, ParameterFileIsCreatedWithOpenPermissions) {
  // The umask belongs to the whole process and limits the mode of new files, so it is set to a
  // known value for the 0644 expected below.
  const mode_t previous = ::umask(0022);
  ASSERT_TRUE(symreg::storeparams(symreg::GPConfig{}, "perm_jsongp", 0.5, Folder()).ok());
  ::umask(previous);
  struct stat info {};
  ASSERT_EQ(::stat(dir_.File("perm_jsongp_.param").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(SymregTest, ReadingParameterFiles) {
  struct Case {
    const char* name;
    const char* text;  // nullptr: no file
    const char* error;  // nullptr: readable
    double mape;
  };
  // The cases hold bare pointers into these strings, so the strings must live until the loop ends.
  const std::string config = familytest::kSymregSmallConfig;
  const std::string stored = "mape,0.912\n" + config;
  const std::string notANumber = "mape,abc\n" + config;
  // The accuracy is the second comma-separated field of the first line, here 0.5; the extra field
  // and the middle line are passed over.
  const std::string severalLines = "  mape,0.5,extra \nsomething\n" + config;
  const Case cases[] = {
      {"no file", nullptr, "open", -1},
      {"stored", stored.c_str(), nullptr, 0.912},
      {"accuracy not a number", notANumber.c_str(), nullptr, 0},
      {"configuration after the last line end", severalLines.c_str(), nullptr, 0.5},
      {"line end after the configuration", "mape,0.9\n{\"NIndividuals\":5}\n", "Error: Empty model parameters", -1},
      {"no configuration line", "mape,0.9", "Error: Empty model parameters", -1},
      {"first line without a second field", "mape0.9\n{}", "Error: Unreadable model parameters", -1},
      {"configuration not JSON", "mape,0.9\n{\"NIndividuals\":", "Error: Unreadable model parameters", -1},
  };
  for (const Case& c : cases) {
    const std::string name = "case_jsongp";
    // Each case reuses one file name, so the previous text must go or a case without a file would
    // read it.
    std::remove(dir_.File(name + "_.param").c_str());
    if (c.text != nullptr) testsupport::WriteText(dir_.File(name + "_.param"), c.text);
    const auto read = symreg::readparams(name, Folder());
    if (c.error != nullptr) {
      ASSERT_FALSE(read.ok()) << c.name;
      // Searching backwards from position 0 can match only at the start, so this is a prefix test
      // and the rest of the message may vary.
      EXPECT_EQ(read.message().rfind(c.error, 0), 0u) << c.name << ": " << read.message();
      continue;
    }
    ASSERT_TRUE(read.ok()) << c.name << ": " << read.message();
    EXPECT_DOUBLE_EQ(read->accuracy, c.mape) << c.name;
    EXPECT_EQ(read->config.NIndividuals, 12u) << c.name;
    EXPECT_EQ(read->config.Funcs, "add,sub,mul") << c.name;
    EXPECT_EQ(read->config.LossMetric->String(), "mse") << c.name;
  }
}

TEST_F(SymregTest, ConfigurationMembersThatDoNotDecodeKeepTheirZeroValues) {
  // -3 and 2.5 do not fit unsigned members, 5 is no text and "x" is no number. Each such member
  // stays zero or empty while its neighbours still decode, and the unknown member is ignored.
  testsupport::WriteText(dir_.File("partial_jsongp_.param"),
                         "mape,0.7\n{\"NIndividuals\":-3,\"NGenerations\":7,\"Funcs\":5,\"PConst\":\"x\","
                         "\"PFull\":0.25,\"MinHeight\":2.5,\"PolishBest\":true,\"Unknown\":1}");
  const auto read = symreg::readparams("partial_jsongp", Folder());
  ASSERT_TRUE(read.ok()) << read.message();
  EXPECT_EQ(read->config.NIndividuals, 0u);
  EXPECT_EQ(read->config.NGenerations, 7u);
  EXPECT_EQ(read->config.Funcs, "");
  EXPECT_EQ(read->config.PConst, 0);
  EXPECT_EQ(read->config.PFull, 0.25);
  EXPECT_EQ(read->config.MinHeight, 0u);
  EXPECT_TRUE(read->config.PolishBest);
}

TEST_F(SymregTest, ModelFileIsSealedAndReadsBack) {
  auto gp = std::make_shared<symreg::GP>();
  gp->LossMetric = std::make_shared<symreg::metrics::MSE>();
  const symreg::Program program(gp, symreg::op::Add(symreg::op::Var(0), symreg::op::Const(2.5)));
  const std::string path = dir_.File("sales_jsongp");
  ASSERT_TRUE(symreg::writeProgram(program, path, "sales_jsongp", familytest::kPassphrase).ok());
  // A word certain to be in the plain text must not be legible in the sealed file.
  EXPECT_EQ(testsupport::ReadText(path).find("flavor"), std::string::npos);
  const auto plain = modelfiles::DecryptFile(path, familytest::kPassphrase);
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(*plain,
            R"({"flavor":"vanilla","model":{"op":{"type":"func","value":"add","operands":[{"type":"var","value":"0",)"
            R"("operands":[]},{"type":"const","value":"2.5","operands":[]}]},"loss_metric":"mse"}})");

  const auto read = symreg::readModel(path, familytest::kPassphrase);
  ASSERT_TRUE(read.ok()) << read.message();
  EXPECT_EQ(read->Flavor, "vanilla");
  ASSERT_TRUE(read->Model);
  // The input is one column with two rows, so x0 + 2.5 gives 1 + 2.5 = 3.5 and -2 + 2.5 = 0.5.
  EXPECT_EQ(*read->Model->Predict({{1, -2}}, false), (std::vector<double>{3.5, 0.5}));

  // Nothing to write for an empty program; no passphrase, no sealed file.
  EXPECT_FALSE(
      symreg::writeProgram(symreg::Program{}, dir_.File("empty_jsongp"), "", familytest::kPassphrase).ok());
  EXPECT_EQ(symreg::writeProgram(program, dir_.File("nokey_jsongp"), "", "").message(),
            "Error: encrypting - symreg");
}

}  // namespace
