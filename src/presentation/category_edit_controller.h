#pragma once

#include <QString>
#include <cstdint>
#include <functional>

namespace quill {

class Category;
class Kernel;

struct CategoryDataObject
{
    QString name;
    std::int32_t imageIndex = -1;
};

// Creates and edits categories through the category dialog; every
// confirmed change is saved at once.
class CategoryEditController
{
public:
    // mode 1 new, 0 edit. True when the user confirmed.
    using Dialog = std::function<bool(CategoryDataObject& buffer, int mode)>;

    explicit CategoryEditController(Kernel& kernel) : mKernel(kernel) {}
    void SetDialog(Dialog dialog) { mDialog = std::move(dialog); }

    // The category created under `parent`; none when cancelled.
    Category* NewCategory(Category* parent);
    bool EditCategory(Category* category);

    std::function<void()> SaveDatabase;

private:
    Kernel& mKernel;
    Dialog mDialog;
};

} // namespace quill
