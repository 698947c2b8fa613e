/*
 * Turns commands, clicks and drops on the category tree into changes of the categories or of the
 * category filter, and turns the notifications that follow into rebuilt rows, fresh task counts
 * and a kept selection. Changes to the tree are made inside an undo step, and the rows follow
 * through the listener methods. While a kernel batch is open, rebuilding and counting are put off
 * until EndUpdate() catches up. In popup mode the same tree serves as a picker: choosing emits an
 * identifier instead of filtering, and no tasks are counted.
 */
#include "category_tree_controller.h"

#include "base/prompt.h"
#include "kernel/kernel.h"
#include "model/category_manager.h"
#include "model/event_manager.h"
#include "model/filter_field.h"
#include "model/filter_manager.h"
#include "model/filter_struct.h"
#include "model/task_manager.h"
#include "presentation/category_edit_controller.h"
#include "presentation/task_grid_model.h"
#include "presentation/task_view_controller.h"

#include <QAction>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMimeData>
#include <functional>

namespace quill {

namespace {

const QString kCategoryField = QStringLiteral("FCategory");
// A chosen category's whole row is selected, as the views select it.
constexpr QItemSelectionModel::SelectionFlags kChoose =
    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;

// An ampersand in an action's text marks a mnemonic; doubled, it shows as itself, so "R&D" becomes
// "R&&D".
QString Escaped(QString name)
{
    return name.replace(QStringLiteral("&"), QStringLiteral("&&"));
}

} // namespace

CategoryTreeController::CategoryTreeController(QObject* owner)
    : BaseCtrl(owner), mModel(new CategoryTreeModel(0, this)),
      mSelection(new QItemSelectionModel(mModel, this))
{
    RegisterEventHandler(evFilterChanged, [this] { ShowFilteredCategories(); });
    // The chosen category is kept by identifier across every rebuild, and
    // given back once every view has the new rows.
    connect(mModel, &QAbstractItemModel::modelAboutToBeReset, this,
            &CategoryTreeController::RememberCurrent);
    connect(mModel, &CategoryTreeModel::rowsRebuilt, this, &CategoryTreeController::RestoreCurrent);
}

CategoryTreeController::~CategoryTreeController()
{
    // Passing nulls takes this controller off both listener lists, so neither manager calls it
    // once it is gone. The model is a child object that QObject deletes later, so it is still
    // there to let go of the categories.
    SetCategoryManager(nullptr, nullptr);
}

void CategoryTreeController::KernelChanged()
{
    mModel->SetFilters(GetKernel() ? GetKernel()->Filters() : nullptr);
}

void CategoryTreeController::SetPopupMode(bool on)
{
    mPopupMode = on;
    mModel->SetExpansionKey(on ? kPickerExpansionKey : 0);
}

bool CategoryTreeController::CommandsAllowed() const
{
    // A picker's commands depend on the picker being open. Elsewhere the database must be open,
    // but a controller without a kernel passes too and leaves the decision to each command's own
    // condition.
    return mPopupMode ? mPopupOpen : !GetKernel() || GetKernel()->IsOpen();
}

bool CategoryTreeController::CanRun(int id) const
{
    // This gate comes first, so a closed picker or database disables every command whatever its
    // own condition says. An unknown identifier ends in false as well.
    if (!CommandsAllowed())
        return false;
    switch (id) {
    case cmdFilterByParentOnly:
        return CanFilterByParentOnly();
    case cmdDeleteCategory:
        return CanDelete();
    case cmdMoveUp:
        return CanMoveUp();
    case cmdMoveDown:
        return CanMoveDown();
    case cmdIndent:
        return CanIndent();
    case cmdOutdent:
        return CanOutdent();
    case cmdSort:
        return CanSort();
    case cmdExpandAll:
    case cmdCollapseAll:
        return mCategories != nullptr;
    case cmdSetFilterByCategory:
        return SelectedCategory() != nullptr;
    case cmdShowAllCategories:
        return CanShowAllCategories();
    case cmdAddCategory:
        return CanAddCategory();
    case cmdAddSubCategory:
        return CanAddSubCategory();
    case cmdEditCategory:
        return CanEditCategory();
    }
    return false;
}

void CategoryTreeController::Run(int id)
{
    // Read at the moment the command runs: with Ctrl held, the two filter commands add to the
    // chosen categories or remove from them instead of replacing the whole choice. CanRun() isn't
    // asked again here; the methods that change categories check their own conditions.
    const bool ctrl = QGuiApplication::keyboardModifiers() & Qt::ControlModifier;
    switch (id) {
    case cmdFilterByParentOnly:
        return FilterByCategory(SelectedCategory(), false, ctrl);
    case cmdDeleteCategory:
        return DeleteSelectedCategory();
    case cmdMoveUp:
        return MoveSelected(true);
    case cmdMoveDown:
        return MoveSelected(false);
    case cmdIndent:
        return IndentSelected();
    case cmdOutdent:
        return OutdentSelected();
    case cmdSort:
        return SortSelected();
    case cmdExpandAll:
        return ExpandAll();
    case cmdCollapseAll:
        return CollapseAll();
    case cmdSetFilterByCategory:
        return FilterByCategory(SelectedCategory(), true, ctrl);
    case cmdShowAllCategories:
        return ShowAllCategories();
    case cmdAddCategory:
        return AddCategory();
    case cmdAddSubCategory:
        return AddSubCategory();
    case cmdEditCategory:
        return EditCategory();
    }
}

std::span<const CategoryTreeController::CommandRow> CategoryTreeController::CommandRows()
{
    // Static, so the returned span stays valid after the call.
    static const CommandRow rows[] = {
        {cmdAddCategory, "actionAddCategory", "New Category", "Ins", 0, true},
        {cmdAddSubCategory, "actionAddSubCategory", "Add Sub Category", "Alt+Ins", 0, true},
        {cmdEditCategory, "actionEditCategory", "Edit Category", "Ctrl+E", 0, true},
        {cmdDeleteCategory, "actionDeleteCategory", "Delete Category", "Ctrl+Del", 0, true},
        {cmdMoveUp, "actionCategoryMoveUp", "Category Move Up", "Ctrl+Up", 1, false},
        {cmdMoveDown, "actionCategoryMoveDown", "Category Move Down", "Ctrl+Down", 1, false},
        {cmdSort, "actionSortCategories", "Sort Categories", "", 1, false},
        {cmdOutdent, "actionCategoryOutdent", "Category Outdent", "Ctrl+Left", 2, false},
        {cmdIndent, "actionCategoryIndent", "Category Indent", "Ctrl+Right", 2, false},
        {cmdExpandAll, "actionCategoryExpandAll", "Expand All", "", 3, false},
        {cmdCollapseAll, "actionCategoryCollapseAll", "Collapse All", "", 3, false},
    };
    return rows;
}

std::vector<QAction*> CategoryTreeController::AddCommands(CommandRegistry& registry,
                                                          bool pickerKeys)
{
    const auto command = [this](int id, const char* name, const char* caption) {
        quill::Command c;
        c.id = id;
        c.name = QString::fromLatin1(name);
        c.caption = QString::fromLatin1(caption);
        // Both lambdas hold a pointer to this controller, so it has to outlive the registry's use
        // of them.
        c.enabled = [this, id] { return CanRun(id); };
        c.run = [this, id] { Run(id); };
        return c;
    };
    std::vector<QAction*> actions;
    for (const CommandRow& row : CommandRows()) {
        quill::Command c = command(row.id, row.name, row.caption);
        if (pickerKeys)
            c.shortcuts = {QKeySequence::fromString(QString::fromLatin1(row.pickerKeys),
                                                    QKeySequence::PortableText)};
        // The caption as it is: no ellipsis to drop.
        c.hint = c.shortcuts.isEmpty()
                     ? c.caption
                     : QStringLiteral("%1 (%2)").arg(
                           c.caption, c.shortcuts[0].toString(QKeySequence::NativeText));
        actions.push_back(registry.Add(std::move(c)));
    }
    // A picker gets none of the filter commands below. For the main tree they are registered but
    // left out of the returned list, which holds just the actions of the table's rows, in table
    // order.
    if (pickerKeys)
        return actions;
    quill::Command byCategory =
        command(cmdSetFilterByCategory, "actionSetFilterByCategory", "Set Filter By Category");
    byCategory.checkable = true;
    // Shown only with a category chosen, and named after it.
    byCategory.update = [this](QAction* a) {
        Category* category = SelectedCategory();
        a->setVisible(category != nullptr);
        a->setChecked(category && IsInCategoryFilter(category));
        if (category)
            a->setText(FilterCaption());
    };
    registry.Add(std::move(byCategory));
    registry.Add(command(cmdFilterByParentOnly, "actionCategoryTree_SetFilterByParentOnly",
                         "Set filter by parent only"));
    registry.Add(
        command(cmdShowAllCategories, "actionCategoryFilterClear", "Show Task For All Categories"));
    return actions;
}

void CategoryTreeController::ChooseSelected(Qt::KeyboardModifiers modifiers)
{
    Category* category = SelectedCategory();
    if (!category)
        return;
    if (mPopupMode)
        Q_EMIT categoryChosen(category->GetId());
    else
        FilterByCategory(category, true, modifiers & Qt::ControlModifier);
}

void CategoryTreeController::CategoryClicked(const QModelIndex& index,
                                             Qt::KeyboardModifiers modifiers)
{
    // The index is only tested for validity; the category comes from the selection, so the click
    // must already have made its row current. Alt asks for the filter, and Ctrl on top of it adds
    // to the choice.
    if (index.isValid() && !mPopupMode && (modifiers & Qt::AltModifier))
        FilterByCategory(SelectedCategory(), true, modifiers & Qt::ControlModifier);
}

void CategoryTreeController::SetCategoryManager(CategoryManager* categories, TaskManager* tasks)
{
    // The old managers are left before the pointers are replaced, since afterwards there is
    // nothing to deregister from. Two nulls simply detach the controller.
    if (mCategories)
        mCategories->RemoveListener(this);
    if (mTasks)
        mTasks->RemoveListener(this);
    mCategories = categories;
    mTasks = tasks;
    if (mCategories)
        mCategories->AddListener(this);
    if (mTasks)
        mTasks->AddListener(this);
    // Counted before the model takes the manager, so the totals are in place when the model first
    // asks for them.
    if (mCategories && !mPopupMode)
        mCategories->CountAllTasks();
    mCountsStale = false;
    mModel->SetCategoryManager(mCategories);
}

Category* CategoryTreeController::SelectedCategory() const
{
    // The root counts as no selection. The move, sort and delete methods build on this when they
    // use GetParent() without a test.
    Category* category = mModel->CategoryOf(mSelection->currentIndex());
    return category && !category->IsRoot() ? category : nullptr;
}

bool CategoryTreeController::CanAddCategory() const
{
    return mEditor && mCategories && (!GetKernel() || GetKernel()->IsOpen());
}

void CategoryTreeController::AddCategory()
{
    if (!CanAddCategory())
        return;
    Category* selected = SelectedCategory();
    // The new category lands beside the selected one, under the same parent, or directly under the
    // root when nothing is selected. The parent's last child is then shown as the new one.
    Category* parent =
        selected && selected->GetParent() ? selected->GetParent() : mCategories->GetRoot();
    if (mEditor->NewCategory(parent) && parent->ChildCount() > 0)
        SelectCategory(parent->Children(parent->ChildCount() - 1));
}

void CategoryTreeController::AddSubCategory()
{
    Category* parent = SelectedCategory();
    if (!mEditor || !parent)
        return;
    mModel->Expand(mModel->IndexOf(parent));
    // NewCategory() runs a dialog and emits saveRequested, so the parent is found again by
    // identifier afterwards instead of trusting the old pointer.
    const QString parentId = parent->GetId();
    if (mEditor->NewCategory(parent)) {
        parent = mCategories->FindById(parentId);
        if (parent && parent->ChildCount() > 0)
            SelectCategory(parent->Children(parent->ChildCount() - 1));
    }
}

void CategoryTreeController::EditCategory()
{
    // Without a selection null is passed on, which the editor answers with false.
    if (mEditor)
        mEditor->EditCategory(SelectedCategory());
}

void CategoryTreeController::SelectCategory(Category* category)
{
    const QModelIndex index = mModel->IndexOf(category);
    if (!index.isValid())
        return;
    // A row under a collapsed parent can't be seen, so each ancestor opens before the row becomes
    // current. The category's own children stay as they were.
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        mModel->Expand(p);
    mSelection->setCurrentIndex(index, kChoose);
    Q_EMIT categoryShown(index);
}

QString CategoryTreeController::CategoryName(const QString& id) const
{
    const Category* category = mCategories ? mCategories->FindById(id) : nullptr;
    return category && !category->IsRoot() ? category->GetName() : QString();
}

QString CategoryTreeController::FirstCategoryId() const
{
    return mCategories && mCategories->GetRoot()->ChildCount() > 0
               ? mCategories->GetRoot()->Children(0)->GetId()
               : QString();
}

std::vector<CategoryTreeController::Choice> CategoryTreeController::CategoryChoices() const
{
    std::vector<Choice> choices;
    if (!mCategories)
        return choices;
    // The choices come in the order of ItemsById(), not from a walk down the tree, and leave out
    // the root.
    for (int i = 0; i < mCategories->Count(); ++i)
        if (const Category* category = mCategories->ItemsById(i); category && !category->IsRoot())
            choices.push_back({category->GetId(), category->GetName(), category->GetImageIndex()});
    return choices;
}

void CategoryTreeController::Rebuild()
{
    if (!mCategories)
        return;
    if (!mPopupMode)
        mCategories->CountAllTasks();
    // A full rebuild settles whatever was pending, so both flags are dropped and a later
    // EndUpdate() doesn't repeat the work.
    mCountsStale = false;
    mShapeChanged = false;
    mModel->Rebuild();
}

void CategoryTreeController::ShapeChanged()
{
    if (InBulkUpdate()) {
        mShapeChanged = true;
        return;
    }
    // Rows are rebuilt here without a recount. Within a batch the flag makes EndUpdate() do a
    // single rebuild for all changes together, and that one does recount.
    mModel->Rebuild();
}

void CategoryTreeController::RememberCurrent()
{
    // The selection model drops its current index when the model resets, so the identifier has to
    // be taken beforehand, while the index still leads to a category.
    const Category* current = mModel->CategoryOf(mSelection->currentIndex());
    mKeptCurrent = current ? current->GetId() : QString();
}

void CategoryTreeController::RestoreCurrent()
{
    // The kept category wins while it still has a row; otherwise the neighbour chosen in
    // CategoryDeleting() is tried. Both identifiers are then cleared, so that an old fallback
    // can't turn up after a later rebuild.
    QModelIndex index = mModel->IndexOfId(mKeptCurrent);
    if (!index.isValid())
        index = mModel->IndexOfId(mCurrentFallback);
    mKeptCurrent.clear();
    mCurrentFallback.clear();
    if (index.isValid())
        mSelection->setCurrentIndex(index, kChoose);
}

void CategoryTreeController::MarkCountsStale()
{
    mCountsStale = true;
    UpdateCounts();
}

void CategoryTreeController::UpdateCounts()
{
    // Returning early leaves mCountsStale set, so a change marked during a batch is still counted
    // when EndUpdate() calls this again. A picker never counts.
    if (!mCategories || mPopupMode || InBulkUpdate() || !mCountsStale)
        return;
    mCategories->CountAllTasks();
    mModel->CountsChanged();
    mCountsStale = false;
}

QString CategoryTreeController::FirstFilteredCategoryId() const
{
    const FilterItemField_Array* condition = CategoryCondition();
    if (!condition || condition->Members().isEmpty() || !GetKernel())
        return {};
    // Searches depth first, a parent before its children and a whole branch before the next
    // sibling. With A holding A1, followed by B, and a filter on A1 and B, the answer is A1. It is
    // a std::function because the lambda calls itself.
    std::function<QString(const Category*)> first = [&](const Category* parent) -> QString {
        for (int i = 0; i < parent->ChildCount(); ++i) {
            const Category* child = parent->Children(i);
            if (condition->HasMember(child->GetId()))
                return child->GetId();
            if (QString found = first(child); !found.isEmpty())
                return found;
        }
        return {};
    };
    return first(GetKernel()->Categories()->GetRoot());
}

FilterItemField_Array* CategoryTreeController::CategoryCondition() const
{
    // Looked up afresh on each call. The result is null without a kernel, without the field, or
    // when the field is of another type, so callers have to test it.
    return GetKernel() ? dynamic_cast<FilterItemField_Array*>(
                             GetKernel()->Filters()->WorkItem()->FindField(kCategoryField))
                       : nullptr;
}

bool CategoryTreeController::IsInCategoryFilter(const Category* category) const
{
    const FilterItemField_Array* condition = CategoryCondition();
    return category && condition && condition->HasMember(category->GetId());
}

void CategoryTreeController::FilterByCategory(Category* category, bool withDescendants,
                                              bool addToChoice)
{
    if (!category || !GetKernel() || !GetKernel()->IsOpen())
        return;
    QStringList ids;
    if (withDescendants)
        mCategories->GetDescendantIds(category, ids);
    // The category itself belongs to the set with or without its descendants.
    ids << category->GetId();
    FilterManager* filters = GetKernel()->Filters();
    FilterItemField_Array* condition = CategoryCondition();
    if (!condition)
        return; // the kernel always keeps it
    // Whether the category itself is in the filter decides the direction, whatever its descendants
    // are. Take a filter of A, its child A1, and B: choosing A with descendants and addToChoice
    // leaves B, while choosing it without addToChoice empties the filter. Had A not been in it, A
    // and its descendants would have been added to the rest, or have replaced it.
    if (condition->HasMember(category->GetId())) {
        if (!addToChoice) {
            condition->Clear();
            filters->Changed();
            return;
        }
        filters->BeginUpdate();
        for (const QString& id : ids)
            condition->RemoveMember(id);
        filters->Changed();
        filters->EndUpdate();
        return;
    }
    if (!addToChoice)
        condition->Clear();
    filters->BeginUpdate();
    for (const QString& id : ids) {
        // The condition keeps a name along with each identifier; one that no longer leads to a
        // category is still added, with an empty name.
        const Category* member = mCategories->FindById(id);
        condition->AddMember(id, member ? member->GetName() : QString());
    }
    filters->Changed();
    filters->EndUpdate();
}

void CategoryTreeController::ShowFilteredCategories()
{
    if (!mCategories)
        return;
    mModel->FilterChanged();
    // A chosen category stays in sight: its parents open.
    const FilterItemField_Array* condition = CategoryCondition();
    if (!condition)
        return;
    // Identifiers without a category are passed over, and the climb ends below the root.
    for (const QString& id : condition->Members().keys())
        if (const Category* category = mCategories->FindById(id))
            for (const Category* p = category->GetParent(); p && !p->IsRoot(); p = p->GetParent())
                mModel->Expand(mModel->IndexOf(p));
}

QString CategoryTreeController::FilterCaption() const
{
    Category* category = SelectedCategory();
    if (!category)
        return QStringLiteral("Set Filter By Category");
    const QString name = Escaped(category->GetName());
    return IsInCategoryFilter(category) ? QStringLiteral("Clear Filter by '%1'").arg(name)
                                        : QStringLiteral("Set Filter by '%1'").arg(name);
}

void CategoryTreeController::DeleteSelectedCategory()
{
    Category* category = SelectedCategory();
    if (!category || !mCategories)
        return;
    Prompt* prompt = mCategories->GetKernel()->GetPrompt();
    if (!prompt->Confirm(QStringLiteral("Are you sure you want to delete this category?\r'%1'\r"
                                        "(WARNING!!! All tasks that are linked to this category "
                                        "will be removed.)")
                             .arg(Escaped(category->GetName()))))
        return;
    if (category->ChildCount() > 0 &&
        !prompt->Confirm(QStringLiteral(
            "The Category has a sub categories.\rAre you sure you want to delete this category "
            "and all sub categories?\r(WARNING!!! All tasks that are linked to this categories "
            "will be removed.)")))
        return;
    // Opened only after the last confirmation, so a refusal leaves no empty undo step. The rows
    // and the selection are dealt with in CategoryDeleting() and CategoryDeleted(), not here.
    const UndoStep step(mCategories->GetKernel(), QStringLiteral("Delete Category"));
    category->GetParent()->DeleteChild(category->GetIndex());
}

bool CategoryTreeController::CanMoveUp() const
{
    Category* category = SelectedCategory();
    return category && category->GetIndex() > 0;
}

bool CategoryTreeController::CanMoveDown() const
{
    Category* category = SelectedCategory();
    // Indexes run to ChildCount() - 1: of three siblings, index 1 can move down and index 2 can't.
    return category && category->GetIndex() < category->GetParent()->ChildCount() - 1;
}

void CategoryTreeController::MoveSelected(bool up)
{
    if (!(up ? CanMoveUp() : CanMoveDown()))
        return;
    Category* category = SelectedCategory();
    {
        const UndoStep step(mCategories->GetKernel(), up ? QStringLiteral("Move Category Up")
                                                         : QStringLiteral("Move Category Down"));
        if (up)
            category->MoveUp();
        else
            category->MoveDown();
    }
    // The undo step's scope has closed by now, so the category's row is looked up after the change
    // is complete. Indent, outdent and sort keep the same order.
    SelectCategory(category);
}

bool CategoryTreeController::CanAddSubCategory() const
{
    const Category* category = SelectedCategory();
    // The same limit that NewCategory() enforces, so the command is disabled where it could only
    // return nothing.
    return mEditor && category && category->GetLevel() < Category::kMaxLevel;
}

bool CategoryTreeController::CanIndent() const
{
    Category* category = SelectedCategory();
    // The sibling just above is the would-be parent. The index is tested first because a first
    // child would otherwise ask for child -1.
    return category && !category->IsRoot() && category->GetIndex() > 0 &&
           category->FitsUnder(category->GetParent()->Children(category->GetIndex() - 1));
}

void CategoryTreeController::IndentSelected()
{
    if (!CanIndent())
        return;
    Category* category = SelectedCategory();
    {
        const UndoStep step(mCategories->GetKernel(), QStringLiteral("Indent Category"));
        category->Indent();
    }
    SelectCategory(category);
}

bool CategoryTreeController::CanOutdent() const
{
    Category* category = SelectedCategory();
    // A category directly under the root has no higher place to go.
    return category && !category->IsRoot() && category->GetParent() &&
           !category->GetParent()->IsRoot();
}

void CategoryTreeController::OutdentSelected()
{
    if (!CanOutdent())
        return;
    Category* category = SelectedCategory();
    {
        const UndoStep step(mCategories->GetKernel(), QStringLiteral("Outdent Category"));
        category->Outdent();
    }
    SelectCategory(category);
}

bool CategoryTreeController::CanSort() const
{
    Category* category = SelectedCategory();
    // Sorting reorders the selected category and its siblings, not its children, so it needs at
    // least two of them.
    return category && category->GetParent()->ChildCount() > 1;
}

void CategoryTreeController::SortSelected()
{
    if (!CanSort())
        return;
    Category* category = SelectedCategory();
    {
        const UndoStep step(mCategories->GetKernel(), QStringLiteral("Sort Categories"));
        category->GetParent()->SortChildren();
    }
    SelectCategory(category);
}

void CategoryTreeController::ExpandAll()
{
    mModel->ExpandAll();
}

void CategoryTreeController::CollapseAll()
{
    mModel->CollapseAll();
}

bool CategoryTreeController::CanFilterByParentOnly() const
{
    Category* category = SelectedCategory();
    // Without children the set would be the same as with the ordinary filter. A category already
    // in the filter is excluded because FilterByCategory() would take it out instead of narrowing
    // the filter to it.
    return category && category->ChildCount() > 0 && !IsInCategoryFilter(category);
}

bool CategoryTreeController::CanShowAllCategories() const
{
    const FilterItemField_Array* condition = CategoryCondition();
    return GetKernel() && GetKernel()->IsOpen() && condition && !condition->Members().isEmpty();
}

void CategoryTreeController::ShowAllCategories()
{
    if (!CanShowAllCategories())
        return;
    // The condition can't be null here: CanShowAllCategories() has just tested it.
    CategoryCondition()->Clear();
    GetKernel()->Filters()->Changed();
}

// Kernel

void CategoryTreeController::BeginUpdate()
{
    // Leaves EndUpdate() to recount only when something within the batch marks the counts as
    // stale.
    mCountsStale = false;
    Q_EMIT lockChanged(true);
}

void CategoryTreeController::EndUpdate()
{
    // A shape change takes the full rebuild, which recounts as well. Otherwise EndRebuild() closes
    // what CategoryDeleting() may have begun and CategoryDeleted() left open because of the batch.
    // It is called even when no category was deleted, so the model has to accept that.
    if (std::exchange(mShapeChanged, false)) {
        RebuildCounted();
    } else {
        mModel->EndRebuild(); // a category deleted in the batch
        UpdateCounts();
    }
    // Sent last, so that whoever held back since lockChanged(true) finds the rows and counts up to
    // date.
    Q_EMIT lockChanged(false);
}

// Category listener

void CategoryTreeController::CategoryDeleting(Category* category, int)
{
    // The rows go while the category still stands; the choice moves to the
    // sibling below, else above, else to the parent.
    const Category* current = mModel->CategoryOf(mSelection->currentIndex());
    // The choice is also lost when it lies anywhere below the deleted category, not just when it
    // is that category.
    if (current && (current == category || current->HasAncestor(category))) {
        Category* parent = category->GetParent();
        const int at = category->GetIndex();
        // Of three siblings, deleting index 0 or 1 picks the one after it; deleting index 2 fails
        // the test 3 < 3 and picks index 1. An only child gives way to its parent, or to no choice
        // at all when that is the root.
        const Category* next = at + 1 < parent->ChildCount() ? parent->Children(at + 1)
                               : at > 0                      ? parent->Children(at - 1)
                                                             : parent;
        mCurrentFallback = next && !next->IsRoot() ? next->GetId() : QString();
        // Must come before BeginRebuild(): when the model announces its reset, RememberCurrent()
        // then finds no category to keep, and RestoreCurrent() turns to the fallback.
        mSelection->clearCurrentIndex();
    }
    // Counts deletions in progress. A parent with one child takes it through 1, 2, 1 and 0, and
    // only the return to 0 can rebuild the rows.
    ++mDeleting;
    mModel->BeginRebuild();
}

void CategoryTreeController::CategoryDeleted(int)
{
    // Sub-categories go first, inside their parent's deletion: the rows are
    // rebuilt once the outermost one has gone (or the batch has ended).
    if (--mDeleting > 0 || InBulkUpdate())
        return;
    RebuildCounted();
}

void CategoryTreeController::RebuildCounted()
{
    // After a deletion the rebuild has already begun, once for each category deleted, and a single
    // EndRebuild() follows, so the model must not count the two calls as pairs. Counting in
    // between lets the new rows come up with the new totals.
    mModel->BeginRebuild();
    if (mCategories && !mPopupMode)
        mCategories->CountAllTasks();
    mCountsStale = false;
    mModel->EndRebuild();
}

void CategoryTreeController::CategoryChanged(Category* category, int)
{
    mModel->CategoryChanged(category);
}

void CategoryTreeController::CategoriesReparented(const QStringList&)
{
    if (InBulkUpdate()) {
        mShapeChanged = true;
        return;
    }
    RebuildCounted(); // the parents' totals changed
}

// Drag and drop

bool CategoryTreeController::CanDrop(const QMimeData* mime, const QModelIndex& target,
                                     bool fromThisTree) const
{
    if (!mModel->CategoryOf(target) || !mime)
        return false;
    if (fromThisTree) {
        const QModelIndex dragged = mSelection->currentIndex();
        // Cells of one row are compared by their first column, so a category can't be dropped on
        // any cell of its own row.
        return dragged.isValid() && dragged.siblingAtColumn(0) != target.siblingAtColumn(0);
    }
    // From outside the tree only tasks are accepted, and only with a task view, because Drop()
    // asks that view which tasks to move.
    return mTaskView && mime->hasFormat(QString::fromLatin1(TaskGridModel::kTaskMimeType));
}

void CategoryTreeController::Drop(const QMimeData* mime, const QModelIndex& target,
                                  bool fromThisTree)
{
    if (!CanDrop(mime, target, fromThisTree))
        return;
    // Taken before anything changes: the move can rebuild the rows, after which the target index
    // may no longer be valid.
    const QString targetId = mModel->CategoryOf(target)->GetId();
    if (fromThisTree) {
        QStringList ids;
        for (const QModelIndex& index : mSelection->selectedRows(0))
            ids << mModel->CategoryOf(index)->GetId();
        // Without a selected row the current category is the one moved.
        if (ids.isEmpty() && SelectedCategory())
            ids << SelectedCategory()->GetId();
        {
            const UndoStep step(mCategories->GetKernel(), QStringLiteral("Move Category"));
            mCategories->MoveCategories(ids, targetId);
        }
        // The moved categories stay in sight: their new parent opens and
        // they stay chosen.
        mModel->Expand(mModel->IndexOfId(targetId));
        bool first = true;
        for (const QString& id : ids) {
            const QModelIndex index = mModel->IndexOfId(id);
            if (!index.isValid())
                continue;
            // The first category that still has a row becomes current, which clears the previous
            // selection, and the rest are added to it. For A, B and C with no row for A, the flag
            // is still true at B, so B becomes current and C joins it.
            if (std::exchange(first, false)) {
                mSelection->setCurrentIndex(index, kChoose);
                Q_EMIT categoryShown(index);
            } else {
                mSelection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
        }
        return;
    }
    mSelection->setCurrentIndex(target.siblingAtColumn(0), kChoose);
    const UndoStep step(mCategories->GetKernel(), QStringLiteral("Change Category"));
    // The tasks are those selected in the task view at the time of the drop; the dragged data only
    // served to recognise the kind of drag.
    mTasks->MoveTasksToCategory(mTaskView->SelectedTaskIds(), targetId);
}

} // namespace quill
