#pragma once

namespace quill {

// Numbers by which views, column layouts, data sources and filters address a
// task's values. 0 and 10 carry no value.
enum TaskField : int
{
    tfName = 1,
    tfNote = 2,
    tfPriority = 3,
    tfDueDateTime = 4,
    tfDone = 5,
    tfCategoryName = 6,
    tfIsReminder = 7,
    tfReminderMoment = 8,
    tfCategoryId = 9,
    tfComplete = 11,
    tfTimeLeft = 12,
    tfStatus = 13,
    tfURL = 14,
    tfDateCreated = 15,
    tfDateOpened = 16,
    tfDateCompleted = 17,
    tfDateModified = 18,
    tfAssignedResources = 19,
    tfAssignedDepartments = 20,
    tfIndicators = 21,
    tfDueDate = 22,
    tfDaysLeft = 23,
    tfEstimatedTime = 24,
    tfActualTime = 25,
};

constexpr int kFirstTaskField = 1;
constexpr int kLastTaskField = 25;
inline bool IsTaskField(int id)
{
    return id >= kFirstTaskField && id <= kLastTaskField && id != 10;
}

} // namespace quill
