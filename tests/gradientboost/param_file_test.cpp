/*
 * Checks the parameter file that carries a boosting configuration from one training to the next: a
 * line with the accuracy, then the configuration text. Files are written through storeparamsGB or
 * planted by hand, and then read with readparamsGB. A missing or unusable file gives an error
 * along with a marker accuracy, whereas odd values inside a readable object are converted or
 * replaced without an error.
 */
#include <fmt/printf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "data/accuracy.h"
#include "families/gradientboost/param_file.h"
#include "support/family_fixture.h"

namespace {

using GBTest = familytest::FamilyTest;

TEST_F(GBTest, ParameterFileRoundTripsTheConfigurationText) {
  const gradientboost::StoredParamsGB none = gradientboost::readparamsGB("sales_jsongb", Folder());
  EXPECT_FALSE(none.error.ok());
  EXPECT_EQ(none.mape, -1);
  EXPECT_EQ(none.config, gradientboost::fitCmd{});

  // The process mask can be read only by setting it, so it is set and put back at once. A mask of
  // 022 makes the expected permissions 0644.
  const mode_t mask = umask(022);
  umask(mask);
  // The accuracy is stored with three decimals: 0.91249 becomes 0.912, and that is what the read
  // below returns.
  ASSERT_TRUE(gradientboost::storeparamsGB(familytest::kBoostingSmallConfig, "sales_jsongb", 0.91249, Folder()).ok());
  const std::string path = dir_.File("sales_jsongb_.param");
  EXPECT_EQ(testsupport::ReadText(path), std::string("mape,0.912\n") + familytest::kBoostingSmallConfig);
  EXPECT_EQ(std::filesystem::status(path).permissions(),
            static_cast<std::filesystem::perms>(0666 & ~mask));

  const gradientboost::StoredParamsGB read = gradientboost::readparamsGB("sales_jsongb", Folder());
  ASSERT_TRUE(read.error.ok()) << read.error.message();
  EXPECT_EQ(read.mape, 0.912);
  EXPECT_EQ(read.config.popSize, 20u);
  EXPECT_EQ(read.config.nGenerations, 3u);
  EXPECT_EQ(read.config.nRounds, 2u);
  EXPECT_EQ(read.config.seed, 3);
  EXPECT_EQ(read.config.pConst, 0.05);
  // Writing the configuration again must give the stored bytes, or a replayed configuration would
  // differ from its file.
  EXPECT_EQ(gradientboost::constructFitstruct(read.config).text, familytest::kBoostingSmallConfig);
}

TEST_F(GBTest, UnusableParameterFilesReadAsTheNoAccuracyMarker) {
  struct Case {
    const char* what;
    std::string content;
  };
  const std::string config = familytest::kBoostingSmallConfig;
  const Case cases[] = {
      {"configuration ending with a line end", "mape,0.912\n" + config + "\n"},
      {"no configuration line", "mape,0.912"},
      {"configuration not JSON", "mape,0.912\nflavor boosting"},
      {"configuration not an object", "mape,0.912\n[1,2]"},
      {"first line without a second field", "mape\n" + config},
  };
  for (const Case& c : cases) {
    testsupport::WriteText(dir_.File("bad_jsongb_.param"), c.content);
    const gradientboost::StoredParamsGB read = gradientboost::readparamsGB("bad_jsongb", Folder());
    EXPECT_EQ(read.mape, algoutils::kNoAccuracy) << c.what;
    EXPECT_FALSE(read.error.ok()) << c.what;
  }
}

TEST_F(GBTest, LenientValuesInTheStoredConfiguration) {
  // Blanks around the first line, an accuracy that does not read, whole
  // numbers written as fractions, values written as texts, missing members.
  testsupport::WriteText(dir_.File("odd_jsongb_.param"),
                         " mape,abc \n{\"popSize\":20.5,\"nRounds\":\"12\",\"pConst\":\"0.25\",\"seed\":-4}");
  const gradientboost::StoredParamsGB read = gradientboost::readparamsGB("odd_jsongb", Folder());
  ASSERT_TRUE(read.error.ok());
  // An accuracy that is no number reads as 0 and not as an error.
  EXPECT_EQ(read.mape, 0);
  // The fraction 20.5 gives 0, not 20, although the text "12" is accepted as a whole number.
  EXPECT_EQ(read.config.popSize, 0u);
  EXPECT_EQ(read.config.nRounds, 12u);
  EXPECT_EQ(read.config.pConst, 0.25);
  EXPECT_EQ(read.config.seed, -4);
  // Missing members differ: the learning rate falls to 0, while the functions and the early
  // stopping rounds keep their fixed values.
  EXPECT_EQ(read.config.learningRate, 0);
  EXPECT_EQ(read.config.funcs, "min,max,add,sub,mul,div");
  EXPECT_EQ(read.config.nEarlyStoppingRounds, 4u);
}

}  // namespace
