#pragma once

#include <QDialog>
#include <QListWidget>

namespace quill {

class TaskGrid;

// The list of the grid's columns: a tick shows or hides one, a hidden one
// is dragged back onto the header where it should appear, and a header
// dragged here hides its column.
class ColumnChooser final : public QDialog
{
    Q_OBJECT

public:
    explicit ColumnChooser(TaskGrid* grid);
    QListWidget* List() const { return mList; }
    // Takes the columns and their visibility from the grid again.
    void Refresh();

private:
    TaskGrid* mGrid;
    QListWidget* mList;
    bool mFilling = false;
};

// The chooser's list: drags carry the column like a header does.
class ColumnChooserList final : public QListWidget
{
    Q_OBJECT

public:
    explicit ColumnChooserList(QWidget* parent = nullptr);

Q_SIGNALS:
    void columnDropped(int column);

protected:
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;
    QStringList mimeTypes() const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

} // namespace quill
