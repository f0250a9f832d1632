#include "server/https_options.h"

namespace server {
namespace {

struct OptionInfo {
  const char* name;
  const char* usage;
  // Pointer to the member an option sets, so a further string option needs only its field and a
  // table row.
  std::string HttpsOptions::*field;
};

const OptionInfo kOptions[] = {
    {"addr", "HTTPS network address", &HttpsOptions::addr},
    {"certfile", "certificate PEM file", &HttpsOptions::certfile},
    {"keyfile", "key PEM file", &HttpsOptions::keyfile},
};

std::string Usage(const std::string& program, const HttpsOptions& defaults) {
  std::string text = "Usage of " + program + ":\n";
  for (const OptionInfo& option : kOptions) {
    text += std::string("  -") + option.name + " string\n    \t" + option.usage + " (default \"" +
            defaults.*option.field + "\")\n";
  }
  return text;
}

}  // namespace

HttpsOptionsOutcome ParseHttpsOptions(const std::vector<std::string>& words, const std::string& default_addr,
                                      const std::string& program) {
  HttpsOptionsOutcome outcome;
  outcome.options.addr = default_addr;
  const HttpsOptions defaults = outcome.options;
  auto fail = [&](int status, const std::string& problem) {
    outcome.exit_status = status;
    outcome.message = (problem.empty() ? "" : problem + "\n") + Usage(program, defaults);
    outcome.options = defaults;
    return outcome;
  };

  for (size_t i = 0; i < words.size(); outcome.consumed = ++i) {
    const std::string& word = words[i];
    if (word.size() < 2 || word[0] != '-') break;
    if (word == "--") {
      outcome.consumed = i + 1;
      break;
    }
    std::string name = word.substr(word[1] == '-' ? 2 : 1);
    if (name.empty() || name[0] == '-' || name[0] == '=') return fail(2, "bad flag syntax: " + word);
    std::optional<std::string> value;
    if (size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    const OptionInfo* option = nullptr;
    for (const OptionInfo& candidate : kOptions) {
      if (name == candidate.name) option = &candidate;
    }
    if (option == nullptr) {
      if (name == "help" || name == "h") return fail(0, "");
      return fail(2, "flag provided but not defined: -" + name);
    }
    if (!value) {
      if (i + 1 >= words.size()) return fail(2, "flag needs an argument: -" + name);
      value = words[++i];
    }
    outcome.options.*option->field = *value;
    if (option->field == &HttpsOptions::addr) outcome.addr_given = true;
  }
  return outcome;
}

}  // namespace server
