#pragma once

#include "base/date_time.h"
#include "kernel/encryption.h"
#include "model/note_lines.h"

#include <QByteArray>
#include <QStringList>
#include <QUuid>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace quill {

class Kernel;
class Arch;
class Task;
class Category;

// A task's record as it stood when it was taken. It shares the task's texts
// instead of copying them, and stays valid while the task goes on changing.
struct TaskImage
{
    explicit TaskImage(const Task& task);

    QUuid id;
    QUuid category;
    bool hasCategory = false;
    bool isDueDate = false;
    bool done = false;
    bool isReminder = false;
    bool reminderMsgBox = true;
    std::uint8_t priority = 0;
    std::uint8_t status = 0;
    std::uint8_t recurrenceKind = 0;
    std::uint8_t lastRecurrenceKind = 0;
    std::uint8_t reminderKind = 0;
    std::uint8_t reminderLeadUnit = 0;
    std::int32_t complete = 0;
    std::int32_t reminderLeadValue = 0;
    QString name;
    NoteLines notePlainText;
    NoteLines noteRTFText;
    QString reminderFile;
    QString reminderEMail;
    QString url;
    QByteArray rules; // as RecurrenceRuleList::Kept gives them
    DateTime dueDate = 0;
    DateTime reminderDate = 0;
    DateTime reminderTime = 0;
    DateTime dateCreated = 0;
    DateTime dateOpened = 0;
    DateTime dateCompleted = 0;
    DateTime dateModified = 0;
    DateTime alarmBase = 0;
    DateTime alarmTime = 0;
    DateTime storedDueDate = 0;
    double estimatedTime = 0;
    double actualTime = 0;
};

// The whole database as it stood when it was taken, to be written later on
// any thread. Taking it costs a small part of writing it.
class DatabaseImage
{
public:
    // The bytes of the file. The size of the last file serialized, kept
    // in `sizeHint`, sizes the buffer.
    QByteArray Serialize() const;

private:
    friend class DatabaseFormat;

    std::shared_ptr<std::atomic<qsizetype>> mSizeHint;
    std::shared_ptr<const Encryption::Key> mKey;
    QByteArray mHead; // everything before the tasks
    std::vector<TaskImage> mTasks;
    QByteArray mTail; // everything after them
};

// The database file: a header, then categories, tasks, filter presets,
// resources, assignments and column layouts. Reads every version from 1,
// writes the current one.
class DatabaseFormat
{
public:
    // Reads into a cleared kernel and returns the file's version. Throws
    // ArchReadError for damaged data and OwnershipError for a file of
    // another application.
    static std::int32_t Read(Kernel& kernel, Arch& arch);
    static void Write(const Kernel& kernel, Arch& arch);
    // With a key, the picture is written as an encrypted database.
    static std::shared_ptr<const DatabaseImage>
    Take(const Kernel& kernel, std::shared_ptr<std::atomic<qsizetype>> sizeHint,
         std::shared_ptr<const Encryption::Key> key = nullptr);

    // One task record of the archive's version. With `into` set, the record
    // is read into a new task filed there, its identifier and category left
    // aside (a pasted copy); otherwise it takes both from the record.
    static Task* ReadTaskRecord(Kernel& kernel, Arch& arch, Category* into = nullptr);
    static void WriteTaskRecord(Arch& arch, Task* task);
};

} // namespace quill
