#pragma once

#include "base/date_time.h"
#include "kernel/encryption.h"
#include "model/task.h"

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
class Category;

// A task's record as it stood when it was taken. It shares the task's texts
// instead of copying them, and stays valid while the task goes on changing.
struct TaskImage
{
    explicit TaskImage(const Task& task);

    Task::Stored fields; // its category pointer is not to be followed
    QUuid id;
    QUuid category;
    bool hasCategory = false;
    QByteArray rules;     // as RecurrenceRuleList::Kept gives them
    DateTime dueDate = 0; // the due date shown, where the stored one is in `fields`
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
    // With a key, the picture is written as an encrypted database.
    static std::shared_ptr<const DatabaseImage>
    Take(const Kernel& kernel, std::shared_ptr<std::atomic<qsizetype>> sizeHint,
         std::shared_ptr<const Encryption::Key> key = nullptr);

    // One task record of the archive's version. With `into` set, the record
    // is read into a new task filed there, its identifier and category left
    // aside (a pasted copy); otherwise it takes both from the record.
    static Task* ReadTaskRecord(Kernel& kernel, Arch& arch, Category* into = nullptr);
    static void WriteTaskRecord(Arch& arch, Task* task);
    static void WriteTaskRecord(Arch& arch, const TaskImage& task);
    // What reading a record does to the fields that were written: a task
    // without a rich note reads back with its plain note as that too.
    static void AsRead(Task::Stored& fields);
};

} // namespace quill
