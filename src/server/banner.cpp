/*
 * Builds the start-up banner and the help screen as plain strings and prints nothing itself, so
 * the caller decides where they go. The banner is put together from the caller's build data and
 * address plus an architecture name fixed at compile time, while the help screen is one constant
 * text. The two functions share no state and can be called in any order.
 */
#include "server/banner.h"

#include <fmt/printf.h>

namespace server {
namespace {

// The architecture name as release builds call it.
constexpr const char* kArchitecture =
#if defined(__x86_64__)
    "amd64";
#elif defined(__aarch64__)
    "arm64";
#elif defined(__i386__)
    "386";
#elif defined(__arm__)
    "arm";
#else
    "unknown";
#endif

}  // namespace

// Host and port appear just as passed, with no lookup or check: a caller that lets the system pick
// a port has to pass the picked one, or the line reads "port 0".
std::string Banner(const BuildInfo& build, const std::string& host, int port) {
  // The parentheses select the count-and-character constructor, which gives 102 asterisks; braces
  // would make a list of two characters, the string "f*".
  const std::string rule(102, '*');
  std::string text = "\n\n" + rule + "\n";
  text += "TARN is an Auto Machine Learning Technology For Data Streams INTEGRATED WITH MORAY AND KAFKA\n\n";
  // The version is an argument and not part of the format, so a percent sign inside it is printed
  // unchanged.
  text += fmt::sprintf("Product Version: %s\n", build.version);
  text += fmt::sprintf("Date Compiled: %s\n\n", build.build_date);
  text += "Edge Automatic Machine Learning Service (TARN)\n\n";
  // "Linux" is fixed text, and kArchitecture follows the target the program was compiled for: a
  // 32-bit x86 build shows 386 on a 64-bit machine too. The arguments must keep the order of the
  // conversions, with the int at %d.
  text += fmt::sprintf("-->TARN is running on %s (%s) and Listening on %s port %d\n", "Linux", kArchitecture, host,
                       port);
  // The second newline leaves an empty line between the block and whatever is printed next.
  text += rule + "\n\n";
  return text;
}

// Nothing is filled in from the running program, so defaults quoted here are copies to be kept in
// step by hand: port 8000, for one, repeats the initial value of CommandLine::port.
std::string HelpScreen() {
  // In a raw literal, quotes, percent signs and line breaks stand for themselves. A closing
  // parenthesis directly followed by a double quote would end the text early, so no edit may bring
  // that pair in.
  return R"(**************************** Welcome to the TARN help screen ****************************

TARN is an automatic machine-learning service. Start it with a host, a port and a secure switch:
  tarn <host> <port> <secure>
where secure 1 serves HTTPS (with client.cer.pem and client.key.pem in the working folder) and any
other value serves HTTP, both on the host and port given (port 0: the system picks one). The options
-addr <host:port>, -certfile <file> and -keyfile <file> may come first, followed by the port and the
secure switch or by all three: tarn -addr 127.0.0.1:9443 -certfile s.pem -keyfile s.key 9443 1.
Started without arguments it serves HTTP on localhost port 8000. Every function is an HTTP request
to the service:

Training: /training?csvfile=<path>&depvar=<column>&modelruns=<n>&classify=<0|1>&deploy=<0-3>
          &credsfile=<path>&tarnremoterootpath=<folder>&modelsearchtuner=<0-100>
  csvfile is the CSV file on the server, depvar the column to predict, modelruns the number of
  configurations each model family tries, classify non-zero trains a two-class classifier,
  deploy 0 keeps the model local, 1 copies it into the local deploy folder, 2 sends it over SFTP
  into the remote deploy folder and 3 into the remote models folder; credsfile names the SFTP
  credentials file and tarnremoterootpath TARN's root folder on the remote machine; modelsearchtuner
  (0 to 100, default 80) is the model search tuner in percent, reported with each accuracy on the
  console. Returns the request as JSON followed by the training record of the winning model (its
  algorithm key, family, accuracy and files).

Prediction: /vantapredict?algokey=<key>&inputdata=<v1,v2,...>&usedeploy=<0|1>&islogistic=<0|1>
  algokey is the key a training returned, inputdata the input values in the order of the model's
  field names, usedeploy non-zero uses the model in the deploy folder. islogistic=0 is needed for a
  regression model (it reads the model's target mean and spread to check the prediction; without it
  the answer is -999); a two-class model is asked with islogistic=1. Returns the prediction as JSON.

Model information: /algoinfo?algokey=<key>&usedeploy=<0|1>
  Returns the training record of the key.

Deployment: /movetodeploy?algokey=<key>&mode=<1|2|3>&credsfile=<path>&tarnremoterootfolder=<folder>
  mode 1 copies the model and its record into ./deploy (beside ./models; the folder must exist),
  mode 2 sends them over SFTP to the remote machine's deploy folder under tarnremoterootfolder and
  mode 3 to its models folder. Returns {Deploy:1}, {Deploy:2} or {Deploy:3}, or the error; a missing
  or other mode answers nothing and prints an ERROR line.

Key listing: /getalgokeys?algokey=all
  Returns the list of all keys in the model database.

Input optimization: /tarnoptimize?algokey=<key>&ismin=<1|0>&constraints=<list|Best>&stretchbounds=<n>
          &a1constype=<1-3>&epsilon=<percent>
  Searches the input values that minimise (ismin=1) or maximise the model's prediction within the
  constraints "name:min:max,..." (Best: the bounds of the training data); a1constype 1 uses min/max,
  2 widens the bounds by one standard deviation, 3 stretches them by stretchbounds/100; epsilon is the
  width of the refinement band in percent. Returns the best inputs and prediction as JSON.

SFTP credentials file, four lines in any order:
  FTPHost:<remote host>
  FTPPort:<SSH port, usually 22>
  FTPUser:<login name>
  FTPPass:<password>
The remote host's key must be listed in the known-hosts file named by SFTPKNOWNHOSTS in tarn.env.

Settings in tarn.env (working folder): MODELPASSPHRASE seals the model files, SFTPKNOWNHOSTS names the
known-hosts file, KUBERNETES=1 listens on this machine's address and a free port, MORAYDEBUG=0 drops
the per-request INFO lines, TARNQUIET=1 drops the data dumps (rows, lists of values, epoch tables,
whole records and models) and keeps every time-stamped INFO, WARN and ERROR line, TARNTHREADS sets
the number of threads that all trainings share (default: one per processor).
)";
}

}  // namespace server
