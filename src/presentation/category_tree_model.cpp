/*
 * Presents the categories to Qt's views without copying them: an index carries a Category pointer,
 * and rows, parents and cell contents are read from the categories on demand. Since indexes hold
 * plain pointers, a change of the tree's shape has to be wrapped in a rebuild. While mRebuilding
 * is set the model shows itself as empty, so views cannot walk a tree that is being altered. Open
 * and closed states are written into the categories under mExpansionKey, and signals tell the
 * views to follow.
 */
#include "category_tree_model.h"

#include "model/category.h"
#include "model/category_manager.h"
#include "model/filter_field.h"
#include "model/filter_item.h"
#include "model/filter_manager.h"
#include "presentation/icons.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <functional>

namespace quill {

namespace {

constexpr int kColumnCount = 4;

QString CountText(int n)
{
    return n == 0 ? QString() : QString::number(n);
}

// Every category below `parent`, parents first.
void ForEachBelow(Category* parent, const std::function<void(Category*)>& visit)
{
    // `parent` itself is not visited, so a walk from the root leaves the root out. `visit` must
    // not add or remove children, since the loop goes by position.
    for (int i = 0; i < parent->ChildCount(); ++i) {
        visit(parent->Children(i));
        ForEachBelow(parent->Children(i), visit);
    }
}

} // namespace

CategoryTreeModel::CategoryTreeModel(int expansionKey, QObject* parent)
    : QAbstractItemModel(parent), mExpansionKey(expansionKey)
{
}

CategoryTreeModel::~CategoryTreeModel() = default;

void CategoryTreeModel::SetCategoryManager(CategoryManager* categories)
{
    // The swap sits inside a reset because existing indexes point at categories of the old
    // manager. A null manager leaves an empty tree.
    beginResetModel();
    mCategories = categories;
    endResetModel();
    Q_EMIT rowsRebuilt();
}

Category* CategoryTreeModel::CategoryOf(const QModelIndex& index) const
{
    // An index of another model, such as a proxy, would carry a foreign internal pointer, so it
    // yields null instead of a wrong cast.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<Category*>(index.internalPointer());
}

QModelIndex CategoryTreeModel::IndexOf(const Category* category, int column) const
{
    // The root has no row. It maps to the invalid index, which is Qt's sign for the top level, and
    // parent() relies on that for top-level categories.
    if (!category || category->IsRoot() || mRebuilding)
        return {};
    // GetIndex() must equal the category's position in its parent's Children(), or this index and
    // the one index() makes for the same category would differ.
    return createIndex(category->GetIndex(), column, const_cast<Category*>(category));
}

QModelIndex CategoryTreeModel::IndexOfId(const QString& id) const
{
    return mCategories && !id.isEmpty() ? IndexOf(mCategories->FindById(id)) : QModelIndex();
}

bool CategoryTreeModel::IsExpanded(const QModelIndex& index) const
{
    const Category* category = CategoryOf(index);
    return category && category->GetExpanded(mExpansionKey) != 0;
}

void CategoryTreeModel::SetExpanded(const QModelIndex& index, bool expanded)
{
    Category* category = CategoryOf(index);
    // Stops the echo: Expand() stores the state before it signals, so a view that answers by
    // calling SetExpanded(index, true) ends here without a further repaint.
    if (!category || (category->GetExpanded(mExpansionKey) != 0) == expanded)
        return;
    category->SetExpanded(mExpansionKey, expanded ? 1 : 0);
    // The folder beside the name opens and closes with it.
    const QModelIndex name = index.siblingAtColumn(NameColumn);
    Q_EMIT dataChanged(name, name, {Qt::DecorationRole});
}

void CategoryTreeModel::Expand(const QModelIndex& index)
{
    if (!CategoryOf(index) || IsExpanded(index))
        return;
    SetExpanded(index, true);
    Q_EMIT expansionChanged(index.siblingAtColumn(NameColumn), true);
}

void CategoryTreeModel::ExpandAll()
{
    if (!mCategories)
        return;
    ForEachBelow(mCategories->GetRoot(), [this](Category* category) {
        // Categories without children keep their state here, whereas CollapseAll() clears it on
        // leaves too.
        if (category->ChildCount() > 0)
            category->SetExpanded(mExpansionKey, 1);
    });
    Q_EMIT expansionReset();
}

void CategoryTreeModel::CollapseAll()
{
    if (!mCategories)
        return;
    ForEachBelow(mCategories->GetRoot(),
                 [this](Category* category) { category->SetExpanded(mExpansionKey, 0); });
    Q_EMIT expansionReset();
}

void CategoryTreeModel::BeginRebuild()
{
    // The flag is no counter: after two begins, a single EndRebuild() finishes the rebuild. It is
    // raised before the reset starts, so slots of modelAboutToBeReset already find no rows, and
    // what must survive has to be remembered before this call.
    if (std::exchange(mRebuilding, true))
        return;
    beginResetModel();
}

void CategoryTreeModel::EndRebuild()
{
    // Does nothing without a begin. The flag drops before endResetModel() because views read the
    // rows again during that call and would otherwise count 0.
    if (!std::exchange(mRebuilding, false))
        return;
    endResetModel();
    Q_EMIT rowsRebuilt();
}

void CategoryTreeModel::Rebuild()
{
    // Called while a rebuild is already open, this closes it: the begin is ignored and the end
    // takes effect.
    BeginRebuild();
    EndRebuild();
}

void CategoryTreeModel::CategoryChanged(const Category* category)
{
    const QModelIndex first = IndexOf(category);
    if (first.isValid())
        Q_EMIT dataChanged(first, first.siblingAtColumn(kColumnCount - 1));
}

void CategoryTreeModel::ChangedBelow(const QModelIndex& parent, int first, int last,
                                     const QList<int>& roles)
{
    const int rows = rowCount(parent);
    if (rows == 0)
        return;
    // Both corners of a dataChanged range must share a parent, so each group of siblings gets its
    // own signal. With three top-level categories, the first having two children, rows 0 to 2 are
    // reported, then rows 0 to 1 below the first.
    Q_EMIT dataChanged(index(0, first, parent), index(rows - 1, last, parent), roles);
    for (int row = 0; row < rows; ++row) {
        // Column 0 is needed here, as rowCount() gives 0 for a parent in another column.
        const QModelIndex child = index(row, 0, parent);
        if (rowCount(child) > 0)
            ChangedBelow(child, first, last, roles);
    }
}

void CategoryTreeModel::CountsChanged()
{
    if (!mRebuilding)
        ChangedBelow({}, UnDoneColumn, TotalColumn, {Qt::DisplayRole});
}

void CategoryTreeModel::FilterChanged()
{
    if (!mRebuilding)
        ChangedBelow({}, NameColumn, NameColumn, {Qt::FontRole});
}

QModelIndex CategoryTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!mCategories || mRebuilding || column < 0 || column >= kColumnCount || row < 0)
        return {};
    // An invalid parent stands for the root. A valid parent from another model gives a null
    // container and is turned away below.
    const Category* container = parent.isValid() ? CategoryOf(parent) : mCategories->GetRoot();
    if (!container || (parent.isValid() && parent.column() != 0) || row >= container->ChildCount())
        return {};
    return createIndex(row, column, container->Children(row));
}

QModelIndex CategoryTreeModel::parent(const QModelIndex& child) const
{
    const Category* category = CategoryOf(child);
    if (!category || mRebuilding)
        return {};
    return IndexOf(category->GetParent());
}

int CategoryTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!mCategories || mRebuilding)
        return 0;
    if (!parent.isValid())
        return mCategories->GetRoot()->ChildCount();
    const Category* category = CategoryOf(parent);
    return category && parent.column() == 0 ? category->ChildCount() : 0;
}

int CategoryTreeModel::columnCount(const QModelIndex&) const
{
    return kColumnCount;
}

QIcon CategoryTreeModel::ImageOf(const Category* category, bool expanded) const
{
    // The folder state beside the category's own image.
    const bool folder = category->ChildCount() > 0;
    // Packs image, folder and open state into one number. Image 2 with children gives (2 + 1) * 4
    // + 2 = 14 closed and 15 open; the + 1 lets an image index of -1 start at 0.
    const int key = (category->GetImageIndex() + 1) * 4 + (folder ? 2 : 0) + (expanded ? 1 : 0);
    auto it = mImages.constFind(key);
    if (it != mImages.constEnd())
        return *it;
    // The folder takes x 0 to 15 and the category's image 20 to 35, with a gap of 4. A leaf keeps
    // the folder's place transparent, so the images line up down the column.
    QPixmap pixmap(36, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    if (folder)
        Icons::Folder(expanded).paint(&p, QRect(0, 0, 16, 16));
    Icons::Category(category->GetImageIndex()).paint(&p, QRect(20, 0, 16, 16));
    p.end();
    return *mImages.insert(key, QIcon(pixmap));
}

QVariant CategoryTreeModel::data(const QModelIndex& index, int role) const
{
    const Category* category = CategoryOf(index);
    if (!category || mRebuilding)
        return {};
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        if (column == NameColumn)
            return category->GetName();
        if (column == FollowColumn)
            return category->GetIndex();
        if (column == UnDoneColumn)
            return CountText(category->GetUndoneCount());
        if (column == TotalColumn)
            return CountText(category->GetTotalCount());
        return {};
    case Qt::DecorationRole:
        if (column == NameColumn)
            return ImageOf(category, IsExpanded(index));
        return {};
    case Qt::FontRole: {
        if (column != NameColumn || !mFilters)
            return {};
        // The cast gives null for a missing field as well as for one of another type; either way
        // the name stays in the normal font.
        const auto* choice = dynamic_cast<const FilterItemField_Array*>(
            mFilters->WorkItem()->FindField(QStringLiteral("FCategory")));
        if (!choice || !choice->HasMember(category->GetId()))
            return {};
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    case Qt::TextAlignmentRole:
        if (column == UnDoneColumn || column == TotalColumn)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return {};
    case IdRole:
        return category->GetId();
    default:
        return {};
    }
}

QVariant CategoryTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn:
        return QStringLiteral("Name");
    case UnDoneColumn:
        return QStringLiteral("UnDone");
    case TotalColumn:
        return QStringLiteral("Total");
    default:
        return QString();
    }
}

Qt::ItemFlags CategoryTreeModel::flags(const QModelIndex& index) const
{
    // The invalid index stands for the space outside the rows: it accepts drops but cannot be
    // selected or dragged.
    if (!CategoryOf(index))
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

} // namespace quill
