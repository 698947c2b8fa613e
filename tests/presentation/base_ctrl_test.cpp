#include "base/errors.h"
#include "kernel/kernel.h"
#include "model/event_manager.h"
#include "presentation/base_ctrl.h"
#include "presentation/table_check.h"
#include "support/qt_print.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

namespace quill {

namespace {

// A controller that records what reaches it.
class RecordingCtrl final : public BaseCtrl
{
public:
    using BaseCtrl::BaseCtrl;
    std::vector<int> calls;
    int facadeChanged = 0;

protected:
    void KernelChanged() override { ++facadeChanged; }
};

} // namespace

TEST(BaseCtrl, FoldsEventsToOneCallPerKindInAscendingOrder)
{
    Kernel kernel;
    RecordingCtrl ctrl;
    ctrl.RegisterEventHandler(17, [&] { ctrl.calls.push_back(17); });
    ctrl.RegisterEventHandler(15, [&] { ctrl.calls.push_back(15); });
    ctrl.SetKernel(&kernel);
    EventManager* hub = kernel.GetEventManager();
    {
        UpdateBatch batch(&kernel);
        hub->Post(17);
        for (int i = 0; i < 10; ++i)
            hub->Post(15);
        hub->Post(17);
        hub->Post(40); // no handler
    }
    EXPECT_EQ(ctrl.calls, (std::vector<int>{15, 17}));

    ctrl.calls.clear();
    {
        UpdateBatch batch(&kernel);
        hub->Post(40);
        hub->Post(41);
    }
    EXPECT_TRUE(ctrl.calls.empty());

    // Detached controllers hear nothing.
    ctrl.SetKernel(nullptr);
    hub->Post(15);
    EXPECT_TRUE(ctrl.calls.empty());
}

TEST(BaseCtrl, SetKernelTwiceDoesNothingTheSecondTime)
{
    Kernel kernel;
    RecordingCtrl ctrl;
    ctrl.SetKernel(&kernel);
    ctrl.SetKernel(&kernel);
    EXPECT_EQ(ctrl.facadeChanged, 1);
    EXPECT_EQ(ctrl.GetKernel(), &kernel);
}

TEST(BaseCtrl, ProgrammingErrorsStop)
{
    RecordingCtrl ctrl;
    EXPECT_THROW(ctrl.RegisterEventHandler(15, {}), ProgrammingError);
}

TEST(TableCheckData, CellsGrowAndKeepCommasAndQuotes)
{
    TableCheckData table;
    // Writing row 5, column 2 into an empty table makes six rows; rows 0 to 4 stay empty, and row
    // 5 gets two empty cells before "x".
    table.SetCell(5, 2, QStringLiteral("x"));
    ASSERT_EQ(table.RowCount(), 6);
    for (int row = 0; row < 5; ++row)
        EXPECT_TRUE(table.Rows()[row].isEmpty()) << row;
    EXPECT_EQ(TableCheckData::SplitCells(table.Rows()[5]).size(), 3);
    EXPECT_EQ(table.GetCell(5, 0), QString());
    EXPECT_EQ(table.GetCell(5, 1), QString());
    EXPECT_EQ(table.GetCell(5, 2), QStringLiteral("x"));
    EXPECT_FALSE(table.IsChecked(5));

    const QString tricky = QStringLiteral("Call \"Ann\", then Bob");
    table.SetCell(1, 1, tricky);
    // The check mark is kept as text in column 0, so setting it rewrites the row and must leave
    // the commas and quotes in column 1 intact.
    table.SetChecked(1, true);
    EXPECT_EQ(table.GetCell(1, 1), tricky);
    EXPECT_TRUE(table.IsChecked(1));
    table.SetCell(1, 0, QStringLiteral("TRUE"));
    EXPECT_FALSE(table.IsChecked(1)); // case matters
    // Reading past the last row or the last cell gives an empty string instead of failing.
    EXPECT_EQ(table.GetCell(9, 0), QString());
    EXPECT_EQ(table.GetCell(1, 9), QString());
}

} // namespace quill
