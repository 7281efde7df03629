#include "report.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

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

}  // namespace
