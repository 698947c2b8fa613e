/*
 * Puts a check table behind a grid view through one shared model and passes the model's edited
 * signal on as its own. Neither setter reads what the other stored.
 */
#include "table_check_controller.h"

#include <QAbstractItemView>

namespace quill {

TableCheckController::TableCheckController(QObject* parent)
    : QObject(parent), mSource(new TableCheckDataSource(this))
{
    connect(mSource, &TableCheckDataSource::edited, this, &TableCheckController::edited);
}

void TableCheckController::SetData(TableCheckData* table)
{
    mTable = table;
    mSource->SetData(table);
}

void TableCheckController::SetView(QAbstractItemView* view, int columnCount)
{
    mView = view;
    // A null view is just remembered; the model keeps its column count.
    if (!mView)
        return;
    // Column n carries field n: 0 the check box, the rest text.
    mSource->SetColumnCount(columnCount);
    mView->setModel(mSource);
    mView->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

} // namespace quill
