/*
 * Compares whole reports, byte for byte, as a table, as CSV and as JSON. One fixed run of calls,
 * from start_report through the files and failures to finish_report, appends to a single string,
 * so the same events can be set side by side in each format. Smaller tests cover the lookup of a
 * format by name and how control characters in names are shown.
 */
#include "report.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "records.h"
#include "report_table.h"
#include "test_support.h"

namespace {

// The lookup is tested before each -> because an unknown name gives a result that is false. The
// table is asked for by the empty name, so "table" is refused like any other unknown word; case
// and spaces are not forgiven.
TEST(ReportFormatNamed, TakesOnlyTheExactLowerCaseNames) {
    ASSERT_TRUE(report_format_named(""));
    EXPECT_EQ(report_format_named("")->name, "");
    EXPECT_FALSE(report_format_named("")->is_data);
    ASSERT_TRUE(report_format_named("csv"));
    EXPECT_EQ(report_format_named("csv")->name, "csv");
    ASSERT_TRUE(report_format_named("json"));
    EXPECT_EQ(report_format_named("json")->name, "json");
    for (const std::string_view other : {"CSV", "Json", " csv", "csv ", "table", "xml", "c"}) {
        EXPECT_FALSE(report_format_named(other)) << '"' << other << '"';
    }
}

// Two files counted, one that could not be opened and a name that matched nothing, in that
// order through the one interface: what each format makes of them, and the sums it was given.
struct WholeReport {
    Report report;
    std::string out;

    explicit WholeReport(std::string_view format) { report.format = report_format_named(format); }

    // Meant to be called once for each object: neither the text nor the sums are reset here.
    void run() {
        start_report(report, out);
        report_counted_file(report, "SRC/A.C", "src/a.c", FileCounts{2, 0, 1, 0, 3}, out);
        report_failed_file(report, "SRC/LOCKED.C", "src/locked.c", RecordStatus::cannot_open, out);
        report_no_match(report, "*.Q", out);
        report_counted_file(report, "SRC/B.C", "src/b.c", FileCounts{1, 0, 2, 1, 3}, out);
        finish_report(report, out);
    }
};

// The failed file gets a message and the unmatched name nothing, and neither adds to the sums. Of
// 6 lines in all, 3 give 50 and 1 commented gives 16. The foot mirrors the head: separator first,
// then the heading.
TEST(Report, TableHasRowsTheFailureAndTheTotalsSection) {
    WholeReport whole("");
    whole.run();
    const std::string heading =
        std::string(heading_line_1) + "\n" + std::string(heading_line_2) + "\n";
    const std::string separator = std::string(separator_line) + "\n";
    EXPECT_EQ(whole.out,
              heading + separator +
                  "                   SRC/A.C     2  66     0   0     1  33     0   0     3\n"
                  "Cannot open file SRC/LOCKED.C for read.\n"
                  "                   SRC/B.C     1  33     0   0     2  66     1  33     3\n" +
                  separator +
                  "                   Totals:     3  50     0   0     3  50     1  16     6\n" +
                  separator + heading);
    EXPECT_EQ(whole.report.files_counted, 2u);
    // The extra parentheses keep the preprocessor from splitting the braces at their commas.
    EXPECT_EQ(whole.report.totals, (FileCounts{3, 0, 3, 1, 6}));
}

TEST(AppendShown, ShowsEveryControlCharacterAsAQuestionMark) {
    std::string shown = "quesk: ";
    // The length is given because the text starts with a NUL, which would otherwise end it at
    // once. Bytes from 0x80 up pass unchanged, even the lone \x80 that is not valid UTF-8.
    append_shown(shown, std::string_view("\0a\x01\tb\nc\rd\x1B[31m\x1F\x7F \x80\xC3\xA9~", 21));
    EXPECT_EQ(shown, "quesk: ?a??b?c?d?[31m?? \x80\xC3\xA9~");
}

// The table's line for a file that cannot be opened shows its control characters as '?'; the
// data formats keep the exact name.
TEST(Report, FailureLineShowsControlCharactersDataKeepsThem) {
    // Name and path differ in case, so the expected texts also show which one each format uses.
    const std::string_view name = "SRC/ESC\x1B[31mRED\nX\r.C";
    const std::string_view path = "src/esc\x1B[31mred\nx\r.c";
    std::string table;
    Report table_report;
    table_report.format = report_format_named("");
    report_failed_file(table_report, name, path, RecordStatus::cannot_open, table);
    EXPECT_EQ(table, "Cannot open file SRC/ESC?[31mRED?X?.C for read.\n");

    std::string csv;
    Report csv_report;
    csv_report.format = report_format_named("csv");
    report_failed_file(csv_report, name, path, RecordStatus::cannot_open, csv);
    // The line breaks in the path force the quotes. The five count fields stay empty, not 0, so a
    // failure can't pass for an empty file.
    EXPECT_EQ(csv, "\"src/esc\x1B[31mred\nx\r.c\",cannot_open,,,,,\n");
}

TEST(Report, DataNamesFilesByTheirPathsAndHasEveryName) {
    WholeReport csv("csv");
    csv.run();
    EXPECT_EQ(csv.out,
              "name,status,code,comment,blank,commented,total\n"
              "src/a.c,counted,2,0,1,0,3\n"
              "src/locked.c,cannot_open,,,,,\n"
              "*.Q,no_match,,,,,\n"
              "src/b.c,counted,1,0,2,1,3\n"
              ",totals,3,0,3,1,6\n");

    // The failures were reported before b.c was, yet they come after it: they are held back until
    // the list of files is closed.
    WholeReport json("json");
    json.run();
    EXPECT_EQ(json.out,
              "{\"files\":[\n"
              "{\"name\":\"src/a.c\",\"code\":2,\"comment\":0,\"blank\":1,\"commented\":0,"
              "\"total\":3},\n"
              "{\"name\":\"src/b.c\",\"code\":1,\"comment\":0,\"blank\":2,\"commented\":1,"
              "\"total\":3}\n"
              "],\n"
              "\"failures\":[\n"
              "{\"name\":\"src/locked.c\",\"status\":\"cannot_open\"},\n"
              "{\"name\":\"*.Q\",\"status\":\"no_match\"}\n"
              "],\n"
              "\"totals\":{\"code\":3,\"comment\":0,\"blank\":3,\"commented\":1,\"total\":6}}\n");
}

}  // namespace
