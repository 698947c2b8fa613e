/*
 * Fits a table of measured columns to a page width in stages: smaller type first, then narrower
 * wrapping columns, and at last bands of columns that continue on further pages. LayOutReport runs
 * the stages in that order and returns early when the first is enough. Sizes turns the em
 * measurements into points for one type size, and Fill settles the widths of one band. Widths,
 * padding and page are in points.
 */
#include "report_layout.h"

#include <algorithm>
#include <numeric>

namespace quill {

namespace {

struct Sizes
{
    const std::vector<ReportColumnSize>& columns;
    double points;
    double padding;
    double page;

    double Natural(int c) const { return columns[std::size_t(c)].widest * points + padding; }
    // A word longer than the page breaks anywhere.
    double Least(int c) const
    {
        const ReportColumnSize& column = columns[std::size_t(c)];
        return std::min(page, (column.wraps ? column.least : column.widest) * points + padding);
    }
};

// Widths that fit the page: the natural ones while they fit; else the
// widest wrapping columns narrowed to one common width, none below its
// least; a band that cannot fit even so shrinks in proportion.
std::vector<double> Fill(const Sizes& sizes, const std::vector<int>& band)
{
    std::vector<double> natural, least;
    for (const int c : band) {
        natural.push_back(sizes.Natural(c));
        // The least width must not pass the natural one, because std::clamp below needs its lower
        // bound at or under its upper bound.
        least.push_back(std::min(sizes.Least(c), natural.back()));
    }
    const auto sum = [](const std::vector<double>& v) {
        return std::accumulate(v.begin(), v.end(), 0.0);
    };
    if (sum(natural) <= sizes.page)
        return natural;
    const double tightest = sum(least);
    // Example: least widths of 300 and 200 on a page of 400 are both scaled by 0.8, to 240 and
    // 160.
    if (tightest >= sizes.page) {
        for (double& width : least)
            width *= sizes.page / tightest;
        return least;
    }
    const auto widths = [&](double cap) {
        std::vector<double> result;
        for (std::size_t i = 0; i < band.size(); ++i)
            result.push_back(std::clamp(cap, least[i], natural[i]));
        return result;
    };
    // Halving closes in on the largest common cap that fits. With natural widths 100, 300 and 400,
    // least widths of 50 and a page of 600, the cap tends to 250, giving 100, 250 and 250. The low
    // end is returned because its total was found to fit.
    double low = 0;
    double high = *std::max_element(natural.begin(), natural.end());
    for (int step = 0; step < 60; ++step) {
        const double cap = (low + high) / 2;
        (sum(widths(cap)) > sizes.page ? high : low) = cap;
    }
    return widths(low);
}

} // namespace

ReportLayout LayOutReport(const std::vector<ReportColumnSize>& columns, int keyColumn, double page,
                          double points, double padding, double smallest)
{
    ReportLayout layout;
    layout.page = page;
    layout.padding = padding;
    for (const ReportColumnSize& column : columns)
        layout.wraps.push_back(column.wraps);
    const int count = int(columns.size());
    // An index past the last column counts as no key column.
    if (keyColumn >= count)
        keyColumn = -1;
    std::vector<int> all(static_cast<std::size_t>(count));
    std::iota(all.begin(), all.end(), 0);
    // A lower limit above the starting size would make the type grow in the loop.
    smallest = std::min(smallest, points);

    // Smaller type first, half a point at a time.
    for (double size = points;; size = std::max(smallest, size - 0.5)) {
        const Sizes sizes{columns, size, padding, page};
        double total = 0;
        for (const int c : all)
            total += sizes.Natural(c);
        if (total <= page || size <= smallest) {
            layout.points = size;
            if (total <= page) {
                layout.bands.push_back({all, Fill(sizes, all)});
                return layout;
            }
            break;
        }
    }

    // Then wrapping, and bands of pages for what still does not fit.
    const Sizes sizes{columns, layout.points, padding, page};
    std::vector<std::vector<int>> bands;
    std::vector<int> band;
    double used = 0;
    bool hasKey = false;
    const auto close = [&] {
        if (keyColumn >= 0 && !hasKey)
            band.insert(band.begin(), keyColumn);
        bands.push_back(std::move(band));
        // A moved-from vector has no promised content, so it is emptied before reuse.
        band.clear();
        used = 0;
        hasKey = false;
    };
    for (const int c : all) {
        // Room for the key column that close() will put in front, unless it is already counted.
        // With least widths 100 (the key), 200, 200 and 200 on a page of 400, the bands are {0,1},
        // {0,2} and {0,3}.
        const auto reserve = [&] {
            return keyColumn < 0 || hasKey || c == keyColumn ? 0.0 : sizes.Least(keyColumn);
        };
        // A column too wide by itself still gets a band, and Fill shrinks it.
        if (!band.empty() && used + sizes.Least(c) + reserve() > page)
            close();
        band.push_back(c);
        used += sizes.Least(c);
        hasKey = hasKey || c == keyColumn;
    }
    if (!band.empty())
        close();
    for (std::vector<int>& columnsOfBand : bands) {
        std::vector<double> widths = Fill(sizes, columnsOfBand);
        layout.bands.push_back({std::move(columnsOfBand), std::move(widths)});
    }
    return layout;
}

} // namespace quill
