#pragma once

#include "presentation/view_export.h"

#include <QString>
#include <memory>
#include <vector>

class QAbstractItemModel;

namespace quill {

class Task;
class TaskGridModel;

// The task grid as shown: the `columns` shown in their order, the rows that
// pass the filter in their sorting, every group expanded.
std::unique_ptr<ExportSource> GridExportSource(const TaskGridModel& model, std::vector<int> columns,
                                               const QString& title);
// A tree of rows (the category tree) with the `columns` shown.
std::unique_ptr<ExportSource> TreeExportSource(const QAbstractItemModel& model,
                                               std::vector<int> columns, const QString& title);
// The tasks of the grid's rows in the order shown.
std::vector<const Task*> GridTasks(const TaskGridModel& model);

} // namespace quill
