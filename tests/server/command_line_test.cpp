/*
 * Table-driven checks of how the server reads its command line. Positional words go through
 * ReadCommandLine, which yields help, host, port and secure, and also counts the words that
 * leading options take up. ParseHttpsOptions reads those dashed options themselves and gives
 * either their values or an exit status with a message. Each test walks a local array of cases and
 * labels its failures with words of the failing row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/command_line.h"
#include "server/https_options.h"

namespace {

using Words = std::vector<std::string>;

TEST(CommandLine, Table) {
  struct Case {
    Words args;
    bool help, host_given;
    std::string host;
    int port;
    bool secure;
  };
  // Without options the words are host, port and secure. One word alone or more than three leave
  // the defaults, so "localhost" is not taken as a host. A port that is not wholly a number
  // becomes 0 rather than 8000, as "9000x" shows, and only "1" turns secure on. "help" counts as a
  // request only when it stands alone.
  const Case cases[] = {
      {{}, false, false, "", 8000, false},
      {{"help"}, true, false, "", 8000, false},
      {{"localhost"}, false, false, "", 8000, false},
      {{"h", "9000"}, false, true, "h", 9000, false},
      {{"h", "+9000"}, false, true, "h", 9000, false},
      {{"h", "abc"}, false, true, "h", 0, false},
      {{"h", "9000x"}, false, true, "h", 0, false},
      {{"h", "9000", "1"}, false, true, "h", 9000, true},
      {{"h", "9000", "2"}, false, true, "h", 9000, false},
      {{"h", "9000", "yes"}, false, true, "h", 9000, false},
      {{"help", "9000"}, false, true, "help", 9000, false},
      {{"h", "9000", "1", "x"}, false, false, "", 8000, false},
      {{"h", "9000", "1", "x", "y"}, false, false, "", 8000, false},
  };
  for (const Case& c : cases) {
    server::CommandLine line = server::ReadCommandLine(c.args);
    // The first word is read only when there is one, because the first row has no words at all.
    std::string label = c.args.empty() ? "(none)" : c.args[0] + " +" + std::to_string(c.args.size() - 1);
    EXPECT_EQ(line.help, c.help) << label;
    EXPECT_EQ(line.host_given, c.host_given) << label;
    EXPECT_EQ(line.host, c.host) << label;
    EXPECT_EQ(line.port, c.port) << label;
    EXPECT_EQ(line.secure, c.secure) << label;
  }
}

// Options may lead the command line; after them come port and secure, or
// host, port and secure.
TEST(CommandLine, OptionsBeforeThePositionalWords) {
  struct Case {
    Words args;
    // Number of leading words the options use up, counting separate values and a closing "--":
    // "-addr=:9443" is 1, "-certfile s.pem --" is 3.
    size_t option_words;
    bool host_given;
    std::string host;
    int port;
    bool secure;
  };
  // After options, two words mean port and secure, where without options they would be host and
  // port. Three words put the host first; one or four fall back to the defaults. The "--" lets a
  // host start with a dash.
  const Case cases[] = {
      {{"-addr", "127.0.0.1:9443", "-certfile", "s.pem", "-keyfile", "s.key", "9443", "1"}, 6, false, "", 9443,
       true},
      {{"-addr=:9443", "9443", "1"}, 1, false, "", 9443, true},
      {{"-certfile", "s.pem", "edge", "9443", "1"}, 2, true, "edge", 9443, true},
      {{"-certfile", "s.pem", "--", "-edge", "9443", "1"}, 3, true, "-edge", 9443, true},
      {{"-certfile", "s.pem", "9443", "0"}, 2, false, "", 9443, false},
      {{"-certfile", "s.pem", "9443"}, 2, false, "", 8000, false},
      {{"-certfile", "s.pem", "a", "9443", "1", "x"}, 2, false, "", 8000, false},
  };
  for (const Case& c : cases) {
    server::CommandLine line = server::ReadCommandLine(c.args);
    const std::string label = c.args[0] + " +" + std::to_string(c.args.size() - 1);
    EXPECT_FALSE(line.help) << label;
    EXPECT_EQ(line.option_words, c.option_words) << label;
    EXPECT_EQ(line.host_given, c.host_given) << label;
    EXPECT_EQ(line.host, c.host) << label;
    EXPECT_EQ(line.port, c.port) << label;
    EXPECT_EQ(line.secure, c.secure) << label;
  }
}

TEST(HttpsOptions, DefaultsAndSingleDashForms) {
  struct Case {
    Words words;
    std::string addr, certfile, keyfile;
  };
  // Parsing stops at the first word that is not an option, at a lone "-" or after "--", so
  // "-keyfile x" behind "--" leaves the default key file.
  const Case cases[] = {
      {{"myhost", "9443", "1"}, ":9443", "client.cer.pem", "client.key.pem"},
      {{"-addr", ":7000", "1"}, ":7000", "client.cer.pem", "client.key.pem"},
      {{"-certfile=c.pem", "--keyfile", "k.pem", "1"}, ":9443", "c.pem", "k.pem"},
      {{"-addr", "127.0.0.1:1", "--", "-keyfile", "x"}, "127.0.0.1:1", "client.cer.pem", "client.key.pem"},
      {{"-", "-addr", "x"}, ":9443", "client.cer.pem", "client.key.pem"},
  };
  for (const Case& c : cases) {
    server::HttpsOptionsOutcome outcome = server::ParseHttpsOptions(c.words, ":9443", "tarn");
    EXPECT_FALSE(outcome.exit_status.has_value()) << c.words[0];
    // The expectation is derived from the address, so a row passing ":9443" explicitly would
    // expect false here.
    EXPECT_EQ(outcome.addr_given, c.addr != ":9443") << c.words[0];
    EXPECT_EQ(outcome.options.addr, c.addr) << c.words[0];
    EXPECT_EQ(outcome.options.certfile, c.certfile) << c.words[0];
    EXPECT_EQ(outcome.options.keyfile, c.keyfile) << c.words[0];
  }
}

TEST(HttpsOptions, UnknownOrIncompleteOptionsEndTheProcess) {
  struct Case {
    Words words;
    int status;
    std::string problem;
  };
  // Asking for help ends with status 0, a malformed, unknown or incomplete option with 2.
  const Case cases[] = {
      {{"-bogus", "9443", "1"}, 2, "flag provided but not defined: -bogus\n"},
      {{"-addr"}, 2, "flag needs an argument: -addr\n"},
      {{"---addr", "x"}, 2, "bad flag syntax: ---addr\n"},
      {{"-help", "9443", "1"}, 0, ""},
      {{"-h"}, 0, ""},
  };
  for (const Case& c : cases) {
    server::HttpsOptionsOutcome outcome = server::ParseHttpsOptions(c.words, ":9443", "tarn");
    // Must be an ASSERT, since the next line dereferences the optional.
    ASSERT_TRUE(outcome.exit_status.has_value()) << c.words[0];
    EXPECT_EQ(*outcome.exit_status, c.status) << c.words[0];
    // Only the start is compared, because the usage text shares the same message.
    EXPECT_EQ(outcome.message.substr(0, c.problem.size()), c.problem) << c.words[0];
    // The usage lists every option with its usage text and default.
    for (const char* usage : {"-addr string\n    \tHTTPS network address (default \":9443\")",
                              "-certfile string\n    \tcertificate PEM file (default \"client.cer.pem\")",
                              "-keyfile string\n    \tkey PEM file (default \"client.key.pem\")"})
      EXPECT_NE(outcome.message.find(usage), std::string::npos) << c.words[0] << "\n" << outcome.message;
  }
}

}  // namespace
