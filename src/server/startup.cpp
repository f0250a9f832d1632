#include "server/startup.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/console_dump.h"
#include "core/data_root.h"
#include "core/filelog.h"
#include "core/globals.h"
#include "core/json.h"
#include "core/request_scope.h"
#include "core/settings.h"
#include "core/syserror.h"
#include "core/test_seed.h"
#include "core/worker_pool.h"
#include "data/data_budget.h"
#include "db/tarndb.h"
#include "modelfiles/sealed.h"
#include "server/command_line.h"
#include "server/counter_store.h"
#include "opsview/request_log.h"
#include "server/https_options.h"
#include "server/network.h"
#include "server/serve.h"
#include "server/stderr_log.h"
#include "server/stop_leak_check.h"
#include "train/time_budget.h"

namespace server {
namespace {

constexpr const char* kDatabase = tarndb::kDatabaseFile;
constexpr const char* kSettingsFile = "tarn.env";
// More threads than this is a typing slip, not a machine.
constexpr unsigned kMaxThreads = 1024;

// Stores today's date as the first start unless a first date is stored already.
// Opening the database also creates tarn.db when it is missing.
void RecordFirstStart() {
  // An empty file is made a new database below; say so, since it may have
  // been a database once (cut to nothing) whose keys are now forgotten.
  struct stat database {};
  if (::stat(kDatabase, &database) == 0 && S_ISREG(database.st_mode) && database.st_size == 0) {
    console::Error(std::string("main - ") + kDatabase +
                   " is empty: a new database is started in it, and any records it held are lost");
  }
  std::string stored = tarndb::Opendb(kDatabase, "FirstDate", tarndb::kReadFirstDate, "").value_or("");
  core::json::Json record = core::json::Json::parse(stored, nullptr, /*allow_exceptions=*/false);
  bool have_date = false;
  if (record.is_object()) {
    auto date = record.find("Firstdate");
    have_date = date != record.end() && date->is_string() && !date->get_ref<const std::string&>().empty();
  }
  if (!have_date) tarndb::Opendb(kDatabase, "FirstDate", tarndb::kStoreFirstDate, "").status().IgnoreError();
}

void PrepareLogFolder() {
  if (::mkdir("tarnlogs", 0755) != 0) console::Warn("main - " + core::OsErrorText("mkdir tarnlogs", errno));
}

// A positive whole number from the environment (which by now holds tarn.env
// as well), read without a console line of its own; what is not one is
// reported with a WARN line and value is kept.
void ReadPositiveSetting(const char* name, const char* unit, uint64_t& value) {
  const char* given = std::getenv(name);
  if (given == nullptr || *given == '\0') return;
  const std::string text = given;
  uint64_t number = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (ec != std::errc() || end != text.data() + text.size() || number == 0) {
    console::Warn(std::string("main - ") + name + " \"" + text + "\" is not a positive number of " + unit +
                  "; using " + std::to_string(value));
    return;
  }
  value = number;
}

// MAXREQUESTBODY (bytes), HEADTIMEOUT (seconds) and MAXCONNECTIONS.
void ReadConnectionSettings(core::globals::ProcessSettings& settings) {
  ReadPositiveSetting("MAXREQUESTBODY", "bytes", settings.maxrequestbody);
  ReadPositiveSetting("HEADTIMEOUT", "seconds", settings.headtimeout);
  ReadPositiveSetting("MAXCONNECTIONS", "connections", settings.maxconnections);
}

// Descriptors kept free of connections: the database, model and data files,
// log files and Kafka clients that requests open.
constexpr rlim_t kDescriptorsBesideConnections = 256;

// Raises the descriptor limit to the hard limit, and returns how many
// connections may be open at once: MAXCONNECTIONS, or fewer when the
// descriptors would not reach (then with a WARN line).
size_t SettleConnectionCap(uint64_t wanted) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return static_cast<size_t>(wanted);
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted + kDescriptorsBesideConnections)
    return static_cast<size_t>(wanted);
  const uint64_t reachable =
      limit.rlim_cur > 2 * kDescriptorsBesideConnections ? limit.rlim_cur - kDescriptorsBesideConnections
                                                         : limit.rlim_cur / 2;
  console::Warn("main - MAXCONNECTIONS " + std::to_string(wanted) + " needs more descriptors than the limit of " +
                std::to_string(limit.rlim_cur) + "; at most " + std::to_string(reachable) +
                " connections are served at once");
  return static_cast<size_t>(reachable);
}

// TARNTHREADS, the number of threads that every training together works on,
// is taken from the environment like MAXREQUESTBODY; without it the pool has
// one thread per processor this process may run on.
void ReadThreadCount() {
  const char* value = std::getenv("TARNTHREADS");
  if (value == nullptr || *value == '\0') return;
  const std::string text = value;
  unsigned count = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (ec != std::errc() || end != text.data() + text.size() || count == 0 || count > kMaxThreads) {
    console::Warn("main - TARNTHREADS \"" + text + "\" is not a number of threads from 1 to " +
                  std::to_string(kMaxThreads) + "; using " + std::to_string(core::workers::ProcessorCount()));
    return;
  }
  core::workers::SetThreadCount(count);
}

// TARNMAXDATA, the bytes that all trainings' datasets may hold at once; without
// it a quarter of the machine's physical memory.
void ReadDataLimit() {
  const char* value = std::getenv("TARNMAXDATA");
  if (value == nullptr || *value == '\0') return;
  const std::string text = value;
  uint64_t bytes = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), bytes);
  if (ec != std::errc() || end != text.data() + text.size() || bytes == 0) {
    console::Warn("main - TARNMAXDATA \"" + text.substr(0, 64) + "\" is not a whole number of bytes above 0; using " +
                  std::to_string(base::DefaultDataLimit()));
    return;
  }
  base::SetDataLimit(static_cast<size_t>(bytes));
}

// TARNFAMILIES, the competition a training runs when its request names none:
// "spec" (the default) or "all"; another value is reported and spec kept.
void ReadFamilySet() {
  const char* value = std::getenv("TARNFAMILIES");
  if (value == nullptr || *value == '\0') return;
  const std::string text = value;
  if (text != "spec" && text != "all") {
    console::Warn("main - TARNFAMILIES \"" + text.substr(0, 64) + "\" names no competition (spec or all); using spec");
    return;
  }
  core::globals::Settings().tarnfamilies = text;
}

// TARNMAXSECONDS, the time budget of a training whose request names none;
// a value that is not a number of seconds is reported and no budget kept.
void ReadMaxSeconds() {
  const char* value = std::getenv("TARNMAXSECONDS");
  if (value == nullptr || *value == '\0') return;
  const std::string text = value;
  if (const core::Result<double> seconds = train::ParseMaxSeconds(text); !seconds.ok()) {
    console::Warn("main - TARNMAXSECONDS: " + seconds.message() + "; no time budget");
    return;
  }
  core::globals::Settings().tarnmaxseconds = text;
}

// A first training in a fresh folder needs the models folder and, for deploy
// mode 1, its deploy folder; existing ones are kept as they are.
void PrepareModelFolders() {
  for (const char* folder : {"models", "models/deploy"}) {
    if (::mkdir(folder, 0755) == 0) continue;
    const int error = errno;
    struct stat info {};
    if (error == EEXIST && ::stat(folder, &info) == 0 && S_ISDIR(info.st_mode)) continue;
    console::Warn("main - " + (error == EEXIST ? std::string(folder) + " exists and is not a folder"
                                               : core::OsErrorText(std::string("mkdir ") + folder, error)));
  }
}

void ReadSettings() {
  core::globals::ProcessSettings& settings = core::globals::Settings();
  settings.mainos = "Linux";
  settings.kubernetes = settings::GoDotEnvVariable("KUBERNETES", kSettingsFile);
  settings.moraydebug = settings::GoDotEnvVariable("MORAYDEBUG", kSettingsFile);
  settings.modelpassphrase = settings::GoDotEnvVariable("MODELPASSPHRASE", kSettingsFile);
  // "ERROR" is the reader's answer for an unreadable settings file, not a
  // passphrase: sealing models with it would make them readable by anyone.
  if (settings.modelpassphrase == "ERROR") settings.modelpassphrase.clear();
  modelfiles::WarnIfNoPassphrase(settings.modelpassphrase);
  settings.sftpknownhosts = settings::GoDotEnvVariable("SFTPKNOWNHOSTS", kSettingsFile);
  console::SetDebugSetting(settings.moraydebug);
  ReadConnectionSettings(settings);
  ReadThreadCount();
  ReadDataLimit();
  ReadFamilySet();
  ReadMaxSeconds();
  // The settings reader has loaded tarn.env into the environment; this
  // operator switch is read from there without a line of its own.
  const char* quiet = std::getenv("TARNQUIET");
  console::SetQuietSetting(quiet ? quiet : "");
  // Opt-in: the one folder the paths a request names must lie in.
  const char* data_root = std::getenv("TARNDATAROOT");
  core::Status rooted = core::SetDataRoot(data_root ? data_root : "");
  if (!rooted.ok()) {
    console::Error("main - " + rooted.message());
  } else if (core::DataRootSet()) {
    console::Info(std::string("main - every path a request names must lie in TARNDATAROOT ") + data_root);
  }
}

// Host and port to serve on: as given; else in KUBERNETES mode this machine's
// IPv4 address and a free port; else localhost and the default port.
void SettleHostAndPort(const CommandLine& line) {
  core::globals::ProcessSettings& settings = core::globals::Settings();
  std::string host = line.host;
  int port = line.port;
  if (settings.kubernetes == "1" && !line.host_given) {
    core::Result<int> free_port = GetFreePort();
    if (!free_port.ok()) console::Error("GetFreePort Cannot get free port");
    port = free_port.value_or(0);
    host = OwnIPv4Address();
  } else if (!line.host_given) {
    host = "localhost";
  }
  settings.mainhost = host;
  settings.mainport = port;
}

std::string LastPathElement(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int Run(int argc, char** argv, const BuildInfo& build) {
  InstallStopLeakCheck();
  core::UseTestSeedFromEnvironment();
  const std::string program = argc > 0 ? argv[0] : "tarn";
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);

  RecordFirstStart();
  PrepareLogFolder();
  PrepareModelFolders();
  writelogs::Writetarnlogs("Starting TARN");
  writelogs::Writetarnlogs("TARN successfully started");

  const CommandLine line = ReadCommandLine(args);
  if (line.help) {
    console::PrintRaw(HelpScreen());
    return 255;
  }
  CounterStore store(args.empty() ? program : args.front());

  ReadSettings();
  // Progress lines name their request only where a line per request names it too.
  core::request::NameRequestsInLines(opsview::RequestLogEnabled());
  SettleHostAndPort(line);
  core::globals::ProcessSettings& settings = core::globals::Settings();

  // Options that lead the command line are read whatever the mode: a mistake
  // in them ends the process. HTTPS listens on the host and port given, like
  // HTTP, unless -addr names the address; every interface only when asked for
  // (an empty host, 0.0.0.0, ::, or -addr :<port>).
  const HttpsOptionsOutcome options =
      ParseHttpsOptions(args, JoinHostPort(settings.mainhost, std::to_string(settings.mainport)),
                        LastPathElement(program));
  if (line.secure && options.addr_given && !line.host_given) {
    // The banner and /areyoubusy name where the service listens.
    if (core::Result<HostPort> where = SplitHostPort(options.options.addr); where.ok()) {
      settings.mainhost = where->host;
    }
  }
  const ConnectionLimits limits{.max_body_bytes = settings.maxrequestbody,
                                .head_seconds = static_cast<time_t>(settings.headtimeout),
                                .max_connections = SettleConnectionCap(settings.maxconnections)};
  // Bound before the banner, which then names the port the system chose for port 0.
  std::unique_ptr<BoundServer> bound;
  if (!options.exit_status) {
    bound = line.secure ? BindHttps(store, options.options, limits)
                        : BindHttp(store, settings.mainhost, settings.mainport, limits);
    if (bound->status().ok()) settings.mainport = bound->port();
  }
  LogToStderr(Banner(build, settings.mainhost, settings.mainport));
  if (options.exit_status) {
    PrintToStderr(options.message);
    return *options.exit_status;
  }

  settings.tarnport = settings.mainport;
  if (line.secure) {
    settings.tarnhost = options.addr_given ? options.options.addr
                                           : JoinHostPort(settings.mainhost, std::to_string(settings.mainport));
    console::Info("HTTPS secure connection will be used.  Use HTTPS to connect to TARN.");
  } else {
    settings.tarnhost = settings.mainhost;
  }
  LogToStderr(bound->Serve().message());
  return 1;
}

}  // namespace server
