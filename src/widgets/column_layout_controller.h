#pragma once

#include <QObject>
#include <QPointer>

class QAction;
class QComboBox;
class QMenu;

namespace quill {

class ColumnList;
class ColumnListList;
class Prompt;
class TaskGrid;

// Named arrangements of the task grid (visible columns, order, widths,
// grouping, sorting) stored in the database: the "Column Layouts" combo,
// save as, delete, and saving a changed arrangement.
class ColumnLayoutController final : public QObject
{
    Q_OBJECT

public:
    static constexpr int kViewKind = 0;

    explicit ColumnLayoutController(QObject* parent = nullptr);

    void SetLayoutList(ColumnListList* list);
    void SetView(TaskGrid* grid);
    void SetCombo(QComboBox* combo);
    void SetPrompt(Prompt* prompt) { mPrompt = prompt; }

    void SaveColumns(ColumnList& layout) const;
    void ApplyColumns(const ColumnList& layout);
    void FillCombo();
    void ApplyCurrent();
    void ChooseFromCombo(int index);
    bool SaveAs(const QString& name);
    void SaveCurrentAsAsk();
    bool CanDelete() const;
    void DeleteCurrent();
    void SaveIfChanged(bool ask);

    bool Changed() const { return mChanged; }
    void SetChanged(bool changed) { mChanged = changed; }

    // The name asked for by "Save Current Column Layout..."; replaceable for
    // tests. Empty for cancel.
    std::function<QString(const QString& proposed)> AskName;

    // "Tasks List Columns": a check item per column.
    void FillColumnMenu(QMenu* menu);

private:
    QPointer<TaskGrid> mGrid;
    QPointer<QComboBox> mCombo;
    ColumnListList* mList = nullptr;
    Prompt* mPrompt = nullptr;
    bool mChanged = false;
    bool mFilling = false;
};

} // namespace quill
