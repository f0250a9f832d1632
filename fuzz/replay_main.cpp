// Replays fuzz inputs through one fuzz target without libFuzzer, so that the
// ordinary test build (gcc, AddressSanitizer, UndefinedBehaviorSanitizer)
// runs every target over its seed corpus on each `make test`.
//
//   <name>_replay [--mutations N] PATH...
//
// Every file under each PATH (a file or a folder) is run as it is, then N
// variants of it (default 2000) made by a fixed sequence of small edits: bit
// flips, bytes the parsers treat specially, deleted, repeated and inserted
// spans, and truncation. The sequence depends only on the file's position, so
// a failure replays the same way. A crash or sanitizer report ends the process
// with an error, which fails the test.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

constexpr size_t kMaxInput = 65536;  // as the fuzz runs' -max_len

class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint64_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  size_t Below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(Next() % n); }

 private:
  uint64_t state_;
};

// Bytes with a meaning to some parser: separators, quotes, escapes, path
// parts, line ends, and the edges of the byte range.
constexpr char kSpecial[] = {'\0', '\n', '\r', ',', ';', '"', '\'', '\\', '%', '/', '.', ':',
                             '{',  '}',  '[',  ']', '=', '&', '-',  '+',  'e', '9', ' ', '\xff'};

void Mutate(std::string& input, Rng& rng) {
  const size_t edits = 1 + rng.Below(4);
  for (size_t e = 0; e < edits; ++e) {
    const size_t at = rng.Below(input.size() + 1);
    switch (rng.Below(6)) {
      case 0:  // flip one bit
        if (!input.empty()) input[std::min(at, input.size() - 1)] ^= static_cast<char>(1u << rng.Below(8));
        break;
      case 1:  // a special byte in place of another
        if (!input.empty()) input[std::min(at, input.size() - 1)] = kSpecial[rng.Below(sizeof kSpecial)];
        break;
      case 2:  // delete a span
        input.erase(at, 1 + rng.Below(16));
        break;
      case 3: {  // repeat a span
        const std::string span = input.substr(at, 1 + rng.Below(32));
        input.insert(at, span);
        break;
      }
      case 4:  // insert random bytes
        for (size_t n = 1 + rng.Below(8); n > 0; --n) input.insert(input.begin() + static_cast<long>(at), static_cast<char>(rng.Next()));
        break;
      default:  // truncate
        input.resize(at);
        break;
    }
  }
  if (input.size() > kMaxInput) input.resize(kMaxInput);
}

void Run(const std::string& input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

}  // namespace

int main(int argc, char** argv) {
  long mutations = 2000;
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--mutations" && i + 1 < argc) {
      mutations = std::strtol(argv[++i], nullptr, 10);
      continue;
    }
    if (std::filesystem::is_directory(arg)) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(arg))
        if (entry.is_regular_file()) files.push_back(entry.path());
    } else if (std::filesystem::is_regular_file(arg)) {
      files.emplace_back(arg);
    } else {
      std::fprintf(stderr, "no such input: %s\n", arg.c_str());
      return 2;
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: %s [--mutations N] PATH...  (no inputs found)\n", argv[0]);
    return 2;
  }
  std::sort(files.begin(), files.end());

  long runs = 0;
  for (size_t f = 0; f < files.size(); ++f) {
    std::ifstream in(files[f], std::ios::binary);
    const std::string seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Run(seed);
    ++runs;
    Rng rng(f + 1);
    for (long m = 0; m < mutations; ++m) {
      std::string variant = seed;
      Mutate(variant, rng);
      Run(variant);
      ++runs;
    }
  }
  std::printf("replayed %zu seed inputs and their variants: %ld runs, no crash\n", files.size(), runs);
  return 0;
}
