/*
 * Exercises form decoding, settings parsing and time formatting against literal expected text. The
 * parsers return a result that holds either a value or a message, so each test asks ok() before it
 * reads the value. The time tests change the TZ variable and one settings test sets an environment
 * variable, which is state the whole process shares. Each change of TZ is followed by tzset, and
 * both time tests leave the zone at UTC.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "core/console.h"
#include "core/form.h"
#include "core/settings.h"
#include "core/timefmt.h"
#include "support/temp_dir.h"

namespace {

TEST(Form, QueryAndBodyValues) {
  // The name csvfile stands in both the query and the body, so this pins which one wins; modelruns
  // comes from the query alone.
  auto form = core::Form::Parse("csvfile=q.csv&depvar=y&modelruns=5", "csvfile=b%2Fx.csv&x=a+b",
                                "application/x-www-form-urlencoded; charset=utf-8");
  ASSERT_TRUE(form.ok()) << form.message();
  EXPECT_EQ(form->Get("csvfile"), "b/x.csv");  // body first
  EXPECT_EQ(form->Get("x"), "a b");
  EXPECT_EQ(*form->GetInt("modelruns", 25), 5);
  EXPECT_EQ(*form->GetInt("absent", 25), 25);
}

// Plain runs, escapes and '+' in every position of a name or a value.
TEST(Form, Unescapes) {
  struct Case { const char* text; const char* decoded; };
  // Both cases of hex digit are accepted. In "x%41y+z%2b" the bare plus becomes a blank while the
  // escaped one stays a plus, so escapes must not be decoded before the plus signs are replaced.
  constexpr Case cases[] = {{"plain", "plain"}, {"+", " "},          {"%41", "A"},         {"x%41y+z%2b", "xAy z+"},
                            {"++a++", "  a  "}, {"%2B%2b+", "++ "},  {"%e2%82%AC", "\xe2\x82\xac"}, {"", ""}};
  for (const auto& c : cases) {
    // The same text serves as name and as value, so both go through decoding. The leading k keeps
    // the name from being empty in the last case.
    auto form = core::Form::ParseQuery(std::string("k") + c.text + "=" + c.text);
    ASSERT_TRUE(form.ok()) << c.text << ": " << form.message();
    EXPECT_EQ(form->Get(std::string("k") + c.decoded), c.decoded) << c.text;
    auto unescaped = core::QueryUnescape(c.text);
    ASSERT_TRUE(unescaped.ok()) << c.text;
    EXPECT_EQ(*unescaped, c.decoded) << c.text;
  }
  // An escape needs two hex digits: these have none, one, a wrong first digit, and none after text
  // that decodes well.
  for (const char* bad : {"%", "a%4", "%g1", "ab+%"}) EXPECT_FALSE(core::QueryUnescape(bad).ok()) << bad;
}

TEST(Form, EmptyValueKeepsDefault) {
  // A name that is present with nothing after the equals sign counts as absent, so the caller's
  // default applies instead of a number error.
  auto form = core::Form::ParseQuery("modelruns=&depvar=");
  ASSERT_TRUE(form.ok());
  EXPECT_EQ(*form->GetInt("modelruns", 25), 25);
  EXPECT_EQ(form->GetString("depvar", "d"), "d");
}

TEST(Form, Errors) {
  struct Case { const char* query; const char* error; };
  // The message quotes the escape as far as the text goes: "%zz" in full, but only "%2" where the
  // input ends early.
  constexpr Case cases[] = {{"a=%zz", "invalid URL escape \"%zz\""},
                            {"a=1%2", "invalid URL escape \"%2\""},
                            {"a=1;b=2", "invalid semicolon separator in query"}};
  for (const auto& c : cases) {
    auto form = core::Form::ParseQuery(c.query);
    ASSERT_FALSE(form.ok()) << c.query;
    EXPECT_EQ(form.message(), c.error);
  }
  // The number must fill the whole value, so 12x fails although it starts with digits. A sign is
  // allowed: %2B4 decodes to +4 and reads as 4, whereas a bare plus would have decoded to a blank.
  auto form = core::Form::ParseQuery("modelruns=abc&n=12x&m=-3&p=%2B4");
  ASSERT_TRUE(form.ok());
  EXPECT_FALSE(form->GetInt("modelruns", 25).ok());
  EXPECT_NE(form->GetInt("modelruns", 25).message().find("abc"), std::string::npos);
  EXPECT_FALSE(form->GetInt("n").ok());
  EXPECT_EQ(*form->GetInt("m"), -3);
  EXPECT_EQ(*form->GetInt("p"), 4);
}

TEST(Settings, ParsesQuotesCommentsAndExport) {
  // Double quotes turn \n into a line break, while single quotes keep the backslash and the n as
  // two characters. Blanks around an unquoted value and a trailing # note are dropped.
  auto values = settings::ParseSettings(
      "# comment\nA=1\nexport B = two \nC=\"x y\\n\" # note\nD='lit\\n'\nE=v # inline\n\nF=\n");
  ASSERT_TRUE(values.ok()) << values.message();
  EXPECT_EQ(values->at("A"), "1");
  EXPECT_EQ(values->at("B"), "two");
  EXPECT_EQ(values->at("C"), "x y\n");
  EXPECT_EQ(values->at("D"), "lit\\n");
  EXPECT_EQ(values->at("E"), "v");
  EXPECT_EQ(values->at("F"), "");
  // A word without an equals sign or a quote left open fails the whole parse.
  EXPECT_FALSE(settings::ParseSettings("JUSTAWORD\n").ok());
  EXPECT_FALSE(settings::ParseSettings("A=\"open\n").ok());
}

TEST(Settings, EnvironmentWinsAndMissingFileGivesError) {
  testsupport::TempDir dir;
  testsupport::WriteText(dir.File("tarn.env"), "TARNTEST_FROMFILE=file\nTARNTEST_BOTH=file\n");
  setenv("TARNTEST_BOTH", "env", 1);
  EXPECT_EQ(settings::GoDotEnvVariable("TARNTEST_FROMFILE", dir.File("tarn.env")), "file");
  EXPECT_EQ(settings::GoDotEnvVariable("TARNTEST_BOTH", dir.File("tarn.env")), "env");
  EXPECT_EQ(settings::GoDotEnvVariable("TARNTEST_ABSENT", dir.File("tarn.env")), "");
  // A file that cannot be read yields the text "ERROR", unlike an absent name, which yields "".
  // The value found in the other file above must not linger and answer here.
  EXPECT_EQ(settings::GoDotEnvVariable("TARNTEST_FROMFILE", dir.File("missing.env")), "ERROR");
}

TEST(Console, TimeStampForms) {
  // The extra 123456 microseconds print as .1234: the fraction is cut to four digits, not rounded
  // to .1235.
  auto when = std::chrono::system_clock::from_time_t(1651759387) + std::chrono::microseconds(123456);
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(console::TimeStamp(when), "Thu, 05 May 2022 14:03:07.1234 UTC");
  EXPECT_EQ(console::ShortTimeStamp(when), "Thu, 05 May 2022 14:03:07 UTC");
  // Stamps of one second share their date; the next second and an earlier
  // one are written afresh.
  const auto at = [when](int64_t micros) { return when + std::chrono::microseconds(micros); };
  // The offsets add to the 123456 microseconds already in the time: 876544 more make exactly one
  // second, so the stamp moves to :08.0000.
  const struct {
    std::chrono::system_clock::time_point when;
    const char* stamp;
  } sequence[] = {
      {at(0), "Thu, 05 May 2022 14:03:07.1234 UTC"},
      {at(500000), "Thu, 05 May 2022 14:03:07.6234 UTC"},
      {at(876544), "Thu, 05 May 2022 14:03:08.0000 UTC"},
      {at(3600000000), "Thu, 05 May 2022 15:03:07.1234 UTC"},
      {at(-1000000), "Thu, 05 May 2022 14:03:06.1234 UTC"},
  };
  for (const auto& step : sequence) {
    EXPECT_EQ(console::TimeStamp(step.when), step.stamp);
    // The date and time take 25 characters, so erasing five from there removes the point and four
    // digits and leaves the short form.
    EXPECT_EQ(console::ShortTimeStamp(step.when), std::string(step.stamp).erase(25, 5));
  }
  std::string line = console::FormatLine(console::Stamp::Short, "ERROR", "opendb tarndb - x");
  EXPECT_TRUE(std::regex_match(line, std::regex(R"(\[\w{3}, \d\d \w{3} \d{4} \d\d:\d\d:\d\d \w+\] ERROR \[opendb tarndb - x\])")))
      << line;
}

// RFC 3339 with as many fraction digits as needed and the local zone; the
// date and zone are formatted once per second, so every case has its own.
TEST(Rfc3339Nano, FractionDigitsAndZone) {
  using std::chrono::nanoseconds;
  const auto second = std::chrono::system_clock::from_time_t(1651759400);
  setenv("TZ", "UTC", 1);
  tzset();
  // Trailing zeros of the fraction are dropped, and a whole second has no point at all. The last
  // time lies before 1970, where the second must be rounded down, to :59, for the fraction to stay
  // positive.
  const struct {
    std::chrono::system_clock::time_point when;
    const char* text;
  } utc[] = {
      {second, "2022-05-05T14:03:20Z"},
      {second + nanoseconds(1), "2022-05-05T14:03:20.000000001Z"},
      {second + nanoseconds(123456000), "2022-05-05T14:03:20.123456Z"},
      {second + nanoseconds(999999999), "2022-05-05T14:03:20.999999999Z"},
      {second + std::chrono::seconds(1) + nanoseconds(100000000), "2022-05-05T14:03:21.1Z"},
      {std::chrono::system_clock::from_time_t(0) - nanoseconds(500000000), "1969-12-31T23:59:59.5Z"},
  };
  for (const auto& c : utc) EXPECT_EQ(core::Rfc3339Nano(c.when), c.text);
  // POSIX zone strings count hours west of Greenwich, so -05:30 here means ahead of UTC and prints
  // as +05:30: 14:03:30 becomes 19:33:30.
  setenv("TZ", "XST-05:30", 1);
  tzset();
  EXPECT_EQ(core::Rfc3339Nano(second + std::chrono::seconds(10) + nanoseconds(20)),
            "2022-05-05T19:33:30.00000002+05:30");
  setenv("TZ", "XST+03", 1);
  tzset();
  EXPECT_EQ(core::Rfc3339Nano(second + std::chrono::seconds(11)), "2022-05-05T11:03:31-03:00");
  setenv("TZ", "UTC", 1);
  tzset();
}

}  // namespace
