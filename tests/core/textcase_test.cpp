#include "core/textcase.h"

#include "core/blanks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(EqualIgnoringCase, FoldsLettersOfEveryScript) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"Sales", "sALES", true},
      {"\xC3\x84rger", "\xC3\xA4rger", true},  // Ärger / ärger
      {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1",
       true},  // ΣΟΦΙΑ / σοφια
      {"\xD0\x9F\xD0\xA0\xD0\x9E\xD0\x94\xD0\x90\xD0\x96\xD0\x98",
       "\xD0\xBF\xD1\x80\xD0\xBE\xD0\xB4\xD0\xB0\xD0\xB6\xD0\xB8", true},  // ПРОДАЖИ / продажи
      {"\xC3\x84rger", "Arger", false},                                    // a letter is not its base letter
      {"\xC3\xA4", "a\xCC\x88", false},  // precomposed and combining forms differ
      {"Y", "Y2", false},
      {"Y2", "Y", false},
      {"", "", true},
      {"\xC3", "\xC3", true},  // a cut sequence matches itself only
      {"\xC3", "\xE3", false},
      {"\xFF\x41", "\xFF\x61", true},  // a stray byte, then A / a: the rest is still folded
      {"\xC3\xA4", "\xC3", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(core::EqualIgnoringCase(c.a, c.b), c.equal) << '"' << c.a << "\" vs \"" << c.b << '"';
  }
}

// A name equal to one of the names wins over an earlier one that differs in
// letter case only.
TEST(FindName, ExactBeforeLetterCaseIgnored) {
  const std::vector<std::string> names = {"Date", "Y", "a", "y", "\xC3\x84rger", "Y"};
  struct Case {
    const char* name;
    size_t position;
  };
  const Case cases[] = {
      {"y", 3},  {"Y", 1},  {"A", 2},  {"a", 2},  {"DATE", 0}, {"\xC3\xA4RGER", 4},
      {"b", 6},  {"", 6},   {"Y ", 6},  // blanks count: callers trim what they must
  };
  for (const Case& c : cases) EXPECT_EQ(core::FindName(names, c.name), c.position) << c.name;
  EXPECT_EQ(core::FindName({}, "y"), 0u);
}

TEST(WithoutBlanks, SpacesAndTabsAroundTheText) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {{"a", "a"},      {" a", "a"},       {"a\t", "a"}, {" \t a b \t", "a b"},
                        {"", ""},        {" \t ", ""},      {"\na\n", "\na\n"},  // line ends are no blanks
                        {"\xC2\xA0" "1", "\xC2\xA0" "1"}};  // nor is a no-break space
  for (const Case& c : cases) EXPECT_EQ(core::WithoutBlanks(c.text), c.expected) << '"' << c.text << '"';
}

}  // namespace
