#pragma once

#include <vector>

namespace quill {

// How wide a column's texts are, in ems (their width at a type size of one
// point, in points).
struct ReportColumnSize
{
    double widest = 0; // the widest text, header included, on one line
    double least = 0;  // the narrowest it may become: captions and texts wrap at spaces
    bool wraps = false;
};

// A printed table laid across the page: the type size, and the columns of
// each band of pages with their widths. A table too wide for the page is
// first set smaller, then its long texts wrap, and what still does not fit
// continues on the following pages, each band repeating the key column.
struct ReportLayout
{
    struct Band
    {
        std::vector<int> columns;   // in the order shown
        std::vector<double> widths; // points, padding included
    };
    double points = 0;
    double page = 0;         // the width it was laid out for
    double padding = 0;      // what each cell adds to its text
    std::vector<bool> wraps; // by column: whether its texts wrap
    std::vector<Band> bands;
};

// `page`: the width the table may take, in points; `padding`: what a cell
// adds to its text, in points; `keyColumn`: the column every band repeats
// (-1 for none); `smallest`: the size the type may shrink to.
ReportLayout LayOutReport(const std::vector<ReportColumnSize>& columns, int keyColumn, double page,
                          double points, double padding, double smallest = 7);

} // namespace quill
