#include "model/task_fields.h"
#include "support/grid_fixture.h"
#include "support/qt_print.h"

#include <QApplication>
#include <QTest>
#include <array>

namespace quill {

namespace {

class CategoryTreeView : public GridFixture
{
protected:
    void SetUp() override
    {
        GridFixture::SetUp();
        home = AddCategory(QStringLiteral("Home"));
        garden = AddCategory(QStringLiteral("Garden"), home);
        work = AddCategory(QStringLiteral("Work & Co"));
    }

    Category* home = nullptr;
    Category* garden = nullptr;
    Category* work = nullptr;
};

} // namespace

TEST_F(CategoryTreeView, ShowsTheNamesWithTheCountsAndHidesTheOrder)
{
    ASSERT_EQ(tree->model(), treeCtrl->Model());
    EXPECT_EQ(tree->selectionModel(), treeCtrl->Selection());
    EXPECT_TRUE(tree->isColumnHidden(CategoryTreeController::CategoryTreeColumn_Follow));
    EXPECT_FALSE(tree->isColumnHidden(CategoryTreeController::CategoryTreeColumn_ItemCount));
}

// However narrow the panel, a category's name gets its room before the
// counts; with room to spare the counts get theirs, and none is dropped.
TEST_F(CategoryTreeView, TheNameGetsItsRoomBeforeTheCounts)
{
    Category* long_ = categories->GetRoot()->AddChild();
    long_->SetName(QStringLiteral("Renovation of the summer house"));
    // Announced after the name is set, so that the new node can show it.
    categories->NotifyAdded(long_);
    // 120 tasks make both counts three digits wide, matching the text measured for count below.
    for (int i = 0; i < 120; ++i)
        Add(QStringLiteral("Task %1").arg(i), long_);
    tree->show();
    using C = CategoryTreeController;
    const auto widths = [&](int width) {
        // Events are processed between the resize and the fit so that the viewport has its new
        // width when the columns are shared out.
        tree->resize(width, 300);
        QApplication::processEvents();
        tree->FitColumns();
        return std::array<int, 3>{tree->columnWidth(C::CategoryTreeColumn_Name),
                                  tree->columnWidth(C::CategoryTreeColumn_UnDoneCount),
                                  tree->columnWidth(C::CategoryTreeColumn_ItemCount)};
    };
    // What the longest name needs at least: its text, its pictures, its indent.
    const int name = tree->fontMetrics().horizontalAdvance(long_->GetName()) +
                     tree->iconSize().width() + tree->indentation();
    const int count = tree->fontMetrics().horizontalAdvance(QStringLiteral("120"));
    // From far too narrow to plenty of room. With a name of 200 and a count of 20 pixels the
    // widths are 100, 210, 280 and 600.
    for (const int width : {name / 2, name + 10, name + 4 * count, 3 * name}) {
        const auto [nameWidth, undone, total] = widths(width);
        const int room = tree->viewport()->width();
        // The three columns fill the viewport exactly, so there is neither a gap nor a horizontal
        // overflow at any of the widths.
        EXPECT_EQ(nameWidth + undone + total, room) << width;
        // When the room is less than the name needs, min() asks for all of it: a room of 100 must
        // go to the name entirely, leaving the counts nothing.
        EXPECT_GE(nameWidth, std::min(name, room)) << width << ": the name first";
        // Counts are held to their full width only if the room covers the name and two counts with
        // 12 pixels extra each: 200 + 2 * (20 + 12) = 264 in the example above.
        if (room >= name + 2 * (count + 12)) {
            EXPECT_GE(undone, count) << width;
            EXPECT_GE(total, count) << width;
        }
    }
    if (const QByteArray shots = qgetenv("QUILLMATE_SCREENSHOT_DIR"); !shots.isEmpty()) {
        tree->resize(name + 4 * count + 40, 200);
        tree->FitColumns();
        QApplication::processEvents();
        tree->grab().save(
            QString::fromLocal8Bit(shots) +
            QStringLiteral("/category-tree-%1.png").arg(int(tree->devicePixelRatioF() * 100)));
    }
}

// The rows the user opens are the model's (and so the database's), and a
// command that opens one reaches the view; a rebuild keeps them.
TEST_F(CategoryTreeView, TheViewOpensWhatTheModelOpensAndBack)
{
    const CategoryTreeModel* model = treeCtrl->Model();
    tree->expand(TreeRow(home));
    EXPECT_TRUE(model->IsExpanded(TreeRow(home)));
    EXPECT_EQ(home->GetExpanded(0), 1);
    tree->collapse(TreeRow(home));
    EXPECT_EQ(home->GetExpanded(0), 0);

    treeCtrl->SelectCategory(garden); // its parent opens
    EXPECT_TRUE(tree->isExpanded(TreeRow(home)));
    treeCtrl->CollapseAll();
    EXPECT_FALSE(tree->isExpanded(TreeRow(home)));
    treeCtrl->ExpandAll();
    EXPECT_TRUE(tree->isExpanded(TreeRow(home)));
    AddCategory(QStringLiteral("Shed"), garden); // a rebuild of the rows
    EXPECT_TRUE(tree->isExpanded(TreeRow(home)));
    EXPECT_EQ(tree->currentIndex(), TreeRow(garden));

    // Enter on the chosen category filters by it.
    tree->setFocus();
    QTest::keyClick(tree.get(), Qt::Key_Return);
    EXPECT_TRUE(treeCtrl->IsInCategoryFilter(garden));
}

} // namespace quill
