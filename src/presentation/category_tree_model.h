#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QIcon>

namespace quill {

class Category;
class CategoryManager;
class FilterManager;

// The category tree over the category manager: a row per category under
// its parent, in the manager's order, with the number of open and of all
// tasks as columns. Which categories are open is kept in the categories
// themselves under the model's key (the main tree's and the task dialog's
// picker's differ), so that a reload and the next start find it. It formats
// nothing but what a cell shows; what changes it is told by its controller.
class CategoryTreeModel final : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Column
    {
        NameColumn = 0,
        FollowColumn = 1, // a category's place among its siblings; hidden
        UnDoneColumn = 2,
        TotalColumn = 3
    };
    enum Role
    {
        IdRole = Qt::UserRole + 1
    };

    explicit CategoryTreeModel(int expansionKey, QObject* parent = nullptr);
    ~CategoryTreeModel() override;
    void SetExpansionKey(int key) { mExpansionKey = key; }

    void SetCategoryManager(CategoryManager* categories);
    CategoryManager* Categories() const { return mCategories; }
    // Category names in bold: those of the active filter's category choice.
    void SetFilters(const FilterManager* filters) { mFilters = filters; }

    Category* CategoryOf(const QModelIndex& index) const;
    QModelIndex IndexOf(const Category* category, int column = NameColumn) const;
    QModelIndex IndexOfId(const QString& id) const;

    // A view's own opening or closing of a row.
    bool IsExpanded(const QModelIndex& index) const;
    void SetExpanded(const QModelIndex& index, bool expanded);
    // Opening and closing asked for by a command: views follow the signals.
    void Expand(const QModelIndex& index);
    void ExpandAll();
    void CollapseAll();

    // What the controller tells. A change of the tree's shape rebuilds the
    // rows (a category about to go starts the rebuild while it still
    // stands; `EndRebuild` ends it); inside a batch it waits for the end.
    void BeginRebuild();
    void EndRebuild();
    void Rebuild();
    void CategoryChanged(const Category* category);
    void CountsChanged();
    void FilterChanged();

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }

Q_SIGNALS:
    // A command opened or closed one row, or many (`expansionReset`).
    void expansionChanged(const QModelIndex& index, bool expanded);
    void expansionReset();
    // After a rebuild, once every view has taken the new rows: what is kept
    // across it (the current category) is given back then.
    void rowsRebuilt();

private:
    // Repaints every row's cells in `first` to `last`, sub-trees included.
    void ChangedBelow(const QModelIndex& parent, int first, int last, const QList<int>& roles);
    QIcon ImageOf(const Category* category, bool expanded) const;

    CategoryManager* mCategories = nullptr;
    const FilterManager* mFilters = nullptr;
    int mExpansionKey;
    bool mRebuilding = false;
    mutable QHash<int, QIcon> mImages; // by image, children and open state
};

} // namespace quill
