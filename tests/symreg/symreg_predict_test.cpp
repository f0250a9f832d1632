#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/json.h"
#include "families/symreg/model_cache.h"
#include "families/symreg/model_file.h"
#include "families/symreg/symreg.h"
#include "gpestimator/gp.h"
#include "modelfiles/file_cache.h"
#include "modelfiles/sealed.h"
#include "support/family_fixture.h"
#include "support/predict_text.h"
#include "support/open_counter.h"

namespace {

// One row given as text through the formula family's Open verb.
algoutils::PredictionResult PredictFormula(const std::string& pk, const std::string& text, int usedeploy,
                                           const std::string& folder, const std::string& passphrase) {
  return familytest::PredictText(symreg::Open, pk, text, usedeploy, folder, passphrase);
}

namespace op = symreg::op;
using SymregTest = familytest::FamilyTest;

class SymregPredictTest : public SymregTest {
 protected:
  // Seals a model file whose plain text is given.
  void Seal(const std::string& name, const std::string& plain) {
    ASSERT_TRUE(modelfiles::EncryptFile(dir_.File(name), plain, familytest::kPassphrase).ok());
  }
  void WriteFormula(const std::string& path, op::OpPtr tree) {
    auto gp = std::make_shared<symreg::GP>();
    gp->LossMetric = std::make_shared<symreg::metrics::MSE>();
    ASSERT_TRUE(
        symreg::writeProgram(symreg::Program(gp, std::move(tree)), path, "", familytest::kPassphrase).ok());
  }
};

using testsupport::OpenCounter;

TEST_F(SymregPredictTest, InputValuesBecomeOneRowOfColumns) {
  WriteFormula(dir_.File("sales_jsongp"), op::Add(op::Var(0), op::Mul(op::Var(2), op::Const(10))));
  struct Case {
    const char* input;
    double expected;
  };
  for (const Case& c : {Case{"1.5,2,3", 31.5}, Case{"1.5,2,abc", 1.5}, Case{"-1,7,0.25", 1.5}}) {
    const algoutils::PredictionResult result =
        PredictFormula("sales_jsongp", c.input, 0, Folder(), familytest::kPassphrase);
    ASSERT_TRUE(result.error.ok()) << c.input << ": " << result.error.message();
    EXPECT_DOUBLE_EQ(result.prediction, c.expected) << c.input;
  }
  // Too few values for the formula's variables: an error, and -1.
  const algoutils::PredictionResult shortRow =
      PredictFormula("sales_jsongp", "1.5,2", 0, Folder(), familytest::kPassphrase);
  EXPECT_FALSE(shortRow.error.ok());
  EXPECT_EQ(shortRow.prediction, -1);
}

TEST_F(SymregPredictTest, DeployFlagReadsTheDeployFolder) {
  std::filesystem::create_directories(dir_.path() / "deploy");
  WriteFormula(dir_.File("sales_jsongp"), op::Const(1));
  WriteFormula(dir_.File("deploy/sales_jsongp"), op::Const(2));
  EXPECT_EQ(PredictFormula("sales_jsongp", "0", 0, Folder(), familytest::kPassphrase).prediction, 1);
  EXPECT_EQ(PredictFormula("sales_jsongp", "0", 1, Folder(), familytest::kPassphrase).prediction, 2);
}

TEST_F(SymregPredictTest, UnreadableModelFilesAnswerAnError) {
  WriteFormula(dir_.File("damaged_jsongp"), op::Var(0));
  std::string sealed = testsupport::ReadText(dir_.File("damaged_jsongp"));
  sealed[sealed.size() / 2] = static_cast<char>(sealed[sealed.size() / 2] ^ 0x20);
  testsupport::WriteText(dir_.File("damaged_jsongp"), sealed);
  WriteFormula(dir_.File("otherkey_jsongp"), op::Var(0));
  Seal("noflavor_jsongp", R"({"model":{}})");
  Seal("nomodel_jsongp", R"({"flavor":"vanilla"})");
  Seal("notjson_jsongp", "flavor vanilla");

  struct Case {
    const char* name;
    const char* error;  // beginning of the error text
  };
  const Case cases[] = {
      {"missing_jsongp", "open "},
      {"damaged_jsongp", "the model file does not hold a JSON object"},
      {"noflavor_jsongp", "the model file has no text \"flavor\""},
      {"nomodel_jsongp", "the model file has no \"model\""},
      {"notjson_jsongp", "the model file does not hold a JSON object"},
  };
  for (const Case& c : cases) {
    if (std::string(c.name) == "otherkey_jsongp") continue;
    const algoutils::PredictionResult result =
        PredictFormula(c.name, "1", 0, Folder(), familytest::kPassphrase);
    ASSERT_FALSE(result.error.ok()) << c.name;
    EXPECT_EQ(result.error.message().rfind(c.error, 0), 0u) << c.name << ": " << result.error.message();
    EXPECT_EQ(result.prediction, -1) << c.name;
  }
  // Another passphrase opens nothing.
  const algoutils::PredictionResult other =
      PredictFormula("otherkey_jsongp", "1", 0, Folder(), "another passphrase");
  EXPECT_FALSE(other.error.ok());
  EXPECT_EQ(other.prediction, -1);
}

TEST_F(SymregPredictTest, UnusableModelsAnswerMinusOneWithoutAnError) {
  Seal("flavor_jsongp", R"({"flavor":"chocolate","model":{}})");
  // A boosting model that does not decode (members missing).
  Seal("boosting_jsongb", R"({"flavor":"boosting","model":{"n_rounds":10}})");
  Seal("badprogram_jsongp",
       R"({"flavor":"vanilla","model":{"op":{"type":"func","value":"pow","operands":[]},"loss_metric":"mse"}})");
  for (const char* name : {"flavor_jsongp", "badprogram_jsongp", "boosting_jsongb"}) {
    const algoutils::PredictionResult result =
        PredictFormula(name, "1", 0, Folder(), familytest::kPassphrase);
    EXPECT_TRUE(result.error.ok()) << name;
    EXPECT_EQ(result.prediction, -1) << name;
    const auto read = symreg::readModel(dir_.File(name), familytest::kPassphrase);
    ASSERT_TRUE(read.ok());
    EXPECT_TRUE(read->empty());
  }
}

// Predictions are served from memory while a model file stays as it was read;
// a replaced, rewritten or damaged file, or another passphrase, is read afresh.
TEST_F(SymregPredictTest, KeptModelsGiveWayToChangedFiles) {
  const std::string path = dir_.File("kept_jsongp");
  // Files changed within the last second are read every time; the test waits
  // until this one has settled so that its model is kept.
  const auto settle = [&path] {
    for (auto version = modelfiles::VersionOf(path); version && !modelfiles::Settled(*version, modelfiles::kSettledNs);
         version = modelfiles::VersionOf(path)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  };
  const auto predict = [this](const std::string& passphrase = familytest::kPassphrase) {
    return PredictFormula("kept_jsongp", "4", 0, Folder(), passphrase);
  };

  // A fresh file is read on every call; once it has settled, it is read once
  // and the same decoded model comes back from memory.
  const auto model = [&path] {
    auto read = symreg::readModelCached(path, familytest::kPassphrase);
    return read.ok() ? (*read)->Model : nullptr;
  };
  WriteFormula(path, op::Mul(op::Var(0), op::Const(2)));
  OpenCounter opens(path);
  ASSERT_TRUE(opens.ok());
  const auto fresh_first = model();
  EXPECT_EQ(opens.Take(), 1);
  const auto fresh_second = model();
  EXPECT_EQ(opens.Take(), 1);
  ASSERT_TRUE(fresh_first && fresh_second);
  EXPECT_NE(fresh_first, fresh_second);
  settle();
  const auto kept_first = model();
  EXPECT_EQ(opens.Take(), 1);
  const auto kept_second = model();
  ASSERT_TRUE(kept_first);
  EXPECT_EQ(kept_first, kept_second);
  EXPECT_EQ(predict().prediction, 8);
  EXPECT_EQ(opens.Take(), 0);

  // Replaced by renaming a new file over it, as training does.
  WriteFormula(path, op::Mul(op::Var(0), op::Const(3)));
  EXPECT_EQ(predict().prediction, 12);
  settle();
  EXPECT_EQ(predict().prediction, 12);

  // Damaged in place, at the same size: the modification time gives it away.
  std::string sealed = testsupport::ReadText(path);
  sealed[sealed.size() / 2] = static_cast<char>(sealed[sealed.size() / 2] ^ 0x20);
  testsupport::WriteText(path, sealed);
  EXPECT_FALSE(predict().error.ok());

  // A sound file again, then another passphrase: nothing opens.
  WriteFormula(path, op::Mul(op::Var(0), op::Const(5)));
  settle();
  EXPECT_EQ(predict().prediction, 20);
  EXPECT_FALSE(predict("another passphrase").error.ok());
  EXPECT_EQ(predict().prediction, 20);
}

}  // namespace
