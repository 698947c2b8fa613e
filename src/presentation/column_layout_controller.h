#pragma once

#include "presentation/task_grid_model.h"

#include <QObject>
#include <QStringList>
#include <vector>

namespace quill {

class ColumnList;
class ColumnListList;
class Prompt;

// The task grid's arrangement as a view has it: the columns in their shown
// order with width and visibility, the grouped columns in order, the sorted
// columns.
struct GridArrangement
{
    struct Column
    {
        int column = -1; // a TaskGridColumns() index
        int width = 0;
        bool visible = true;
    };
    std::vector<Column> columns;
    std::vector<int> groups;
    std::vector<TaskGridModel::SortSpec> sorts;
};

// Named arrangements of the task grid (visible columns, order, widths,
// grouping, sorting) stored in the database: the "Column Layouts" list,
// save as, delete, and saving a changed arrangement.
class ColumnLayoutController final : public QObject
{
    Q_OBJECT

public:
    static constexpr int kViewKind = 0;

    // What the layouts need of the grid.
    class View
    {
    public:
        virtual ~View() = default;
        virtual GridArrangement Arrangement() const = 0;
        virtual void Arrange(const GridArrangement& arrangement) = 0;
    };

    explicit ColumnLayoutController(QObject* parent = nullptr);

    void SetLayoutList(ColumnListList* list);
    // Not owned; without one nothing is saved or applied.
    void SetView(View* view) { mView = view; }
    void SetPrompt(Prompt* prompt) { mPrompt = prompt; }

    void SaveColumns(ColumnList& layout) const;
    void ApplyColumns(const ColumnList& layout);
    // The layouts of the grid in their order and the current one's place
    // (-1 for none); `layoutsChanged` when they change.
    QStringList LayoutNames() const;
    int CurrentIndex() const;
    // Makes a first layout when there is none, and applies the current one.
    void FillCombo();
    void ApplyCurrent();
    void ChooseLayout(int index);
    bool SaveAs(const QString& name);
    // "Save Current Column Layout...": asks for the name.
    void SaveCurrentAsAsk();
    bool CanDelete() const;
    void DeleteCurrent();
    void SaveIfChanged(bool ask);

    bool Changed() const { return mChanged; }
    void SetChanged(bool changed) { mChanged = changed; }

Q_SIGNALS:
    void layoutsChanged();

private:
    View* mView = nullptr;
    ColumnListList* mList = nullptr;
    Prompt* mPrompt = nullptr;
    bool mChanged = false;
    bool mFilling = false;
};

} // namespace quill
