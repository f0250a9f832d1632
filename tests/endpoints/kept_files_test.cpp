// Prediction through the running service serves a model, its record and its
// target statistics from memory only while each file is the file read before:
// a file replaced, rewritten or removed is never answered from memory.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "modelfiles/file_cache.h"
#include "modelfiles/sealed.h"
#include "support/open_counter.h"
#include "support/tarn_server.h"
#include "support/temp_dir.h"

namespace {

using testsupport::TarnServer;
namespace fs = std::filesystem;

constexpr char kPassphrase[] = "kept-files-passphrase";
constexpr char kEnv[] = "MODELPASSPHRASE=kept-files-passphrase\nMORAYDEBUG=0\n";

class KeptFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir_.File("models"));
    auto started = TarnServer::Start(dir_.path(), testsupport::TarnOptions().Env(kEnv));
    ASSERT_TRUE(started.ok()) << started.message();
    tarn_ = std::move(*started);
  }

  std::string Path(const std::string& name) const { return dir_.File("models/" + name); }

  // A least-squares model: coefficients "c0,c1,c2" give c0 + a*c1 + b*c2.
  void WriteModel(const std::string& path, const std::string& coefficients) {
    ASSERT_TRUE(modelfiles::EncryptFile(path, coefficients, kPassphrase).ok());
  }
  void WriteKey(const std::string& key, const std::string& coefficients) {
    testsupport::WriteText(Path(key + "_.info"), R"({"Algo":")" + key + R"(lrg","DependentVariable":"y",)"
                                                     R"("Filename":"x.csv","Fieldnames":"Date,a,b"})");
    testsupport::WriteText(Path(key + "_.ymean"), "40");
    testsupport::WriteText(Path(key + "_.ystd"), "100");
    WriteModel(Path(key + "lrg"), coefficients);
  }

  // The answer to a=10, b=5.
  std::string Ask(const std::string& key) {
    return tarn_->Get("/vantapredict?algokey=" + key + "&inputdata=10,5&islogistic=0").body;
  }

  testsupport::TempDir dir_;
  std::unique_ptr<TarnServer> tarn_;
};

// Waits until every file of the folder has stood unchanged long enough for
// what is read from it to be kept.
void AwaitSettled(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    for (auto version = modelfiles::VersionOf(entry.path()); version &&
                                                              !modelfiles::Settled(*version, modelfiles::kSettledNs);
         version = modelfiles::VersionOf(entry.path())) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
}

// "prediction/YMean/YStd" of an answer, or the answer itself when it is no
// prediction document.
std::string Summary(const std::string& answer) {
  const nlohmann::json doc = nlohmann::json::parse(answer, nullptr, false);
  if (!doc.is_object() || !doc.contains("Vantaprediction")) return "not a prediction: " + answer;
  std::ostringstream text;
  text << doc["Vantaprediction"].get<double>() << "/" << doc["YMean"].get<double>() << "/"
       << doc["YStd"].get<double>();
  return text.str();
}

TEST_F(KeptFiles, ChangedFilesAreNeverServedFromMemory) {
  struct Case {
    const char* key;
    std::function<void()> change;
    std::string after;  // Summary of the answer after the change
  };
  const auto rename_over = [this](const std::string& name, const std::function<void(const std::string&)>& write) {
    write(Path(name + ".next"));
    fs::rename(Path(name + ".next"), Path(name));
  };
  // Same-size content written into the file itself (same inode).
  const auto rewrite_in_place = [this](const std::string& name, const std::string& bytes) {
    ASSERT_EQ(fs::file_size(Path(name)), bytes.size());
    testsupport::WriteText(Path(name), bytes);
  };
  const auto sealed = [this](const std::string& coefficients) {
    WriteModel(Path("scratch"), coefficients);
    std::string bytes = testsupport::ReadText(Path("scratch"));
    fs::remove(Path("scratch"));
    return bytes;
  };
  const Case cases[] = {
      {"same_json", [] {}, "36/40/100"},
      {"renamed_json",
       [&] { rename_over("renamed_jsonlrg", [&](const std::string& p) { WriteModel(p, "2,2,3"); }); },
       "37/40/100"},
      {"inplace_json", [&] { rewrite_in_place("inplace_jsonlrg", sealed("3,2,3")); }, "38/40/100"},
      {"mean_json",
       [&] { rename_over("mean_json_.ymean", [](const std::string& p) { testsupport::WriteText(p, "41"); }); },
       "36/41/100"},
      {"std_json", [&] { rewrite_in_place("std_json_.ystd", "200"); }, "36/40/200"},
      {"record_json",
       [&] {
         WriteModel(Path("other_jsonlrg"), "0,1,1");
         testsupport::WriteText(Path("record_json_.info"), R"({"Algo":"other_jsonlrg","Fieldnames":"Date,a,b"})");
       },
       "15/40/100"},
      // The record names another model in as many bytes, written into the
      // same file, or is replaced by one that names none.
      {"recordin_json",
       [&] {
         WriteModel(Path("recordio_jsonlrg"), "0,1,1");
         std::string record = testsupport::ReadText(Path("recordin_json_.info"));
         record.replace(record.find("recordin_jsonlrg"), 16, "recordio_jsonlrg");
         rewrite_in_place("recordin_json_.info", record);
       },
       "15/40/100"},
      {"recordbad_json",
       [&] {
         rename_over("recordbad_json_.info",
                     [](const std::string& p) { testsupport::WriteText(p, "{\"Alg"); });
       },
       "not a prediction: "},
      {"nomodel_json", [&] { fs::remove(Path("nomodel_jsonlrg")); }, ""},
      {"norecord_json", [&] { fs::remove(Path("norecord_json_.info")); }, "not a prediction: "},
      {"nomean_json", [&] { fs::remove(Path("nomean_json_.ymean")); }, "not a prediction: "},
  };
  for (const Case& c : cases) WriteKey(c.key, "1,2,3");
  AwaitSettled(dir_.File("models"));
  for (const Case& c : cases) ASSERT_EQ(Summary(Ask(c.key)), "36/40/100") << c.key;

  // Kept: asking again opens none of the key's files.
  std::vector<std::unique_ptr<testsupport::OpenCounter>> counters;
  for (const char* name : {"same_jsonlrg", "same_json_.info", "same_json_.ymean", "same_json_.ystd"}) {
    counters.push_back(std::make_unique<testsupport::OpenCounter>(Path(name)));
    ASSERT_TRUE(counters.back()->ok()) << name;
  }
  EXPECT_EQ(Summary(Ask("same_json")), "36/40/100");
  for (auto& counter : counters) EXPECT_EQ(counter->Take(), 0);

  for (const Case& c : cases) c.change();
  // The changed files have settled too: only their versions tell them apart.
  AwaitSettled(dir_.File("models"));
  for (const Case& c : cases) {
    const std::string answer = Ask(c.key);
    if (std::string(c.key) == "nomodel_json") {
      // The family's error text.
      EXPECT_EQ(Summary(answer).rfind("not a prediction: ", 0), 0u) << answer;
      EXPECT_FALSE(answer.empty());
    } else {
      EXPECT_EQ(Summary(answer), c.after) << c.key;
    }
  }
}

// Changes that leave the models folder's own entries alone, each made while
// nothing else changes: a model written through a link outside the folder,
// and the whole folder renamed away and another put in its place.
TEST_F(KeptFiles, ChangesOutsideTheModelsFolderAreSeen) {
  struct Case {
    const char* key;
    std::function<void()> change;
    std::string after;
  };
  const Case cases[] = {
      {"hardlink_json",
       [&] {
         fs::create_hard_link(Path("hardlink_jsonlrg"), dir_.File("hardlink_elsewhere"));
         ASSERT_TRUE(modelfiles::EncryptFile(dir_.File("scratch"), "4,2,3", kPassphrase).ok());
         const std::string bytes = testsupport::ReadText(dir_.File("scratch"));
         ASSERT_EQ(bytes.size(), fs::file_size(dir_.File("hardlink_elsewhere")));
         testsupport::WriteText(dir_.File("hardlink_elsewhere"), bytes);
       },
       "39/40/100"},
      {"swap_json",
       [&] {
         fs::rename(dir_.File("models"), dir_.File("models.old"));
         fs::create_directory(dir_.File("models"));
         WriteKey("swap_json", "2,2,3");
       },
       "37/40/100"},
  };
  for (const Case& c : cases) {
    WriteKey(c.key, "1,2,3");
    AwaitSettled(dir_.File("models"));
    ASSERT_EQ(Summary(Ask(c.key)), "36/40/100") << c.key;
    ASSERT_EQ(Summary(Ask(c.key)), "36/40/100") << c.key;
    c.change();
    AwaitSettled(dir_.File("models"));
    AwaitSettled(dir_.path());
    EXPECT_EQ(Summary(Ask(c.key)), c.after) << c.key;
  }
}

// The same changes seen by requests that come one after another over one
// kept-open connection, whose thread waits for each request and for the
// change notices in one poll.
TEST_F(KeptFiles, ChangesAreSeenOnAKeptOpenConnection) {
  httplib::Client client("127.0.0.1", tarn_->port());
  client.set_keep_alive(true);
  client.set_read_timeout(30, 0);
  const auto ask = [&client](const std::string& key) {
    auto res = client.Get("/vantapredict?algokey=" + key + "&inputdata=10,5&islogistic=0");
    return res ? Summary(res->body) : std::string("no answer");
  };
  const auto record = [this](const std::string& file, const std::string& model) {
    testsupport::WriteText(Path(file), R"({"Algo":")" + model + R"(","DependentVariable":"y",)"
                                           R"("Filename":"x.csv","Fieldnames":"Date,a,b"})");
  };
  WriteKey("open_json", "1,2,3");
  WriteModel(Path("other_jsonlrg"), "0,1,1");
  AwaitSettled(dir_.File("models"));
  ASSERT_EQ(ask("open_json"), "36/40/100");
  ASSERT_EQ(ask("open_json"), "36/40/100");
  struct Change {
    std::function<void()> make;
    std::string after;
  };
  const Change changes[] = {
      {[&] { WriteModel(Path("open_jsonlrg"), "2,2,3"); }, "37/40/100"},
      {[&] { testsupport::WriteText(Path("open_json_.ymean"), "41"); }, "37/41/100"},
      {[&] { testsupport::WriteText(Path("open_json_.ystd"), "50"); }, "37/41/50"},
      // The record names another model; then a pending record names the first again.
      {[&] { record("open_json_.info", "other_jsonlrg"); }, "15/41/50"},
      {[&] { record("open_json_.infow", "open_jsonlrg"); }, "37/41/50"},
      {[&] { fs::remove(Path("open_json_.ystd")); }, "not a prediction: "},
  };
  for (const Change& change : changes) {
    change.make();
    AwaitSettled(dir_.File("models"));
    // Asked twice: the second answer comes after the first was kept.
    EXPECT_EQ(ask("open_json"), change.after);
    EXPECT_EQ(ask("open_json"), change.after);
  }
}

}  // namespace
