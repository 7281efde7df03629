/*
 * Pins the exact bytes of the CSV and JSON output, since scripts that parse the report depend on
 * them. Small helpers are checked first through tables of inputs and expected text; later tests
 * chain the append calls into one string, as a report would, and compare the whole. Inputs with a
 * NUL byte use the sv suffix, because a view made from a plain literal would end at the NUL.
 */
#include "data_format.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "records.h"

namespace {

using namespace std::string_view_literals;

TEST(ReportFormatNamed, TakesOnlyTheExactLowerCaseNames) {
    EXPECT_EQ(report_format_named(""), ReportFormat::table);
    EXPECT_EQ(report_format_named("csv"), ReportFormat::csv);
    EXPECT_EQ(report_format_named("json"), ReportFormat::json);
    // "table" is refused as well: the table format is chosen by the empty name alone.
    for (const std::string_view other : {"CSV", "Json", " csv", "csv ", "table", "xml", "c"}) {
        EXPECT_FALSE(report_format_named(other)) << '"' << other << '"';
    }
}

// The views point at string literals, which outlive the tests, so the cases own nothing.
struct TextCase {
    std::string_view input;
    std::string_view expected;
};

// The pairs to compare are those with a comma, quote, line feed or carriage return, which gain
// quotes, and those with a space, semicolon, tab or Latin-1 byte, which do not. A lone double
// quote becomes four: the outer two and the doubled one.
TEST(AppendCsvField, QuotesOnlyWhatWouldSplitTheRecord) {
    const TextCase cases[] = {
        {"", ""},
        {"src/main.c", "src/main.c"},
        {"my file.c", "my file.c"},
        {" lead.c", " lead.c"},
        {"caf\xE9.c", "caf\xE9.c"},
        {"a,b.c", "\"a,b.c\""},
        {"say \"hi\".c", "\"say \"\"hi\"\".c\""},
        {"\"", "\"\"\"\""},
        {"new\nline.c", "\"new\nline.c\""},
        {"cr\r.c", "\"cr\r.c\""},
        {"a;b\tc", "a;b\tc"},
    };
    for (const TextCase& c : cases) {
        // Text already in the string shows that the field is appended and what stood there is
        // kept.
        std::string out = "kept,";
        append_csv_field(out, c.input);
        EXPECT_EQ(out, "kept," + std::string(c.expected)) << '"' << c.input << '"';
    }
}

TEST(CsvRecords, HaveSevenFieldsAndEndInALineFeed) {
    std::string out;
    append_csv_header(out);
    append_csv_counted(out, "src/a,b.c", FileCounts{12, 3, 2, 1, 17});
    // Both kinds of failure must keep the seven columns, with the five counts empty instead of
    // zero, so that a reader can tell "not counted" from "counted as 0".
    append_csv_failure(out, "locked.c", RecordStatus::cannot_open);
    append_csv_failure(out, "a.cc", RecordStatus::no_match);
    append_csv_totals(out, FileCounts{12, 3, 2, 1, 17});
    EXPECT_EQ(out,
              "name,status,code,comment,blank,commented,total\n"
              "\"src/a,b.c\",counted,12,3,2,1,17\n"
              "locked.c,cannot_open,,,,,\n"
              "a.cc,no_match,,,,,\n"
              ",totals,12,3,2,1,17\n");
}

// The first count is the largest 64-bit value, whose 20 digits fill the buffer in append_number
// completely; 100000 shows that no digit grouping is added.
TEST(CsvRecords, CountsAreWrittenInFull) {
    std::string out;
    append_csv_counted(out, "big", FileCounts{18446744073709551615u, 0, 100000, 0, 1});
    EXPECT_EQ(out, "big,counted,18446744073709551615,0,100000,0,1\n");
}

// Several valid cases sit on a limit: ED 9F BF is U+D7FF, the last value before the surrogates,
// and F4 8F BF BF is U+10FFFF, the last of all. Their invalid neighbours, ED A0 80 and F4 90 80
// 80, are one step further.
TEST(IsValidUtf8, AcceptsWellFormedSequencesOnly) {
    for (const std::string_view valid :
         {""sv, "plain.c"sv, "caf\xC3\xA9"sv, "\xE2\x82\xAC"sv, "\xF0\x9F\x98\x80"sv,
          "\xEF\xBF\xBF"sv, "\xF4\x8F\xBF\xBF"sv, "\xED\x9F\xBF"sv, "nul\0inside"sv}) {
        EXPECT_TRUE(is_valid_utf8(valid)) << valid;
    }
    for (const std::string_view invalid : {
             "caf\xE9.c"sv,         // Latin-1
             "\x80"sv,              // a continuation byte alone
             "\xC0\xAF"sv,          // overlong '/'
             "\xC1\xBF"sv,          // overlong
             "\xE0\x80\xAF"sv,      // overlong
             "\xF0\x80\x80\xAF"sv,  // overlong
             "\xED\xA0\x80"sv,      // a surrogate
             "\xF4\x90\x80\x80"sv,  // past U+10FFFF
             "\xF5\x80\x80\x80"sv,  // no such lead byte
             "\xC3"sv,              // cut short at the end
             "\xE2\x82"sv,          // cut short at the end
             "\xE2\x82z"sv,         // cut short by an ASCII byte
             "\xFF"sv,
         }) {
        EXPECT_FALSE(is_valid_utf8(invalid)) << invalid;
    }
}

TEST(AppendJsonString, EscapesQuotesBackslashesAndControlCharacters) {
    const TextCase cases[] = {
        {"", "\"\""},
        {"src/main.c", "\"src/main.c\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"src\\main.c", "\"src\\\\main.c\""},
        {"new\nline\r\t\b\f", "\"new\\nline\\r\\t\\b\\f\""},
        {"\x01\x1F"sv, "\"\\u0001\\u001f\""},
        {"nul\0byte"sv, "\"nul\\u0000byte\""},
        {"esc\x1B[0m", "\"esc\\u001b[0m\""},
        {"del\x7F", "\"del\x7F\""},
        {"a,b c/", "\"a,b c/\""},
    };
    for (const TextCase& c : cases) {
        std::string out;
        append_json_string(out, c.input);
        EXPECT_EQ(out, c.expected) << c.input;
    }
}

// The number of replacements shows where next_sequence stops. F0 9F 98 is a good beginning cut
// short, so it becomes one; in F4 90 80 80 the second byte is already out of range, so each of the
// four bytes gets its own.
TEST(AppendJsonString, KeepsUtf8AndReplacesEachIllFormedPartByOneReplacementCharacter) {
    constexpr std::string_view fffd = "\xEF\xBF\xBD";
    const std::string replaced = std::string(fffd);
    const TextCase cases[] = {
        {"caf\xC3\xA9.c", "\"caf\xC3\xA9.c\""},
        {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
        {"\xE2\x82\xAC", "\"\xE2\x82\xAC\""},
    };
    for (const TextCase& c : cases) {
        std::string out;
        append_json_string(out, c.input);
        EXPECT_EQ(out, c.expected) << c.input;
    }
    // The replacements follow the Unicode practice of one U+FFFD for each maximal part of an
    // ill-formed sequence, as Python's errors="replace" does.
    const std::pair<std::string_view, std::string> replacing[] = {
        {"caf\xE9.c", "caf" + replaced + ".c"},
        {"\xE2\x82", replaced},
        {"\xE2\x82z", replaced + "z"},
        {"\xF0\x9F\x98", replaced},
        {"\xC0\xAF", replaced + replaced},
        {"\xED\xA0\x80", replaced + replaced + replaced},
        {"\xF4\x90\x80\x80", replaced + replaced + replaced + replaced},
        {"\x80\x80", replaced + replaced},
        {"\xE9\"", replaced + "\\\""},
    };
    // The expected texts leave out the outer quotes, which are added in the comparison. In the
    // case E9 followed by a quote, the quote must not be swallowed by the broken sequence: it is
    // still escaped, or the JSON string would end early.
    for (const auto& [input, expected] : replacing) {
        std::string out;
        append_json_string(out, input);
        EXPECT_EQ(out, "\"" + expected + "\"") << input;
    }
}

TEST(JsonDocument, HoldsTheFilesTheHeldFailuresAndTheTotals) {
    std::string failures;
    // The failures count their own first record, separately from the files, because they form a
    // list of their own inside the document.
    append_json_failure(failures, "locked.c", RecordStatus::cannot_open, true);
    append_json_failure(failures, "caf\xE9.cc", RecordStatus::no_match, false);

    std::string out;
    append_json_document_start(out);
    // The counts given here are written as they come; the formatter does not add them up, so the
    // totals below are passed in by the test.
    append_json_counted(out, "a.c", FileCounts{1, 2, 2, 1, 5}, true);
    append_json_counted(out, "sub/b \"2\".c", FileCounts{1, 0, 0, 0, 1}, false);
    append_json_document_end(out, failures, FileCounts{2, 2, 2, 1, 6});
    EXPECT_EQ(out,
              "{\"files\":[\n"
              "{\"name\":\"a.c\",\"code\":1,\"comment\":2,\"blank\":2,\"commented\":1,"
              "\"total\":5},\n"
              "{\"name\":\"sub/b \\\"2\\\".c\",\"code\":1,\"comment\":0,\"blank\":0,"
              "\"commented\":0,\"total\":1}\n"
              "],\n"
              "\"failures\":[\n"
              "{\"name\":\"locked.c\",\"status\":\"cannot_open\"},\n"
              "{\"name\":\"caf\xEF\xBF\xBD.cc\",\"name_hex\":\"636166e92e6363\","
              "\"status\":\"no_match\"}\n"
              "],\n"
              "\"totals\":{\"code\":2,\"comment\":2,\"blank\":2,\"commented\":1,\"total\":6}}\n");
}

// With no records there is no separator, so the line break inside each empty list comes from the
// closing text alone.
TEST(JsonDocument, WithNothingCountedHasEmptyListsAndZeroTotals) {
    std::string out;
    append_json_document_start(out);
    append_json_document_end(out, "", FileCounts{});
    EXPECT_EQ(out,
              "{\"files\":[\n"
              "],\n"
              "\"failures\":[\n"
              "],\n"
              "\"totals\":{\"code\":0,\"comment\":0,\"blank\":0,\"commented\":0,\"total\":0}}\n");
}

// A name with valid non-ASCII characters gets no hex, since its JSON string already holds its
// exact bytes.
TEST(JsonRecords, NameHexOnlyForNamesThatAreNotUtf8) {
    std::string out;
    append_json_counted(out, "caf\xC3\xA9", FileCounts{}, true);
    EXPECT_EQ(out.find("name_hex"), std::string::npos) << out;
    // The records append, so without this the second search would also run over the first record.
    out.clear();
    append_json_counted(out, "\xFF\x00z"sv, FileCounts{}, true);
    // The NUL is escaped in the name and is 00 in the hex, so neither form stops at it. The
    // trailing comma in the searched text also checks that the counts follow the hex.
    EXPECT_NE(out.find("\"name\":\"\xEF\xBF\xBD\\u0000z\",\"name_hex\":\"ff007a\","),
              std::string::npos)
        << out;
}

}  // namespace
