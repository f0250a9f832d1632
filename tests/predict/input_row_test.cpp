/*
 * Checks how the text of one prediction request becomes a row of numbers. ReadInputRow splits the
 * text at commas, strips blanks around the parts and reads them as finite decimal numbers. A part
 * that fails makes the whole row fail, with a message that gives its position, its text and, where
 * known, the input's name.
 */
#include "predict/input_row.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using predict::ReadInputRow;

TEST(ReadInputRow, NumbersWithBlanksAroundThem) {
  struct Case {
    const char* inputdata;
    std::vector<double> values;
  };
  // A row may hold fewer values than there are names, as "7" does. The "-0" case does not check
  // the sign, because -0.0 and 0.0 compare equal.
  const Case cases[] = {
      {"20,5.0,15", {20, 5, 15}},
      {"20, 5.0,15", {20, 5, 15}},
      {" 20 ,\t5.0\t, 15 ", {20, 5, 15}},
      {"-1.5,+3,1e-3", {-1.5, 3, 0.001}},
      {"7", {7}},
      {".5,5.", {0.5, 5}},
      {"-0", {-0.0}},
  };
  for (const Case& c : cases) {
    auto row = ReadInputRow(c.inputdata, "Date,a,b,c");
    ASSERT_TRUE(row.ok()) << c.inputdata << ": " << row.message();
    EXPECT_EQ(*row, c.values) << c.inputdata;
  }
}

// Each value that is not a finite number is named with its position and, when
// the record names them, the input it stands for.
TEST(ReadInputRow, ValuesThatAreNoFiniteNumbersAreNamed) {
  struct Case {
    std::string inputdata;
    const char* fieldnames;
    const char* error;
  };
  // Positions count from 1, and the first field name belongs to the row label, so value 2 is input
  // b. Text that is no number, a non-finite value and an overflow such as 1e999 have separate
  // messages. Empty inputdata counts as one empty value, not as a row of none.
  const Case cases[] = {
      {"20,abc,15", "Date,a,b,c", "inputdata value 2 \"abc\" (input b) cannot be read as a number"},
      {"20,,15", "Date,a,b,c", "inputdata value 2 \"\" (input b) cannot be read as a number"},
      {"20,  ,15", "Date,a,b,c", "inputdata value 2 \"\" (input b) cannot be read as a number"},
      {"20,5,", "Date,a,b,c", "inputdata value 3 \"\" (input c) cannot be read as a number"},
      {"nan,5,15", "Date,a,b,c", "inputdata value 1 \"nan\" (input a) is not a finite number"},
      {"1,-inf,15", "Date,a,b,c", "inputdata value 2 \"-inf\" (input b) is not a finite number"},
      {"1,2,Infinity", "Date,a,b,c", "inputdata value 3 \"Infinity\" (input c) is not a finite number"},
      {"1e999,2,3", "Date,a,b,c", "inputdata value 1 \"1e999\" (input a) is out of range"},
      // Full-width digits one and zero.
      {"\xEF\xBC\x91\xEF\xBC\x90,2,3", "Date,a,b,c",
       "inputdata value 1 \"\xEF\xBC\x91\xEF\xBC\x90\" (input a) cannot be read as a number"},
      {"1,2 3,4", "Date,a,b,c", "inputdata value 2 \"2 3\" (input b) cannot be read as a number"},
      {"1,0x10,4", "Date,a,b,c", "inputdata value 2 \"0x10\" (input b) cannot be read as a number"},
      {"1,+-2,4", "Date,a,b,c", "inputdata value 2 \"+-2\" (input b) cannot be read as a number"},
      {"1,2,3,x", "Date,a,b,c", "inputdata value 4 \"x\" cannot be read as a number"},  // no name for it
      {"abc", "", "inputdata value 1 \"abc\" cannot be read as a number"},           // a record without names
      {"", "", "inputdata value 1 \"\" cannot be read as a number"},
  };
  for (const Case& c : cases) {
    auto row = ReadInputRow(c.inputdata, c.fieldnames);
    ASSERT_FALSE(row.ok()) << c.inputdata;
    EXPECT_EQ(row.message(), c.error) << c.inputdata;
  }
}

}  // namespace
