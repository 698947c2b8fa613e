#pragma once

#include <QString>

namespace quill {

class CategoryTreeController;
class Kernel;
class TaskViewController;

// The quick add line without its widgets: what a typed line will make
// ("“Call Ann” · due 8 Jan 2027 09:00 · High · in Work") and making it, in
// the category the line names or else the chosen one; the new task takes
// the focus.
class QuickAdd
{
public:
    QuickAdd(Kernel& kernel, CategoryTreeController& categories, TaskViewController& view)
        : mKernel(kernel), mCategories(categories), mView(view)
    {
    }

    // Empty for an empty line.
    QString Preview(const QString& line) const;
    // Makes the task: an empty text then, else the reason it cannot.
    QString Add(const QString& line);

private:
    Kernel& mKernel;
    CategoryTreeController& mCategories;
    TaskViewController& mView;
};

} // namespace quill
