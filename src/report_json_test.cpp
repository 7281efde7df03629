/*
 * Checks the JSON functions against exact text, calling them directly and not through the format's
 * callbacks. Two tests cover the escaping of single strings, first for control characters and then
 * for valid and ill-formed UTF-8. Two more build whole documents, with records and without, and
 * the last looks at when a name gets its hex member. As no `Report` is involved, the tests pass
 * the `first` flags and the held failures themselves.
 */
#include "report_json.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "records.h"

namespace {

using namespace std::string_view_literals;

struct TextCase {
    std::string_view input;
    std::string_view expected;
};

TEST(AppendJsonString, EscapesQuotesBackslashesAndControlCharacters) {
    // The `sv` suffix matters for the input with a NUL inside: a view made from a plain literal
    // would end at the NUL, and the rest of the bytes would go untested.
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

TEST(AppendJsonString, KeepsUtf8AndReplacesEachIllFormedPartByOneReplacementCharacter) {
    constexpr std::string_view fffd = "\xEF\xBF\xBD";
    // A string rather than a view, so that the expected texts below can be joined with `+`.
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
    // In the input E2 82 z, the first two bytes begin a valid sequence and give one replacement,
    // and z is kept. In ED A0 80, A0 may not follow ED, so each byte stands alone and gives three.
    // The last input shows that a broken sequence does not swallow the quote after it, which must
    // still be escaped or it would end the string early.
    for (const auto& [input, expected] : replacing) {
        std::string out;
        append_json_string(out, input);
        EXPECT_EQ(out, "\"" + expected + "\"") << input;
    }
}

TEST(JsonDocument, HoldsTheFilesTheHeldFailuresAndTheTotals) {
    // Failures are built in a string of their own before the document, as the format does with
    // `held`, so they have their own `first` flag, separate from that of the files.
    std::string failures;
    append_json_failure(failures, "locked.c", RecordStatus::cannot_open, true);
    append_json_failure(failures, "caf\xE9.cc", RecordStatus::no_match, false);

    std::string out;
    append_json_document_start(out);
    append_json_counted(out, "a.c", FileCounts{1, 2, 2, 1, 5}, true);
    append_json_counted(out, "sub/b \"2\".c", FileCounts{1, 0, 0, 0, 1}, false);
    // The totals are passed in ready-made; the function writes them as given and adds nothing up.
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

TEST(JsonDocument, WithNothingCountedHasEmptyListsAndZeroTotals) {
    std::string out;
    append_json_document_start(out);
    // Without records no separator is written, so the line feed inside each pair of brackets comes
    // from this closing call alone.
    append_json_document_end(out, "", FileCounts{});
    EXPECT_EQ(out,
              "{\"files\":[\n"
              "],\n"
              "\"failures\":[\n"
              "],\n"
              "\"totals\":{\"code\":0,\"comment\":0,\"blank\":0,\"commented\":0,\"total\":0}}\n");
}

TEST(JsonRecords, NameHexOnlyForNamesThatAreNotUtf8) {
    std::string out;
    append_json_counted(out, "caf\xC3\xA9", FileCounts{}, true);
    EXPECT_EQ(out.find("name_hex"), std::string::npos) << out;
    out.clear();
    // The suffix keeps the NUL in the name. Only 0xFF is ill-formed: it becomes U+FFFD, while the
    // NUL is valid UTF-8 and is escaped. The hex member covers all three bytes, ff 00 7a, not just
    // the bad one.
    append_json_counted(out, "\xFF\x00z"sv, FileCounts{}, true);
    EXPECT_NE(out.find("\"name\":\"\xEF\xBF\xBD\\u0000z\",\"name_hex\":\"ff007a\","),
              std::string::npos)
        << out;
}

}  // namespace
