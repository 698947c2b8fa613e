/*
 * Preview and Add both trim the line and parse it with QuickEntry against the current time.
 * Preview then describes the parts that were found, while Add creates the task and focuses it.
 * Both hand over the selected category, so the preview names the category Add would use as long as
 * the selection stays the same.
 */
#include "quick_add.h"

#include "base/clock.h"
#include "base/text_format.h"
#include "kernel/kernel.h"
#include "kernel/quick_entry.h"
#include "model/category.h"
#include "model/task.h"
#include "presentation/category_tree_controller.h"
#include "presentation/task_view_controller.h"

#include <QStringList>

namespace quill {

QString QuickAdd::Preview(const QString& line) const
{
    const QString text = line.trimmed();
    if (text.isEmpty())
        return {};
    const QuickEntry entry = QuickEntry::Parse(text, Clock::Now());
    QStringList parts;
    parts << (entry.name.isEmpty() ? QStringLiteral("(no name)")
                                   : QStringLiteral("\u201c%1\u201d").arg(entry.name));
    if (entry.due)
        parts << QStringLiteral("due %1").arg(TextFormat::DueMoment(*entry.due));
    if (entry.priority)
        parts << PriorityText(*entry.priority);
    QString error;
    const Category* target =
        mKernel.IsOpen() ? entry.Target(mKernel, mCategories.SelectedCategory(), error) : nullptr;
    // A category that cannot be resolved shows its reason in place of the "in ..." part.
    parts << (error.isEmpty() ? QStringLiteral("in %1").arg(target ? target->GetName() : QString())
                              : error);
    return parts.join(QStringLiteral(" \u00b7 "));
}

QString QuickAdd::Add(const QString& line)
{
    const QString text = line.trimmed();
    if (text.isEmpty())
        return {};
    if (!mKernel.IsOpen())
        return QStringLiteral("No to-do list is open.");
    QString error;
    const QuickEntry entry = QuickEntry::Parse(text, Clock::Now());
    // Without a task the focus stays where it is, and the text AddTo left in error tells the
    // caller why.
    if (Task* task = entry.AddTo(mKernel, mCategories.SelectedCategory(), error))
        mView.SetFocusedTask(task); // where the view shows it
    return error;
}

} // namespace quill
