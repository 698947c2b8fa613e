// Laying a printed table across the page: smaller type first, then wrapped
// texts, then bands of pages that repeat the key column.
#include "presentation/report_layout.h"

#include <gtest/gtest.h>
#include <numeric>
#include <set>

namespace quill {

namespace {

constexpr double kPadding = 10;

double Sum(const std::vector<double>& widths)
{
    return std::accumulate(widths.begin(), widths.end(), 0.0);
}

// `count` columns of dates (6 ems, never wrapping) and, at `textAt`, one of
// text (30 ems on one line, 5 ems for its longest word).
std::vector<ReportColumnSize> Columns(int count, int textAt = 0)
{
    std::vector<ReportColumnSize> columns(std::size_t(count), {.widest = 6, .least = 6});
    columns[std::size_t(textAt)] = {.widest = 30, .least = 5, .wraps = true};
    return columns;
}

} // namespace

TEST(ReportLayout, ShrinksTheTypeThenWrapsThenGoesOnToMorePages)
{
    const struct
    {
        const char* what;
        int columns;
        double page;
        double points; // expected
        int bands;     // expected
    } cases[] = {
        {"fits as it is", 4, 1000, 9, 1},                // 4 x 10 + 48 x 9 = 472
        {"fits a point smaller", 8, 660, 8, 1},          // 80 + 72 x 8 = 656; 692 at 8.5
        {"fits at the smallest size", 8, 590, 7, 1},     // 80 + 72 x 7.5 = 620 > 590
        {"fits only when the text wraps", 8, 450, 7, 1}, // 80 + 72 x 7 = 584; least 80 + 47 x 7
        {"two bands", 12, 450, 7, 2},
        {"many bands", 24, 200, 7, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<ReportColumnSize> columns = Columns(c.columns);
        const ReportLayout layout = LayOutReport(columns, 0, c.page, 9, kPadding);
        EXPECT_EQ(layout.points, c.points);
        ASSERT_EQ(int(layout.bands.size()), c.bands);
        std::set<int> printed;
        for (const ReportLayout::Band& band : layout.bands) {
            ASSERT_EQ(band.columns.size(), band.widths.size());
            EXPECT_EQ(band.columns.front(), 0) << "every band starts with the key column";
            EXPECT_LE(Sum(band.widths), c.page + 1e-6);
            for (std::size_t i = 0; i < band.columns.size(); ++i) {
                const ReportColumnSize& size = columns[std::size_t(band.columns[i])];
                // Nothing narrower than its longest word, nothing wider than its text.
                EXPECT_GE(band.widths[i] + 1e-6, size.least * layout.points + kPadding);
                EXPECT_LE(band.widths[i], size.widest * layout.points + kPadding + 1e-6);
            }
            printed.insert(band.columns.begin(), band.columns.end());
        }
        EXPECT_EQ(int(printed.size()), c.columns) << "every column is printed";
    }
}

TEST(ReportLayout, AWrappingTextGivesWayBeforeOtherColumns)
{
    // 80 + 72 x 7 = 584 on one line; the text column takes what the dates leave.
    const ReportLayout layout = LayOutReport(Columns(8), 0, 450, 9, kPadding);
    ASSERT_EQ(layout.bands.size(), 1u);
    EXPECT_NEAR(Sum(layout.bands[0].widths), 450, 1e-3);
    for (std::size_t i = 1; i < 8; ++i)
        EXPECT_DOUBLE_EQ(layout.bands[0].widths[i], 6 * 7 + kPadding);
    EXPECT_TRUE(layout.wraps[0]);
    EXPECT_FALSE(layout.wraps[1]);
}

TEST(ReportLayout, TheKeyColumnKeepsItsPlaceInItsOwnBandAndLeadsTheOthers)
{
    // The key is the fourth column: the first band holds it where it stands.
    const ReportLayout layout = LayOutReport(Columns(12, 3), 3, 300, 9, kPadding);
    ASSERT_EQ(layout.bands.size(), 3u);
    EXPECT_EQ(layout.bands[0].columns, (std::vector<int>{0, 1, 2, 3, 4}));
    for (std::size_t b = 1; b < layout.bands.size(); ++b)
        EXPECT_EQ(layout.bands[b].columns.front(), 3);
    EXPECT_EQ(layout.bands.back().columns.back(), 11);

    // Without a key column nothing is repeated.
    const ReportLayout plain = LayOutReport(Columns(12, 3), -1, 300, 9, kPadding);
    int printed = 0;
    for (const ReportLayout::Band& band : plain.bands)
        printed += int(band.columns.size());
    EXPECT_EQ(printed, 12);
}

TEST(ReportLayout, AColumnWiderThanThePageShrinksToIt)
{
    const std::vector<ReportColumnSize> columns{{.widest = 200, .least = 200}};
    const ReportLayout layout = LayOutReport(columns, 0, 300, 9, kPadding);
    ASSERT_EQ(layout.bands.size(), 1u);
    EXPECT_NEAR(layout.bands[0].widths[0], 300, 1e-6);
    // A style smaller than the smallest size stays as it is.
    EXPECT_EQ(LayOutReport(Columns(2), 0, 1000, 6, kPadding).points, 6);
}

} // namespace quill
