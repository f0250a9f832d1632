/*
 * Checks that CSV text is split into records and that fields are written so that they read back.
 * ReadAll drives a Reader over one text until Next gives false and hands back the records with the
 * reader's status, which tells the end of the text from a malformed record. The writer tests go
 * the other way, through QuoteField for one field and FormatRecord for a whole line, and end by
 * feeding written lines to ReadAll.
 */
#include "data/csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using algoutils::csv::FormatRecord;
using algoutils::csv::QuoteField;
using algoutils::csv::Reader;
using algoutils::csv::Record;
using Fields = std::vector<std::string>;

std::vector<Record> ReadAll(const std::string& text, core::Status* status) {
  Reader reader(text);
  std::vector<Record> records;
  Record record;
  while (reader.Next(&record)) records.push_back(record);
  *status = reader.status();
  // Records read before a failure are returned too, so callers have to look at status.
  return records;
}

TEST(CsvReader, ReadsRecordsWithTheirLines) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<Fields> fields;
    std::vector<int> lines;
  };
  const Case cases[] = {
      {"lf", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}, {1, 2}},
      {"crlf", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}, {1, 2}},
      {"no final line end", "a,b\nc,d", {{"a", "b"}, {"c", "d"}}, {1, 2}},
      {"final lone cr", "a,b\r", {{"a", "b"}}, {1}},
      {"empty lines skipped", "\na,b\n\n\r\nc,d\n\n", {{"a", "b"}, {"c", "d"}}, {2, 5}},
      {"blanks kept", " a , b \n", {{" a ", " b "}}, {1}},
      {"empty fields", "a,,\n,b\n", {{"a", "", ""}, {"", "b"}}, {1, 2}},
      {"trailing comma at end", "a,b,", {{"a", "b", ""}}, {1}},
      {"quoted comma and quotes", "\"x,y\",\"he said \"\"hi\"\"\"\n", {{"x,y", "he said \"hi\""}}, {1}},
      {"quoted empty", "\"\",a\n", {{"", "a"}}, {1}},
      {"quoted line break", "\"two\nlines\",x\nnext,y\n", {{"two\nlines", "x"}, {"next", "y"}}, {1, 3}},
      {"quoted crlf reads as lf", "\"two\r\nlines\"\r\nz\r\n", {{"two\nlines"}, {"z"}}, {1, 3}},
      {"quoted then crlf", "\"a\",\"b\"\r\n\"c\",d", {{"a", "b"}, {"c", "d"}}, {1, 2}},
      {"cr inside unquoted field kept", "a\rb,c\n", {{"a\rb", "c"}}, {1}},
      {"byte-order mark opening the text", "\xEF\xBB\xBF" "Date,b\nc,d\n", {{"Date", "b"}, {"c", "d"}}, {1, 2}},
      {"byte-order mark before a quoted field", "\xEF\xBB\xBF\"a\",b\n", {{"a", "b"}}, {1}},
      {"byte-order mark before an empty line", "\xEF\xBB\xBF\na\n", {{"a"}}, {2}},
      {"byte-order mark elsewhere kept", "a,\xEF\xBB\xBF" "b\n\xEF\xBB\xBF" "c\n",
       {{"a", "\xEF\xBB\xBF" "b"}, {"\xEF\xBB\xBF" "c"}}, {1, 2}},
      {"byte-order mark alone", "\xEF\xBB\xBF", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core::Status status;
    std::vector<Record> records = ReadAll(c.text, &status);
    ASSERT_TRUE(status.ok()) << status.message();
    // A wrong count ends the test here, because the loop indexes fields and lines by record.
    ASSERT_EQ(records.size(), c.fields.size());
    for (size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(records[i].fields, c.fields[i]);
      EXPECT_EQ(records[i].line, c.lines[i]);
    }
  }
}

TEST(CsvReader, MalformedRecordNamesItsLine) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"a,b\nc,\"d\n", "line 2: missing closing quote"},
      {"a,b\n\nc,d\"e\n", "line 3: quote inside an unquoted field"},
      {"a,b\n\"c\"x,d\n", "line 2: text after a closing quote"},
      {"\"a\nb\" c\n", "line 2: text after a closing quote"},
  };
  for (const Case& c : cases) {
    core::Status status;
    ReadAll(c.text, &status);
    EXPECT_FALSE(status.ok()) << c.text;
    EXPECT_EQ(status.message(), c.error) << c.text;
  }
}

TEST(CsvReader, RecordsBeforeAnErrorAreDelivered) {
  Reader reader("a,b\n\"c\n");
  Record record;
  EXPECT_TRUE(reader.Next(&record));
  EXPECT_FALSE(reader.Next(&record));
  EXPECT_FALSE(reader.status().ok());
  EXPECT_FALSE(reader.Next(&record));  // stays failed
}

// A comma, a quote, a line feed, a carriage return or a leading blank calls for quotes, but a
// trailing blank does not; quotes inside the field are doubled.
TEST(CsvWriter, QuotesOnlyWhereNeeded) {
  struct Case {
    const char* field;
    const char* written;
  };
  constexpr Case cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"1.5e-05", "1.5e-05"},
      {"a,b", "\"a,b\""},
      {"say \"x\"", "\"say \"\"x\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
      {" lead", "\" lead\""},
      {"trail ", "trail "},
  };
  for (const Case& c : cases) EXPECT_EQ(QuoteField(c.field), c.written) << c.field;
}

TEST(CsvWriter, WrittenRecordsReadBackUnchanged) {
  const Fields fields = {"Date", "a,b", "say \"x\"", "", " lead", "two\nlines", "2.5"};
  const std::string line = FormatRecord(fields);
  EXPECT_EQ(line.back(), '\n');
  core::Status status;
  // The two lines can be joined directly because each ends in a line feed. The break inside a
  // quoted field must not split a record, so exactly two are expected.
  std::vector<Record> records = ReadAll(line + line, &status);
  ASSERT_TRUE(status.ok()) << status.message();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].fields, fields);
  EXPECT_EQ(records[1].fields, fields);
}

}  // namespace
