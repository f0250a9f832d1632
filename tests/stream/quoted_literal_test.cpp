// The one decoder of the platform's quoted-literal files, used by every
// stream endpoint's file mode.
#include "stream/quoted_literal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace {

using streamutils::DecodeQuotedLiteral;
using streamutils::QuotedFile;

TEST(DecodeQuotedLiteral, DecodesOneLiteralOrNothing) {
  struct Case {
    std::string text;
    std::optional<std::string> decoded;
  };
  const Case cases[] = {
      {R"("{\"a\":1}")", R"({"a":1})"},
      // White space around the literal, as `jq -Rs .` leaves a line end after it.
      {"\"{\\\"a\\\":1}\\n\"\n", "{\"a\":1}\n"},
      {"  \"x\"\r\n\t", "x"},
      {R"("tab\there\nnew \\ \" \a\b\f\r\v")", "tab\there\nnew \\ \" \a\b\f\r\v"},
      {R"("\x41\101\u00e9\U0001F600")", "AA\xC3\xA9\xF0\x9F\x98\x80"},
      {"\"plain 'single' quotes\"", "plain 'single' quotes"},
      {"`raw \\n\r text`", "raw \\n text"},  // back quotes: no escapes, no carriage returns
      {R"("")", ""},
      // Bytes that are not UTF-8 become U+FFFD in both forms.
      {"\"a\xFF"
       "b\"",
       "a\xEF\xBF\xBD"
       "b"},
      {"`a\xC0\xAF"
       "b`",
       "a\xEF\xBF\xBD\xEF\xBF\xBD"
       "b"},
      // Not one valid literal.
      {"{\"a\":1}", std::nullopt},
      {R"("open)", std::nullopt},
      {R"("a"b")", std::nullopt},  // a bare quote inside
      {"\"two\" \"literals\"", std::nullopt},
      {"\"line\nend\"", std::nullopt},  // a raw line end inside
      {R"("\q")", std::nullopt},        // unknown escape
      {R"("\'")", std::nullopt},
      {R"("\777")", std::nullopt},    // octal above 255
      {R"("\40")", std::nullopt},     // octal needs three digits
      {R"("\ud800")", std::nullopt},  // a surrogate half
      {R"("\U00110000")", std::nullopt},
      {R"("\x4")", std::nullopt},
      {"`a`b`", std::nullopt},
      {"'a'", std::nullopt},
      {"\"", std::nullopt},
      {" \n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeQuotedLiteral(c.text), c.decoded) << c.text;
}

TEST(ReadQuotedLiteralFile, DecodedUnreadableOrNotALiteral) {
  testsupport::TempDir dir;
  const std::string jq_form = dir.File("jq.txt"), plain = dir.File("plain.json");
  testsupport::WriteText(jq_form, "\"{\\\"a\\\":\\\"b\\\"}\\n\"\n");
  testsupport::WriteText(plain, "{\"a\":\"b\"}\n");

  const QuotedFile decoded = streamutils::ReadQuotedLiteralFile(jq_form);
  EXPECT_EQ(decoded.outcome, QuotedFile::Outcome::Decoded);
  EXPECT_EQ(decoded.text, "{\"a\":\"b\"}\n");

  EXPECT_EQ(streamutils::ReadQuotedLiteralFile(plain).outcome, QuotedFile::Outcome::NotALiteral);

  const QuotedFile missing = streamutils::ReadQuotedLiteralFile(dir.File("none.json"));
  EXPECT_EQ(missing.outcome, QuotedFile::Outcome::Unreadable);
  EXPECT_EQ(missing.error, "open " + dir.File("none.json") + ": no such file or directory");
}

}  // namespace
