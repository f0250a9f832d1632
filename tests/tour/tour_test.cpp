// The tour script (examples/tour.sh) against the real binary in a fresh working
// folder: every step must succeed and leave the files the README promises.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/json.h"
#include "support/tarn_server.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The source folder is a string literal set at build time, so the script is found whatever folder
// the test runs from.
const std::string kTour = std::string(TARN_SOURCE_DIR) + "/examples/tour.sh";

struct ScriptRun {
  int exit_status = -1;  // -1: did not end normally
  std::string output;    // standard output and error together
};

// Runs the tour with the given arguments and environment assignments.
ScriptRun RunTour(const std::string& env, const std::string& args, const fs::path& scratch) {
  const std::string log = (scratch / "tour.log").string();
  // env goes in front of bash unquoted, so the shell reads it as assignments for this one command,
  // and args must arrive already quoted. The redirection order sends standard error into the log
  // as well.
  const std::string command = env + " bash '" + kTour + "' " + args + " > '" + log + "' 2>&1";
  const int status = std::system(command.c_str());
  ScriptRun run;
  // std::system returns a wait status, not the exit code: a script ending with exit 1 gives 256 on
  // Linux, which WEXITSTATUS turns back into 1. If no shell could be started or a signal ended it,
  // exit_status stays -1.
  if (status != -1 && WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  run.output = testsupport::ReadText(log);
  return run;
}

// Keeps the end of a long text, where a failing script's last messages stand: 7000 bytes become
// "..." and the last 6000.
std::string Tail(const std::string& text, size_t bytes = 6000) {
  return text.size() <= bytes ? text : "..." + text.substr(text.size() - bytes);
}

TEST(Tour, RunsEveryStepAgainstTheServiceAndLeavesTheDocumentedFiles) {
  testsupport::TempDir workdir;
  // The log goes to a folder of its own, so workdir holds only what the service and the script put
  // there.
  testsupport::TempDir scratch;
  // Declared after workdir, so it is destroyed before the folder it was started in.
  auto tarn = testsupport::TarnServer::Start(
      workdir.path(), testsupport::TarnOptions().Env("MODELPASSPHRASE=tour-test-passphrase\nMORAYDEBUG=0\n"));
  ASSERT_TRUE(tarn.ok()) << tarn.message();
  const std::string base = "http://" + (*tarn)->host() + ":" + std::to_string((*tarn)->port());

  // One configuration per family keeps the sanitizer build's trainings short.
  ScriptRun run = RunTour("MODELRUNS=1", "'" + base + "' '" + workdir.path().string() + "'", scratch.path());
  ASSERT_EQ(run.exit_status, 0) << Tail(run.output) << "\n--- service output ---\n" << Tail((*tarn)->Stdout());
  EXPECT_NE(run.output.find("Tour complete"), std::string::npos) << Tail(run.output);

  const fs::path models = workdir.path() / "models";
  for (const char* name : {"sales_json_.info", "sales_json_.ymean", "sales_json_.ystd", "sales_json_predictions.csv",
                           "pump_failures_json_.info", "pump_failures_json_predictions.csv"}) {
    EXPECT_TRUE(fs::is_regular_file(models / name)) << name;
  }
  EXPECT_TRUE(fs::is_regular_file(workdir.path() / "examples" / "sales.csv"));
  EXPECT_TRUE(fs::is_regular_file(workdir.path() / "tarn.db"));

  // The winning model and its record were copied byte for byte into ./deploy.
  const auto record = core::json::Json::parse(testsupport::ReadText((models / "sales_json_.info").string()),
                                              nullptr, /*allow_exceptions=*/false);
  // Text that does not parse yields a discarded value instead of an exception, and is_object()
  // then fails the test. contains() must come before the lookup, because operator[] on a const
  // object requires the key to exist.
  ASSERT_TRUE(record.is_object() && record.contains("Algo") && record["Algo"].is_string());
  const std::string algo = record["Algo"].get<std::string>();
  ASSERT_TRUE(fs::is_regular_file(models / algo)) << algo;
  const fs::path deployed = workdir.path() / "deploy" / algo;
  ASSERT_TRUE(fs::is_regular_file(deployed)) << algo;
  EXPECT_EQ(testsupport::ReadText(deployed.string()), testsupport::ReadText((models / algo).string()));
  EXPECT_EQ(testsupport::ReadText((workdir.path() / "deploy" / "sales_json_.info").string()),
            testsupport::ReadText((models / "sales_json_.info").string()));
}

TEST(Tour, FailsLoudlyWhenNoServiceAnswers) {
  testsupport::TempDir workdir;
  testsupport::TempDir scratch;
  const std::string base = "http://127.0.0.1:" + std::to_string(testsupport::FreeLoopbackPort());

  ScriptRun run = RunTour("", "'" + base + "' '" + workdir.path().string() + "'", scratch.path());
  // Exactly 1 is expected: the shell's 127 for a command not found, or -1 for a signal, would not
  // show that the script itself noticed the missing service.
  EXPECT_EQ(run.exit_status, 1) << run.output;
  EXPECT_NE(run.output.find("TOUR FAILED"), std::string::npos) << run.output;
  // The successful tour leaves examples/sales.csv here, so a missing folder shows that the script
  // stopped before creating it.
  EXPECT_FALSE(fs::exists(workdir.path() / "examples"));
}

}  // namespace
