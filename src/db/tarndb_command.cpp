// tarndb: looks into and prepares TARN's database files from a shell, e.g.
// moray.db for the stream endpoints without the streaming platform.
//
//   tarndb FILE list               bucket names, one a line
//   tarndb FILE get NAME           the value named NAME
//   tarndb FILE set NAME [VALUE]   stores VALUE; without VALUE it is read from
//                                  standard input (keeps passwords out of the
//                                  process list); one final line end is dropped
//
// Exit status: 0 done, 1 failure or value not found, 2 wrong usage.
#include <iostream>
#include <iterator>
#include <string>

#include "db/named_values.h"

namespace {

constexpr char kUsage[] =
    "usage: tarndb FILE list\n"
    "       tarndb FILE get NAME\n"
    "       tarndb FILE set NAME [VALUE]   (no VALUE: read it from standard input)\n";

int Fail(const std::string& text) {
  std::cerr << "tarndb: " << text << "\n";
  return 1;
}

int List(const std::string& file) {
  auto names = tarndb::ListBuckets(file);
  if (!names.ok()) return Fail(names.message());
  for (const std::string& name : *names) std::cout << name << "\n";
  return 0;
}

int Get(const std::string& file, const std::string& name) {
  auto value = tarndb::GetNamedValue(file, name);
  if (!value.ok()) return Fail(value.message());
  if (!value->has_value()) return Fail("no value named " + name);
  std::cout << **value << "\n";
  return 0;
}

int Set(const std::string& file, const std::string& name, std::string value) {
  core::Status stored = tarndb::SetNamedValue(file, name, value);
  if (!stored.ok()) return Fail(stored.message());
  return 0;
}

std::string ReadStandardInput() {
  std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3) {
    const std::string file = argv[1];
    const std::string verb = argv[2];
    if (verb == "list" && argc == 3) return List(file);
    if (verb == "get" && argc == 4) return Get(file, argv[3]);
    if (verb == "set" && argc == 5) return Set(file, argv[3], argv[4]);
    if (verb == "set" && argc == 4) return Set(file, argv[3], ReadStandardInput());
  }
  std::cerr << kUsage;
  return 2;
}
