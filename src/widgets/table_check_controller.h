#pragma once

#include "presentation/table_check.h"

#include <QObject>

class QAbstractItemView;

namespace quill {

// Binds a check table to a grid view and tells when the user changed it.
class TableCheckController final : public QObject
{
    Q_OBJECT

public:
    explicit TableCheckController(QObject* parent = nullptr);

    void SetData(TableCheckData* table);
    void SetView(QAbstractItemView* view, int columnCount);
    TableCheckDataSource* Source() const { return mSource; }
    QAbstractItemView* View() const { return mView; }

Q_SIGNALS:
    // The user changed the table.
    void edited();

private:
    TableCheckDataSource* mSource;
    TableCheckData* mTable = nullptr;
    QAbstractItemView* mView = nullptr;
};

} // namespace quill
