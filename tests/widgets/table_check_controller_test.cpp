/*
 * Puts comma-separated rows behind a table view and checks traffic both ways: the data source
 * serves the cells to the view, and edits made through it reach the rows and are counted by a
 * signal. A Qt model tester watches the source throughout and aborts on a broken model rule.
 */
#include "widgets/table_check_controller.h"

#include <QAbstractItemModelTester>
#include <QTableView>
#include <gtest/gtest.h>

namespace quill {

TEST(TableCheckController, ServesTheTableAndReportsChanges)
{
    TableCheckData table;
    table.SetRows({QStringLiteral("true,Buy milk,Home"), QStringLiteral("false,Call Ann")});
    TableCheckController controller;
    int changes = 0;
    QObject::connect(&controller, &TableCheckController::edited, &controller, [&] { ++changes; });
    controller.SetData(&table);
    QTableView view;
    // Three columns, though the second row has two cells; the third reads as empty text.
    controller.SetView(&view, 3);
    QAbstractItemModelTester tester(controller.Source(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    TableCheckDataSource* source = controller.Source();

    EXPECT_EQ(view.model(), source);
    EXPECT_EQ(source->rowCount(), 2);
    EXPECT_EQ(source->Value(0, 0), QVariant(true));
    EXPECT_EQ(source->Value(1, 0), QVariant(false));
    EXPECT_EQ(source->Value(0, 2).toString(), QStringLiteral("Home"));
    EXPECT_EQ(source->Value(1, 2).toString(), QString()); // fewer cells
    EXPECT_FALSE(source->Value(7, 1).isValid());

    EXPECT_TRUE(source->setData(source->index(1, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(table.IsChecked(1));
    source->SetValue(0, 1, QStringLiteral("Buy bread"));
    EXPECT_EQ(table.GetCell(0, 1), QStringLiteral("Buy bread"));
    // One from the check box, one from SetValue().
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(source->Modified());
}

} // namespace quill
