/*
 * Runs a category's values through the dialog in a buffer, so a cancelled dialog leaves the
 * category untouched, and writes confirmed values inside one undo step. The step's scope closes
 * before saveRequested goes out.
 */
#include "category_edit_controller.h"

#include "kernel/kernel.h"
#include "model/category.h"
#include "model/category_manager.h"

namespace quill {

Category* CategoryEditController::NewCategory(Category* parent)
{
    // A parent already at kMaxLevel takes no children.
    if (!parent || !mDialog || parent->GetLevel() >= Category::kMaxLevel)
        return nullptr;
    CategoryDataObject buffer;
    if (!mDialog->Exec(buffer, 1))
        return nullptr;
    Category* category = nullptr;
    {
        const UndoStep step(&mKernel, QStringLiteral("New Category"));
        category = parent->AddChild();
        category->SetName(buffer.name);
        category->SetImageIndex(buffer.imageIndex);
        mKernel.Categories()->NotifyAdded(category);
    }
    Q_EMIT saveRequested();
    return category;
}

bool CategoryEditController::EditCategory(Category* category)
{
    if (!category || !mDialog)
        return false;
    CategoryDataObject buffer{category->GetName(), category->GetImageIndex()};
    const QString id = category->GetId();
    if (!mDialog->Exec(buffer, 0))
        return false;
    // The pointer isn't relied on across the dialog: the category is looked up again by
    // identifier, and one gone by then gives false without an undo step.
    category = mKernel.Categories()->FindById(id);
    if (!category)
        return false;
    {
        const UndoStep step(&mKernel, QStringLiteral("Edit Category"));
        category->SetName(buffer.name);
        category->SetImageIndex(buffer.imageIndex);
        mKernel.Categories()->NotifyChanged(category);
    }
    Q_EMIT saveRequested();
    return true;
}

} // namespace quill
