// Empty input that comes without any storage behind it (a default string_view, the data() of an
// empty vector): it counts as nothing, or as one blank piece, and never reaches memchr.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "line_counter.h"

namespace {

const Delimiters c_style{"/*", "*/"};

TEST(EmptyInputWithoutStorage, PieceIsBlank) {
    FileCounts counts;
    bool in_comment = true;
    classify_line(std::string_view(), c_style, in_comment, counts);
    EXPECT_EQ(counts.blank, 1u);
    EXPECT_EQ(counts.code + counts.comment + counts.commented, 0u);
    EXPECT_TRUE(in_comment);
}

TEST(EmptyInputWithoutStorage, BlockAddsNothing) {
    const std::string text = "/* a\nb";
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    CountState state;
    count_block(state, bytes, 3, c_style);
    count_block(state, nullptr, 0, c_style);
    count_block(state, bytes + 3, text.size() - 3, c_style);
    count_block(state, nullptr, 0, c_style);
    const FileCounts counts = finish_count(state, c_style);
    EXPECT_EQ(counts.comment, 2u);
    EXPECT_EQ(counts.total, 2u);
}

}  // namespace
