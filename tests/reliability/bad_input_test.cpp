// Bad input through the running service: every endpoint gets malformed
// escapes, non-integer integers, empty and missing required parameters, keys
// that try to leave the models folder, 1 MB values (in form bodies, which are
// read up to the body limit) and a body over that limit, non-UTF-8 bytes, a ragged
// CSV and damaged model files. Each is refused with status 400 or answered with
// the endpoint's own error answer, no file outside the models folder changes,
// and the service keeps answering. The endpoints are the service's own route
// list, so a new endpoint without rows here fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "reliability/reliability_support.h"
#include "server/routes.h"
#include "support/tarn_server.h"
#include "support/temp_dir.h"

namespace {

using testsupport::Reply;
using testsupport::TarnServer;

// Sent with status 200. The text has no quotes around its words, so it is not valid JSON and is
// compared as plain text.
constexpr char kKeyNotFound[] = "{Error:Key not found}";
// Expected when any of the five named parameters is absent or empty; the rows try consumerid,
// companyname and an entirely empty request.
constexpr char kMorayRequired[] =
    R"({"ERROR":"TARN must specify produceto,morayconfigfile,companyname,consumerid,producerid."})";
constexpr char kAnomalyTrainRequired[] =
    R"({"ERROR":"TARN must specify produceto,morayconfigfile,companyname."})";
// A settings file that cannot be read ends the stream requests before any
// broker is looked for.
constexpr char kMissingSettings[] =
    R"({"ERROR":"TARN cannot read the settings file: open nosuch.env: no such file or directory"})";
// The path comes back as it was sent, not shortened to ../moray.env. The system resolves it part
// by part, so the absent nosuch folder already makes the open fail.
constexpr char kMissingSettingsThrough[] =
    R"({"ERROR":"TARN cannot read the settings file: open ../nosuch/../moray.env: no such file or directory"})";
constexpr char kAnomalyPredictRequired[] = R"({"ERROR":"TARN must specify morayconfigfile,companyname."})";
constexpr char kOptimizerRequired[] = R"({"ERROR":"Must enter algokey and inputdata"})";
// Every load failure of the training data (no such column, no such file, a
// ragged or non-numeric CSV) ends in the one "no data" error.
constexpr char kNoData[] = "\n{Error: No data - check if dependent variable exists.}";

// 1 << 20 is 1,048,576 letters, well under the body limit, so the endpoint itself has to cope with
// the value. Plain letters need no percent-encoding in a form body.
const std::string kMegabyte(1 << 20, 'a');
// Over the service's default body limit of 10 MB.
const std::string kOverTheBodyLimit(11 << 20, 'a');

// How an answer must look: a 400 refusal, an exact answer, an answer that
// holds a text, or one that does not.
struct Expect {
  // text matters only to kExactly, kContains and kLacks. Those three and kAnswered also demand
  // status 200; RunCases holds the check for each kind, so a new kind needs a branch there.
  enum Kind { kRefused, kTooLarge, kExactly, kContains, kLacks, kAnswered } kind;
  std::string text;
};
// The wording of a refusal is not compared; RunCases asks only for status 400 and some body.
Expect Refused() { return {Expect::kRefused, ""}; }
// Status 413: the body is over the limit and no endpoint ran.
Expect TooLarge() { return {Expect::kTooLarge, ""}; }
// Exactly("") is a real demand: status 200 with an empty body. Use Answered() where the body may
// hold anything.
Expect Exactly(std::string text) { return {Expect::kExactly, std::move(text)}; }
// The text may stand anywhere in the body, so the start of a long message is enough when its end
// varies with the input.
Expect Contains(std::string text) { return {Expect::kContains, std::move(text)}; }
// Any answer of the endpoint's own (status 200): the service neither refused
// the request nor failed on it.
Expect Answered() { return {Expect::kAnswered, ""}; }
// An answer that is not a prediction or an optimum.
Expect NoPrediction() { return {Expect::kLacks, "\"Vantaprediction\""}; }
// An empty body or an error text passes too, as long as the status is 200.
Expect NoOptimum() { return {Expect::kLacks, "\"Algokey\""}; }

// query and post_body can be set together: the body is then posted to the endpoint with the query
// still on the URL, which /predictrows relies on. what is more than a label for failures, since
// the /leaderboard branch picks cases by it.
struct Case {
  std::string what;
  std::string query;      // sent by GET after "?"
  std::string post_body;  // sent as a form body by POST when not empty
  Expect expect;
};

// The service, trained once on sales.csv, in root/work; root holds files a
// bad key might reach.
class BadInput : public ::testing::TestWithParam<std::string> {
 protected:
  // Runs once for all endpoints, which share one service and one trained key. The order counts:
  // the data files must exist before the training reads them, and the x_json record can be copied
  // only after the training has written the original. A failed ASSERT leaves this function early,
  // with tarn_ null or record_ not an object, and SetUp looks for just that.
  static void SetUpTestSuite() {
    root_ = std::make_unique<testsupport::TempDir>();
    const std::filesystem::path work = root_->path() / "work";
    std::filesystem::create_directories(work / "models");
    testsupport::WriteText((work / "sales.csv").string(), reliability::LinearCsv(24));
    // Four columns are named, but d2 has three fields and d3 has five. The other rows are well
    // formed, so the uneven rows are the only fault in the file.
    testsupport::WriteText((work / "ragged.csv").string(),
                           "Date,a,b,y\nd1,1,2,3\nd2,4,5\nd3,7,8,9,10\nd4,1,1,1\nd5,2,2,2\nd6,3,3,3\n");
    // Each row has its four fields; the word "five" in column b is the only thing wrong.
    testsupport::WriteText((work / "words.csv").string(), "Date,a,b,y\nd1,1,2,3\nd2,4,five,6\nd3,7,8,9\n");
    // A stream settings file whose broker refuses at once.
    testsupport::WriteText((work / "moray.env").string(), "KAFKA_CONNECT_BOOTSTRAP_SERVERS=127.0.0.1:1\n");
    // Files beside the working folder that keys with "../" would reach.
    testsupport::WriteText(root_->File("outside.csv"), reliability::LinearCsv(24));
    // These files are named after the key x_json in the way the trained key's own files are, so a
    // key such as ../x_json has something to find and cannot be turned down merely because nothing
    // is there.
    testsupport::WriteText(root_->File("x_json_.ymean"), "50.000");
    testsupport::WriteText(root_->File("x_json_.ystd"), "10.000");
    // No case names this file. It is there for Snapshot to notice if anything writes beside the
    // working folder.
    testsupport::WriteText(root_->File("notes.txt"), "kept as it is\n");

    auto started = TarnServer::Start(work, testsupport::TarnOptions().Env(reliability::kEnv));
    ASSERT_TRUE(started.ok()) << started.message();
    tarn_ = std::move(*started);
    // Training on sales.csv creates the key sales_json, the one valid key in the cases below.
    Reply trained = tarn_->Get("/training?csvfile=sales.csv&depvar=y&modelruns=1");
    ASSERT_EQ(trained.status, 200);
    // The record is kept for its "Algo" entry, which names the model file that later cases damage.
    record_ = reliability::RecordOf(trained.body);
    ASSERT_TRUE(record_.is_object()) << trained.body;
    // A record file beside the working folder, as a "../" key would find it.
    testsupport::WriteText(root_->File("x_json_.info"),
                           testsupport::ReadText((work / "models/sales_json_.info").string()));
  }

  // The service goes first because it runs inside the folder that root_ removes. Both are static,
  // so without the resets they would last until the program ends.
  static void TearDownTestSuite() {
    tarn_.reset();
    root_.reset();
  }

  // Without this check a failed start would have each test dereference a null tarn_. The null test
  // comes first, and the skip leaves the setup's own failure as the one to read.
  void SetUp() override {
    if (!tarn_ || !record_.is_object()) GTEST_SKIP() << "the service did not start or train";
  }

  // Everything under root but what the service owns in its working folder.
  static std::map<std::string, std::string> Snapshot() {
    // Maps each path to its content. The three exceptions are relative to root and cover what the
    // service may write while it runs: models, database and logs. The CSV and settings files in
    // the working folder stay under watch.
    return reliability::SnapshotFiles(root_->path(), {"work/models/", "work/tarn.db", "work/tarnlogs/"});
  }

  // The body alone decides the method: an empty post_body means GET, so a POST with an empty body
  // cannot be written as a case. The "?" is added only when there is a query.
  static Reply Send(const std::string& endpoint, const Case& c) {
    if (!c.post_body.empty()) return tarn_->Post(endpoint + (c.query.empty() ? "" : "?" + c.query), c.post_body);
    return tarn_->Get(endpoint + (c.query.empty() ? "" : "?" + c.query));
  }

  // Sends the cases in order and, after each one, asks /areyoubusy whether the service still
  // answers. Files are compared once, after the last case, so a changed file is reported by path
  // but not tied to one case.
  static void RunCases(const std::string& endpoint, const std::vector<Case>& cases) {
    const auto before = Snapshot();
    for (const Case& c : cases) {
      // Adds the endpoint and the case's name to any failure reported in this pass of the loop;
      // the checks below do not name them all themselves.
      SCOPED_TRACE(endpoint + ": " + c.what);
      Reply reply = Send(endpoint, c);
      // Cut to 400 characters because an answer may repeat a 1 MB value, which would bury the rest
      // of the test log.
      const std::string shown = reply.body.size() > 400 ? reply.body.substr(0, 400) + "..." : reply.body;
      switch (c.expect.kind) {
        case Expect::kRefused:
          EXPECT_EQ(reply.status, 400) << shown;
          EXPECT_FALSE(reply.body.empty());
          break;
        case Expect::kTooLarge:
          EXPECT_EQ(reply.status, 413) << reply.error << shown;
          break;
        case Expect::kExactly:
          EXPECT_EQ(reply.status, 200) << reply.error;
          EXPECT_EQ(reply.body, c.expect.text);
          break;
        case Expect::kContains:
          EXPECT_EQ(reply.status, 200) << reply.error;
          EXPECT_NE(reply.body.find(c.expect.text), std::string::npos) << shown;
          break;
        case Expect::kLacks:
          EXPECT_EQ(reply.status, 200) << reply.error;
          EXPECT_EQ(reply.body.find(c.expect.text), std::string::npos) << shown;
          break;
        case Expect::kAnswered:
          EXPECT_EQ(reply.status, 200) << reply.error;
          break;
      }
      // An ASSERT, since once the service is gone each later case would fail for the same reason.
      // It leaves RunCases at once, so the file comparison is skipped as well.
      Reply alive = tarn_->Get("/areyoubusy");
      ASSERT_EQ(alive.status, 200) << "the service stopped answering after " << c.what;
      // rfind with position 0 tries a match only at the very start, so this is a prefix test:
      // "tarn,..." gives 0, anything else gives npos.
      ASSERT_EQ(alive.body.rfind("tarn,", 0), 0u) << alive.body;
    }
    const auto after = Snapshot();
    // Catches a deleted file, which the loop over after cannot see. With a and b before and only a
    // after, the loop finds nothing wrong, but 2 differs from 1.
    EXPECT_EQ(before.size(), after.size());
    for (const auto& [path, content] : after) {
      auto was = before.find(path);
      EXPECT_TRUE(was != before.end()) << "new file outside the models folder: " << path;
      if (was != before.end()) {
        // Written as EXPECT_TRUE so that a failure prints the path and not both whole file
        // contents.
        EXPECT_TRUE(was->second == content) << "changed outside the models folder: " << path;
      }
    }
  }

  // Replaces a model file's bytes for the cases in between, then restores it.
  static void WithModelFile(const std::string& model, const std::string& bytes, const std::string& endpoint,
                            const std::vector<Case>& cases) {
    // model is a file name inside work/models. Snapshot leaves that folder out, so the damage done
    // here does not count as a change.
    const std::string path = (root_->path() / "work/models" / model).string();
    const std::string original = testsupport::ReadText(path);
    testsupport::WriteText(path, bytes);
    RunCases(endpoint, cases);
    // Reached even when an ASSERT inside RunCases fails, because that returns from RunCases only.
    // Later cases and endpoints use the same model file and need it whole again.
    testsupport::WriteText(path, original);
  }

  // Static because gtest makes a new fixture object for each test, while the service, its folder
  // and the record have to outlast them all.
  static std::unique_ptr<testsupport::TempDir> root_;
  static std::unique_ptr<TarnServer> tarn_;
  static nlohmann::json record_;
};

std::unique_ptr<testsupport::TempDir> BadInput::root_;
std::unique_ptr<TarnServer> BadInput::tarn_;
nlohmann::json BadInput::record_;

// Cases every endpoint that reads an algorithm key shares; answer is its reply
// to a key that names no model.
std::vector<Case> KeyCases(const std::string& extra, const Expect& answer) {
  // extra must be empty or begin with "&", as it is joined straight after the key; the missing-key
  // case drops that "&", so "&mode=1" becomes the query "mode=1". The two malformed escapes expect
  // a refusal whatever answer is. %5C decodes to a backslash, while %ff%fe%80 decodes well but is
  // not UTF-8. Keep the order and the names: /tarnoptimize changes entries 2 and 3 by index, and
  // /leaderboard finds two entries by name.
  return {
      {"malformed escape", "algokey=%zz" + extra, "", Refused()},
      {"malformed escape at the end", "algokey=sales_json%4" + extra, "", Refused()},
      {"missing key", extra.empty() ? "" : extra.substr(1), "", answer},
      {"empty key", "algokey=" + extra, "", answer},
      {"key with ../", "algokey=../x_json" + extra, "", answer},
      {"key with /", "algokey=models/sales_json" + extra, "", answer},
      {"key with backslash", "algokey=..%5Cx_json" + extra, "", answer},
      {"key of dots", "algokey=.." + extra, "", answer},
      {"non-UTF-8 key", "algokey=%ff%fe%80" + extra, "", answer},
      {"1 MB key", "", "algokey=" + kMegabyte + extra, answer},
  };
}

// Runs once per route. Each branch builds the rows for its endpoint and hands them to RunCases;
// endpoints that read a model file then repeat a good request through WithModelFile with that file
// damaged.
TEST_P(BadInput, IsRefusedOrAnsweredWithAnErrorAndTheServiceLives) {
  const std::string endpoint = GetParam();
  // Empty when the record has no "Algo" entry. The branches that damage a model assert that it is
  // not empty first, since "work/models/" plus an empty name would be the folder itself.
  const std::string algo = record_.value("Algo", "");
  if (endpoint == "/areyoubusy") {
    // It reads no parameters: whatever comes, it answers its line.
    RunCases(endpoint, {{"malformed escape", "x=%zz", "", Contains("tarn,")},
                        {"non-UTF-8", "x=%ff%fe", "", Contains("tarn,")},
                        {"1 MB body", "", "x=" + kMegabyte, Contains("tarn,")},
                        {"body over the limit", "", "x=" + kOverTheBodyLimit, TooLarge()}});
  } else if (endpoint == "/training") {
    // Bad integers are refused with 400: 1.5 is not cut to 1, and the twenty nines exceed even an
    // unsigned 64-bit integer. Bad names and data get status 200 with an error text. The NUL and
    // deploy rows use ragged.csv on purpose: reading that file would end in kNoData, so their own
    // messages show that these checks come before the data is read. As a C string the NUL path
    // would stop at ragged.csv.
    RunCases(endpoint, {
                           {"malformed escape", "csvfile=%zz&depvar=y", "", Refused()},
                           {"non-integer modelruns", "csvfile=sales.csv&depvar=y&modelruns=1.5", "", Refused()},
                           {"non-integer classify", "csvfile=sales.csv&depvar=y&classify=yes", "", Refused()},
                           {"integer overflow", "csvfile=sales.csv&depvar=y&modelruns=99999999999999999999", "",
                            Refused()},
                           {"missing depvar", "csvfile=sales.csv", "", Contains(kNoData)},
                           {"empty depvar", "csvfile=sales.csv&depvar=", "", Contains(kNoData)},
                           {"non-UTF-8 depvar", "csvfile=sales.csv&depvar=%ff%fe", "", Contains(kNoData)},
                           {"missing csvfile", "depvar=y&modelruns=1", "", Contains(kNoData)},
                           {"empty csvfile", "csvfile=&depvar=y&modelruns=1", "", Contains(kNoData)},
                           {"csvfile with ../", "csvfile=../nosuch.csv&depvar=y&modelruns=1", "",
                            Contains(kNoData)},
                           {"csvfile with backslash", "csvfile=..%5Coutside.csv&depvar=y&modelruns=1", "",
                            Contains("{Error: the base name ..\\outside of csvfile holds a backslash")},
                           {"csvfile with a NUL byte", "csvfile=ragged.csv%00.csv&depvar=y&modelruns=1", "",
                            Contains("{Error: csvfile holds a NUL byte")},
                           {"deploy that names no mode", "csvfile=ragged.csv&depvar=y&modelruns=1&deploy=-1", "",
                            Contains("{Error: deploy must be 0 (keep)")},
                           {"1 MB csvfile", "", "depvar=y&modelruns=1&csvfile=" + kMegabyte,
                            Contains(kNoData)},
                           {"ragged rows", "csvfile=ragged.csv&depvar=y&modelruns=1", "", Contains(kNoData)},
                           {"text in a number column", "csvfile=words.csv&depvar=y&modelruns=1", "",
                            Contains(kNoData)},
                       });
  } else if (endpoint == "/algoinfo") {
    // With no extra the missing-key case has an empty query, so Send asks for the bare endpoint.
    std::vector<Case> cases = KeyCases("", Exactly(kKeyNotFound));
    cases.push_back({"non-integer usedeploy", "algokey=sales_json&usedeploy=x", "", Refused()});
    cases.push_back({"deploy folder with ../", "algokey=../x_json&usedeploy=1", "", Exactly(kKeyNotFound)});
    RunCases(endpoint, cases);
  } else if (endpoint == "/leaderboard") {
    // The service's key was trained with families=spec: no leaderboard.
    std::vector<Case> cases = KeyCases("", Exactly(R"({"Error":"algokey names no model"})"));
    // These two keys get a different error, one that goes on with text after "for ", so only its
    // start is compared. The names must match those in KeyCases letter for letter; otherwise the
    // case keeps the "names no model" answer and fails.
    for (Case& c : cases) {
      if (c.what == "non-UTF-8 key" || c.what == "1 MB key") {
        c.expect = Contains(R"({"Error":"no training record for )");
      }
    }
    cases.push_back({"a key trained with families=spec", "algokey=sales_json", "",
                     Exactly(R"({"Error":"no leaderboard for sales_json: its last training ran families=spec"})")});
    RunCases(endpoint, cases);
  } else if (endpoint == "/getalgokeys") {
    // The key is not used: the list answers whatever it holds.
    RunCases(endpoint, {{"malformed escape", "algokey=%zz", "", Refused()},
                        {"missing key", "", "", Contains("\"sales_json\"")},
                        {"key with ../", "algokey=../x", "", Contains("\"sales_json\"")},
                        {"non-UTF-8 key", "algokey=%ff%fe", "", Contains("\"sales_json\"")},
                        {"1 MB key", "", "algokey=" + kMegabyte, Contains("\"sales_json\"")}});
  } else if (endpoint == "/vantapredict") {
    // A key that names no model gets status 200 and an empty body here, not an error text.
    std::vector<Case> cases = KeyCases("&inputdata=10,5&islogistic=0", Exactly(""));
    cases.push_back({"non-integer usedeploy", "algokey=sales_json&inputdata=10,5&usedeploy=no", "", Refused()});
    // 1e3 equals 1000 but is not written as an integer, so it is refused.
    cases.push_back({"non-integer topicid", "algokey=sales_json&inputdata=10,5&topicid=1e3", "", Refused()});
    cases.push_back({"malformed escape in input", "algokey=sales_json&inputdata=10%2z5&islogistic=0", "",
                     Refused()});
    RunCases(endpoint, cases);
    ASSERT_FALSE(algo.empty());
    // Inputs that are not the model's row. The linear families read an
    // unreadable value as 0 and use only the values given, and the plausibility
    // check then answers the target mean: the answer is the endpoint's own,
    // whichever family won.
    const std::string key = "algokey=sales_json&islogistic=0&inputdata=";
    // key is a complete form prefix, so the same string serves as a query and, in the last row, as
    // a POST body.
    RunCases(endpoint, {{"missing inputs", "algokey=sales_json&islogistic=0", "", Answered()},
                        {"too few inputs", key + "10", "", Answered()},
                        {"non-numeric inputs", key + "ten,five", "", Answered()},
                        {"non-UTF-8 inputs", key + "%ff,%fe", "", Answered()},
                        {"1 MB inputs", "", key + kMegabyte, Answered()}});
    // Read while the file is whole. Both kinds of damage start from this copy, and WithModelFile
    // puts the file back between them.
    const std::string sealed = testsupport::ReadText(root_->File("work/models/" + algo));
    // The key and the inputs 10,5 are good, so the damaged file is the only reason for a
    // prediction to be absent.
    const std::vector<Case> damaged = {{"damaged model file", key + "10,5", "", NoPrediction()}};
    // Integer division keeps the first half: of 1001 bytes, 500 remain.
    WithModelFile(algo, sealed.substr(0, sealed.size() / 2), endpoint, damaged);
    std::string tampered = sealed;
    // XOR with a nonzero value is sure to change the byte, for example 0x41 to 0x1b, while the
    // length stays the same. A check of the file's size alone would not notice it.
    tampered[tampered.size() / 2] ^= 0x5a;
    WithModelFile(algo, tampered, endpoint, damaged);
    // The file still exists but holds nothing, which is a different case from a missing model.
    WithModelFile(algo, "", endpoint, damaged);
  } else if (endpoint == "/tarnoptimize") {
    std::vector<Case> cases = KeyCases("&constraints=Best", Exactly(""));
    // Entries 2 and 3 of KeyCases. This endpoint checks for its required parameters before it
    // looks up the key, so an absent or empty key gets that error and not the empty body.
    cases[2].expect = cases[3].expect = Exactly(kOptimizerRequired);  // missing and empty key
    cases.push_back({"missing constraints", "algokey=sales_json", "", Exactly(kOptimizerRequired)});
    cases.push_back({"empty constraints", "algokey=sales_json&constraints=", "", Exactly(kOptimizerRequired)});
    cases.push_back({"non-integer ismin", "algokey=sales_json&constraints=Best&ismin=min", "", Refused()});
    cases.push_back({"non-integer epsilon", "algokey=sales_json&constraints=Best&epsilon=0.5", "", Refused()});
    // The leading 1 does not save the value: trailing text makes it a non-integer.
    cases.push_back({"non-integer timeout", "algokey=sales_json&constraints=Best&timeout=1h", "", Refused()});
    cases.push_back({"unknown constraint type", "algokey=sales_json&constraints=Best&a1constype=7", "",
                     Contains("\"ERROR\"")});
    RunCases(endpoint, cases);
    ASSERT_FALSE(algo.empty());
    // The same damage as for /vantapredict, but here the answer must hold no "Algokey", the mark
    // of an optimum.
    const std::string sealed = testsupport::ReadText(root_->File("work/models/" + algo));
    const std::vector<Case> damaged = {
        {"damaged model file", "algokey=sales_json&constraints=Best", "", NoOptimum()}};
    WithModelFile(algo, sealed.substr(0, sealed.size() / 2), endpoint, damaged);
    std::string tampered = sealed;
    tampered[tampered.size() / 2] ^= 0x5a;
    WithModelFile(algo, tampered, endpoint, damaged);
  } else if (endpoint == "/movetodeploy") {
    // An unknown key shares its answer with /algoinfo. RunCases also confirms that trying to move
    // such a key leaves no file outside the models folder.
    std::vector<Case> cases = KeyCases("&mode=1", Exactly(kKeyNotFound));
    cases.push_back({"non-integer mode", "algokey=sales_json&mode=local", "", Refused()});
    RunCases(endpoint, cases);
  } else if (endpoint == "/moraytraining") {
    // Holds four of the five required parameters and leaves out consumerid, so a row that does not
    // add one must end in kMorayRequired.
    const std::string all =
        "produceto=out&morayconfigfile=moray.env&companyname=acme&producerid=p&consumefrom=in";
    // Rows that append a second producerid or companyname do not depend on which value wins, as
    // the missing consumerid decides them. The last row names a broker in the request and still
    // expects the settings error: a broker given there does not replace the settings file.
    RunCases(endpoint, {
                           {"malformed escape", all + "&consumerid=%zz", "", Refused()},
                           {"non-integer brokerport", all + "&consumerid=c&brokerport=port", "", Refused()},
                           {"non-integer partition", all + "&consumerid=c&partition=0x1", "", Refused()},
                           {"missing consumerid", all, "", Exactly(kMorayRequired)},
                           {"empty companyname", "produceto=out&morayconfigfile=moray.env&companyname=&producerid=p&consumerid=c", "",
                            Exactly(kMorayRequired)},
                           {"nothing at all", "", "", Exactly(kMorayRequired)},
                           {"consumerid with ../", all + "&consumerid=../c", "", Contains("\"ERROR\"")},
                           {"consumerid with /", all + "&consumerid=a/c", "", Contains("\"ERROR\"")},
                           {"consumerid with backslash", all + "&consumerid=a%5Cc", "", Contains("\"ERROR\"")},
                           {"consumerid of dots", all + "&consumerid=..", "", Contains("\"ERROR\"")},
                           {"non-UTF-8 without consumerid", all + "&producerid=%ff%fe", "",
                            Exactly(kMorayRequired)},
                           {"1 MB companyname without consumerid", "", all + "&companyname=" + kMegabyte,
                            Exactly(kMorayRequired)},
                           {"missing settings file",
                            "produceto=out&morayconfigfile=nosuch.env&companyname=acme&producerid=p&consumefrom=in"
                            "&consumerid=c",
                            "", Exactly(kMissingSettings)},
                           {"missing settings file with a broker named",
                            "produceto=out&morayconfigfile=nosuch.env&companyname=acme&producerid=p&consumefrom=in"
                            "&consumerid=c&brokerhost=127.0.0.1&brokerport=1",
                            "", Exactly(kMissingSettings)},
                       });
  } else if (endpoint == "/morayanomalytraintarn") {
    // Leaves out morayconfigfile, so rows without it must end in kAnomalyTrainRequired whatever
    // else they append.
    const std::string all = "produceto=out&companyname=acme&consumefrom=in&consumerid=c&producerid=p";
    RunCases(endpoint, {
                           {"malformed escape", all + "&morayconfigfile=%zz", "", Refused()},
                           {"non-integer lag", all + "&morayconfigfile=moray.env&lag=x", "", Refused()},
                           {"non-integer numpartition", all + "&morayconfigfile=moray.env&numpartition=1.0", "",
                            Refused()},
                           {"missing morayconfigfile", all, "", Exactly(kAnomalyTrainRequired)},
                           {"empty produceto", "produceto=&companyname=acme&morayconfigfile=moray.env", "",
                            Exactly(kAnomalyTrainRequired)},
                           {"nothing at all", "", "", Exactly(kAnomalyTrainRequired)},
                           {"non-UTF-8 without settings", all + "&companyname=%ff%fe&produceto=", "",
                            Exactly(kAnomalyTrainRequired)},
                           {"1 MB without settings", "", all + "&produceto=&flags=" + kMegabyte,
                            Exactly(kAnomalyTrainRequired)},
                           // No partitions to read: refused before any connection.
                           {"no partitions", all + "&morayconfigfile=moray.env&partition=-1&numpartition=0", "",
                            Exactly("")},
                           {"settings path with ../", all + "&morayconfigfile=../nosuch/../moray.env", "",
                            Exactly(kMissingSettingsThrough)},
                           {"missing settings file", all + "&morayconfigfile=nosuch.env&partition=0", "",
                            Exactly(kMissingSettings)},
                       });
  } else if (endpoint == "/morayanomalypredicttarn") {
    // Leaves out flags, which each row adds or omits.
    const std::string all = "companyname=acme&morayconfigfile=moray.env";
    // The row with an unreadable settings path and empty flags expects the settings error, while
    // missing flags with a good settings file give an empty body: the settings are read first. In
    // the last row the flags decode to topic=amount,topictype=numeric,sc>0.5, so the missing file
    // is its only fault.
    RunCases(endpoint, {
                           {"malformed escape", all + "&flags=%zz", "", Refused()},
                           {"non-integer offset", all + "&offset=newest", "", Refused()},
                           {"missing companyname", "morayconfigfile=moray.env", "",
                            Exactly(kAnomalyPredictRequired)},
                           {"empty morayconfigfile", "companyname=acme&morayconfigfile=", "",
                            Exactly(kAnomalyPredictRequired)},
                           {"nothing at all", "", "", Exactly(kAnomalyPredictRequired)},
                           // Flags are read before any connection.
                           {"missing flags", all, "", Exactly("")},
                           {"malformed flags", all + "&flags=%7B%7B", "", Exactly("")},
                           {"non-UTF-8 flags", all + "&flags=%ff%fe", "", Exactly("")},
                           {"1 MB flags", "", all + "&flags=" + kMegabyte, Exactly("")},
                           {"settings path with ../", "companyname=acme&morayconfigfile=../nosuch/x&flags=", "",
                            Exactly(R"({"ERROR":"TARN cannot read the settings file: open ../nosuch/x: no such file or directory"})")},
                           {"missing settings file",
                            "companyname=acme&morayconfigfile=nosuch.env&flags=topic%3Damount%2Ctopictype%3Dnumeric%2Csc%3E0.5",
                            "", Exactly(kMissingSettings)},
                       });
  } else if (endpoint == "/predictrows") {
    // Its parameters come from the query and its body is rows: a request it
    // cannot serve is refused whole, a bad row is answered with its error.
    std::vector<Case> cases = KeyCases("", Refused());
    cases.push_back({"non-integer usedeploy", "algokey=sales_json&usedeploy=x", "", Refused()});
    // With no body this goes out as a GET, and the valid key alone does not make it a request that
    // can be served.
    cases.push_back({"no rows at all", "algokey=sales_json", "", Refused()});
    // The body is a single line of 1,048,576 letters with no line break, so it offers a header and
    // no rows.
    cases.push_back({"1 MB header", "algokey=sales_json", kMegabyte, Refused()});
    // Against two columns the first row has one value too many and the second one too few. The
    // status stays 200 because the error belongs to the row, not to the request.
    cases.push_back({"ragged rows", "algokey=sales_json", "a,b\n1,2,3\n4\n", Contains("the row holds")});
    // Unlike /vantapredict, where a linear model takes an unreadable value as 0, this endpoint
    // reports the row.
    cases.push_back({"non-numeric rows", "algokey=sales_json", "a,b\nten,five\n", Contains("cannot be read")});
    // Raw bytes, because the body is rows and not a form. Each \x escape ends at the comma or line
    // break after it; a hex digit there would be read as part of the escape.
    cases.push_back({"non-UTF-8 rows", "algokey=sales_json", "a,b\n\xff,\xfe\n", Contains("cannot be read")});
    RunCases(endpoint, cases);
    ASSERT_FALSE(algo.empty());
    const std::string sealed = testsupport::ReadText(root_->File("work/models/" + algo));
    // The rows are good, but without a usable model none can be answered, so the whole request is
    // refused with 400, where /vantapredict still gives status 200.
    const std::vector<Case> damaged = {{"damaged model file", "algokey=sales_json", "a,b\n10,5\n", Refused()}};
    WithModelFile(algo, sealed.substr(0, sealed.size() / 2), endpoint, damaged);
    WithModelFile(algo, "", endpoint, damaged);
  } else if (endpoint == "/export") {
    std::vector<Case> cases = KeyCases("&lang=c", Refused());
    // The escape itself is well formed; the byte it yields names no language, and that is what
    // gets refused.
    cases.push_back({"unknown language", "algokey=sales_json&lang=%ff", "", Refused()});
    cases.push_back({"non-integer check", "algokey=sales_json&lang=c&check=yes", "", Refused()});
    RunCases(endpoint, cases);
    ASSERT_FALSE(algo.empty());
    const std::string sealed = testsupport::ReadText(root_->File("work/models/" + algo));
    // The key is valid, so this differs from the key cases above in reaching a model whose file is
    // damaged.
    const std::vector<Case> damaged = {{"damaged model file", "algokey=sales_json&lang=python", "", Refused()}};
    WithModelFile(algo, sealed.substr(0, sealed.size() / 2), endpoint, damaged);
    WithModelFile(algo, "", endpoint, damaged);
  } else {
    // Reached when the service gains a route that has no branch here, so the new endpoint fails by
    // name instead of passing untested.
    FAIL() << "no bad-input rows for the endpoint " << endpoint << ": add its rows to this table";
  }
}

// The values come from the service's own route list, so each route becomes a test of its own. The
// name drops the leading slash, "/training" giving "training", because gtest accepts only letters,
// digits and underscores in it. A route with a second slash or a hyphen would need a different
// naming rule.
INSTANTIATE_TEST_SUITE_P(EveryEndpoint, BadInput, ::testing::ValuesIn(server::RoutePaths()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param.substr(1); });

}  // namespace
