// A headless Chromium driven over its DevTools pipe (--remote-debugging-pipe:
// commands go in on descriptor 3, answers and events come out on 4, each
// message JSON ended by a NUL byte). Enough for a page test: open a page and
// evaluate script in it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "core/status.h"
#include "support/temp_dir.h"

namespace testsupport {

// The browser to use: $TARN_CHROMIUM, else "chromium" or "chromium-browser"
// on PATH; empty when there is none.
std::string FindChromium();

class HeadlessBrowser {
 public:
  // Starts the browser with a fresh profile and opens url in a new page.
  static core::Result<std::unique_ptr<HeadlessBrowser>> Open(const std::string& chromium,
                                                             const std::string& url);
  ~HeadlessBrowser();
  HeadlessBrowser(const HeadlessBrowser&) = delete;
  HeadlessBrowser& operator=(const HeadlessBrowser&) = delete;

  // Evaluates a script expression in the page (promises are awaited) and
  // answers its value as JSON; a thrown exception is an error.
  core::Result<nlohmann::json> Evaluate(const std::string& expression);

  // Evaluates expression every 100 ms until it is true, at most for limit.
  core::Status WaitFor(const std::string& expression, std::chrono::seconds limit = std::chrono::seconds(120));

 private:
  HeadlessBrowser() = default;
  core::Result<nlohmann::json> Command(const std::string& method, nlohmann::json params,
                                       const std::string& session = "");
  core::Result<nlohmann::json> ReadMessage();

  TempDir profile_;
  pid_t pid_ = -1;
  int to_browser_ = -1;
  int from_browser_ = -1;
  int next_id_ = 1;
  std::string pending_;  // bytes read past the last whole message
  std::string session_;
};

}  // namespace testsupport
