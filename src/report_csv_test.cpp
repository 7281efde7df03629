/*
 * Checks the CSV functions against exact strings, calling them directly and not through the
 * format's callbacks. One test covers the quoting of single fields, one a whole report from header
 * to totals, and one the largest count. Each test builds its own string, so none depends on
 * another.
 */
#include "report_csv.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "records.h"

namespace {

struct TextCase {
    std::string_view input;
    std::string_view expected;
};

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
        // The text already there shows that the function appends and leaves earlier content alone.
        std::string out = "kept,";
        append_csv_field(out, c.input);
        EXPECT_EQ(out, "kept," + std::string(c.expected)) << '"' << c.input << '"';
    }
}

TEST(CsvRecords, HaveSevenFieldsAndEndInALineFeed) {
    std::string out;
    append_csv_header(out);
    // The comma in the name would split this record into eight fields if it were not quoted.
    append_csv_counted(out, "src/a,b.c", FileCounts{12, 3, 2, 1, 17});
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

TEST(CsvRecords, CountsAreWrittenInFull) {
    std::string out;
    // The first count is the largest 64-bit value, whose 20 digits fill the buffer of
    // `append_count` completely.
    append_csv_counted(out, "big", FileCounts{18446744073709551615u, 0, 100000, 0, 1});
    EXPECT_EQ(out, "big,counted,18446744073709551615,0,100000,0,1\n");
}

}  // namespace
