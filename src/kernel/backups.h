#pragma once

#include <QDate>
#include <QString>
#include <mutex>
#include <vector>

namespace quill {

// Keeps the file that a save is about to replace, once a day, as
// "<name>.<mark>.<yyyy-mm-dd>.qmdb" in one folder, and only the newest of
// each database. The mark tells databases of the same name apart: the first
// eight hexadecimal digits of a SHA-256 of the database's real path. Files
// kept under the older "<name>.<yyyy-mm-dd>.qmdb" are listed but never
// trimmed; links in the folder are neither listed nor followed nor removed.
// Saves run on a writer thread, so every member may be called from any
// thread.
class Backups
{
public:
    Backups(const QString& folder, int keep);

    const QString& Folder() const { return mFolder; }
    void SetKeep(int keep);

    // Before a save replaces `path` on the day `today`: keeps the file as it
    // is when none of that day is kept yet, then lets the oldest go. Never
    // fails the save; a failure waits for FailureToTell.
    void BeforeReplace(const QString& path, const QDate& today);
    // The first failure since the program started, once; empty otherwise.
    QString FailureToTell();

    struct Entry
    {
        QString path;
        QString database; // the name of the database file it was kept of
        QDate date;
        QString mark; // of the database it was kept of; empty for an older name
    };
    // Every kept file, newest first.
    std::vector<Entry> List() const;

private:
    // The mark of the database at `path`.
    static QString MarkOf(const QString& path);
    void Trim(const QString& mark, int keep);

    mutable std::mutex mMutex;
    const QString mFolder;
    int mKeep;
    QString mFailure;
    bool mTold = false;
};

} // namespace quill
