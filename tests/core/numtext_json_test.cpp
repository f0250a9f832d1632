/*
 * Checks the number-to-text forms and the JSON writer, first against literal text and then against
 * a slower second spelling in namespace plain. There, Decompose splits a value into its shortest
 * digits and the place of its decimal point, and the other functions lay those digits out with or
 * without an exponent. The JSON tests cover escaping, member order and indentation, and hold an
 * object written member by member against the same document written whole.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>

#include "core/json.h"
#include "core/numtext.h"

namespace {

TEST(NumText, DefaultForm) {
  struct Case { double value; const char* text; };
  // The exponent form starts at 1e21 and below 0.0001, and its exponent has at least two digits:
  // 1e20 is written out in full, 0.00001 becomes 1e-05.
  constexpr Case cases[] = {
      {87.53, "87.53"}, {0, "0"}, {1e21, "1e+21"}, {1e20, "100000000000000000000"},
      {0.0001, "0.0001"}, {0.00001, "1e-05"}, {-2.5, "-2.5"}, {0.1 + 0.2, "0.30000000000000004"},
      {123456789, "123456789"}};
  for (const auto& c : cases) EXPECT_EQ(core::FormatV(c.value), c.text) << c.value;
}

TEST(NumText, JsonNumbers) {
  struct Case { double value; const char* text; };
  // JSON numbers stay plain down to 0.000001, and their exponent is not padded: 1e-7, not 1e-07.
  constexpr Case cases[] = {{87.53, "87.53"}, {0, "0"},        {1e21, "1e+21"}, {3.0, "3"},
                            {1e-7, "1e-7"},   {1.5e-7, "1.5e-7"}, {1e-6, "0.000001"}, {-999, "-999"},
                            {-9999999999.0, "-9999999999"}};
  for (const auto& c : cases) EXPECT_EQ(core::FormatJsonNumber(c.value), c.text) << c.value;
}

// The forms spelled out plainly on strings, as the rules above read: the
// shortest digits of the scientific form, placed.
namespace plain {
// The value is 0.digits times ten to the power point: 87.53 has digits 8753 and point 2, 0.001 has
// digits 1 and point -2.
struct Decimal {
  bool negative = false;
  std::string digits;
  int point = 0;
};
// The type matters because the shortest digits depend on it: 0.1f needs only 1 as a float but
// 10000000149011612 once widened to double. The value must be finite, since infinity and NaN have
// no exponent mark to find.
template <typename Float>
Decimal Decompose(Float value) {
  char buffer[64];
  // Without a precision, to_chars writes the fewest digits that read back as the same value. It
  // adds no terminating null, so the returned end pointer bounds the string.
  const std::string text(buffer, std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr);
  Decimal d;
  d.negative = text[0] == '-';
  const size_t e = text.find('e');
  for (size_t k = d.negative ? 1 : 0; k < e; ++k)
    if (text[k] != '.') d.digits += text[k];
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  // Scientific form has one digit before its point, hence the added 1: 8.753e+01 gives point 2.
  d.point = d.digits == "0" ? 1 : std::atoi(text.c_str() + e + 1) + 1;
  return d;
}
// Undoes that shift, so digits 8753 with point 2 become 8.753E+01. The exponent is padded with
// zeros to min_digits, and a lone digit gets no decimal point.
std::string Exponent(const Decimal& d, char e_char, size_t min_digits) {
  std::string out = (d.negative ? "-" : "") + d.digits.substr(0, 1);
  if (d.digits.size() > 1) out += "." + d.digits.substr(1);
  const int exponent = d.digits == "0" ? 0 : d.point - 1;
  std::string digits = std::to_string(std::abs(exponent));
  if (digits.size() < min_digits) digits.insert(0, min_digits - digits.size(), '0');
  return out + e_char + (exponent < 0 ? "-" : "+") + digits;
}
// Three layouts by where the point falls: before the digits (1 with point -2 is 0.001), after them
// (12 with point 4 is 1200), or among them (87.53). Negative zero keeps its sign and gives -0.
std::string Plain(const Decimal& d) {
  const int nd = static_cast<int>(d.digits.size());
  std::string out = d.negative ? "-" : "";
  if (d.point <= 0) return out + "0." + std::string(-d.point, '0') + d.digits;
  if (d.point >= nd) return out + d.digits + std::string(d.point - nd, '0');
  return out + d.digits.substr(0, d.point) + "." + d.digits.substr(d.point);
}
// Exponents from -4 up to but not including limit stay plain. With limit 6, 123456 is plain and
// 1000000 becomes 1e+06; zero is plain whatever the limit.
std::string General(const Decimal& d, int limit) {
  const int exponent = d.point - 1;
  return d.digits != "0" && (exponent < -4 || exponent >= limit) ? Exponent(d, 'e', 2) : Plain(d);
}
}  // namespace plain

// Every form against the plain spelling, for seeded values of every size:
// random bit patterns, short decimals, integers, and both zeros.
TEST(NumText, FormsMatchThePlainSpellingOfTheirRules) {
  std::mt19937_64 draw(20261216);
  // Edge values the random draws would hardly hit: both zeros, the points where the JSON form
  // switches, a value just under 1e21, and the smallest and largest positive doubles.
  std::vector<double> values = {0.0, -0.0, 1e-6, 1e21, 9.999999999999999e20, 5e-324, 1.7976931348623157e308};
  for (int i = 0; i < 20000; ++i) {
    // Random bits reach every exponent, but some of them spell infinity or NaN, which Decompose
    // cannot take.
    uint64_t bits = draw();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    if (std::isfinite(value)) values.push_back(value);
    // The cast to signed comes before the subtraction, since an unsigned remainder below 1000000
    // would wrap round to a huge number.
    values.push_back(static_cast<double>(static_cast<int64_t>(draw() % 2000001) - 1000000) /
                     std::pow(10.0, static_cast<int>(draw() % 12)));
    values.push_back(std::ldexp(static_cast<double>(draw() % 1000), static_cast<int>(draw() % 160) - 80));
  }
  for (double value : values) {
    const plain::Decimal d = plain::Decompose(value);
    EXPECT_EQ(core::FormatV(value), plain::General(d, 21)) << value;
    EXPECT_EQ(core::FormatShortest64(value), plain::General(d, 6)) << value;
    const double magnitude = std::fabs(value);
    // The limits apply to the size without the sign, and zero is kept out of the exponent form
    // although it is below 1e-6.
    EXPECT_EQ(core::FormatJsonNumber(value), magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21)
                                                 ? plain::Exponent(d, 'e', 1)
                                                 : plain::Plain(d))
        << value;
    // Narrowing a large double can give infinity, so the float forms are skipped for it.
    const float single = static_cast<float>(value);
    if (!std::isfinite(single)) continue;
    const plain::Decimal f = plain::Decompose(single);
    EXPECT_EQ(core::FormatShortest32(single), plain::General(f, 6)) << single;
    EXPECT_EQ(core::FormatExponent32Upper(single), plain::Exponent(f, 'E', 2)) << single;
  }
}

TEST(NumText, ShortestForms) {
  EXPECT_EQ(core::FormatShortest64(1000000), "1e+06");
  EXPECT_EQ(core::FormatShortest64(123456), "123456");
  EXPECT_EQ(core::FormatShortest64(0.0001), "0.0001");
  EXPECT_EQ(core::FormatShortest64(0.00001234), "1.234e-05");
  EXPECT_EQ(core::FormatShortest32(0.1f), "0.1");
  EXPECT_EQ(core::FormatShortest32(3.14159274f), "3.1415927");
  // The float is widened first, so its rounding error shows in the digits.
  EXPECT_EQ(core::FormatShortest64(0.1f), "0.10000000149011612");
}

TEST(NumText, Exponent32Upper) {
  EXPECT_EQ(core::FormatExponent32Upper(87.53f), "8.753E+01");
  EXPECT_EQ(core::FormatExponent32Upper(100.0f), "1E+02");
  EXPECT_EQ(core::FormatExponent32Upper(0.0f), "0E+00");
  EXPECT_EQ(core::FormatExponent32Upper(-0.5f), "-5E-01");
}

TEST(JsonWriter, EscapesAndOrder) {
  core::json::Json doc;
  doc["Filename"] = "a<b>&c";
  doc["Modelruns"] = 25;
  doc["Accuracy"] = 87.53;
  doc["Nested"] = core::json::Json::array();
  EXPECT_EQ(core::json::Marshal(doc),
            R"({"Filename":"a\u003cb\u003e\u0026c","Modelruns":25,"Accuracy":87.53,"Nested":[]})");
}

TEST(JsonWriter, IndentedOneBlankPerLevel) {
  core::json::Json doc;
  doc["Algokey"] = "x_json";
  doc["List"] = {1, 2.5};
  // An empty object stays on one line as {} even when the document is indented.
  doc["Obj"] = core::json::Json::object();
  EXPECT_EQ(core::json::MarshalIndent(doc), "{\n \"Algokey\": \"x_json\",\n \"List\": [\n  1,\n  2.5\n ],\n \"Obj\": {}\n}");
}

// Written member by member, an object reads as the document of the same
// members written whole.
TEST(JsonWriter, IndentedObjectIsTheIndentedDocument) {
  // The explicit length must match the five characters of the third text. The fourth has an
  // invalid byte followed by a valid two-byte character.
  const std::string texts[] = {"", "a<b>&c", std::string("q\"\\\n\x01", 5), "\xff\xc3\xa9"};
  const double numbers[] = {0, -0.0, 47, 86.089, 1e21, 1e-7, -3.5};
  core::json::Json doc;
  core::json::IndentedObject object;
  // One counter runs through all three loops, so the keys go T0 to T3, N4 to N10 and I11 to I13
  // and none repeats.
  int n = 0;
  for (const std::string& text : texts) {
    const std::string key = "T" + std::to_string(n++);
    doc[key] = text;
    object.Text(key.c_str(), text);
  }
  for (double number : numbers) {
    const std::string key = "N" + std::to_string(n++);
    doc[key] = number;
    object.Number(key.c_str(), number);
  }
  for (int64_t integer : {int64_t{0}, int64_t{-12}, int64_t{1} << 40}) {
    const std::string key = "I" + std::to_string(n++);
    doc[key] = integer;
    object.Integer(key.c_str(), integer);
  }
  // Finish is called on an rvalue, so the object is given up here and must not be written to
  // again.
  EXPECT_EQ(std::move(object).Finish(), core::json::MarshalIndent(doc));
  EXPECT_EQ(core::json::IndentedObject().Finish(), core::json::MarshalIndent(core::json::Json::object()));
}

TEST(JsonWriter, ControlAndInvalidBytes) {
  EXPECT_EQ(core::json::Quote(std::string("a\x01\n\"\\", 5)), R"("a\u0001\n\"\\")");
  EXPECT_EQ(core::json::Quote("\xff"), R"("\ufffd")");
  EXPECT_EQ(core::json::Quote("\xc3\xa9"), "\"\xc3\xa9\"");
  // Plain runs between characters that need care, at either end too.
  EXPECT_EQ(core::json::Quote("run of text\t<x\r\x7f\xe2\x80\xa8y\xe2\x80\xa9&"),
            R"("run of text\t\u003cx\r)" "\x7f" R"(\u2028y\u2029\u0026")");
  // A three-byte sequence cut after two bytes gives one replacement character for each byte, not
  // one for the whole.
  EXPECT_EQ(core::json::Quote("\xe2\x80"), R"("\ufffd\ufffd")");
}

}  // namespace
