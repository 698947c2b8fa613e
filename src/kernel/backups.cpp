#include "backups.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <unistd.h>

namespace quill {

namespace {

const QString kSuffix = QStringLiteral(".qmdb");

QString BackupName(const QString& baseName, const QDate& date)
{
    return baseName + QLatin1Char('.') + date.toString(Qt::ISODate) + kSuffix;
}

// A new file with `path`'s bytes: a second name for the same bytes where the
// folder is on the same file system (saves never write into a file, they
// put a new one in its place), else a copy finished under its final name.
QString Keep(const QString& path, const QString& target)
{
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) == 0)
        return {};
    const QString partial = target + QStringLiteral(".part");
    QFile::remove(partial);
    QFile source(path);
    if (!source.copy(partial)) {
        QFile::remove(partial);
        return source.errorString();
    }
    if (!QFile::rename(partial, target)) {
        QFile::remove(partial);
        return QStringLiteral("the copy could not be named %1").arg(target);
    }
    return {};
}

} // namespace

Backups::Backups(const QString& folder, int keep) : mFolder(QDir::cleanPath(folder)), mKeep(keep) {}

void Backups::SetKeep(int keep)
{
    const std::lock_guard lock(mMutex);
    mKeep = keep;
}

void Backups::BeforeReplace(const QString& path, const QDate& today)
{
    int keep = 0;
    {
        const std::lock_guard lock(mMutex);
        keep = mKeep;
    }
    const QFileInfo database(path);
    if (keep <= 0 || !database.exists() || !today.isValid())
        return;
    const QString baseName = database.completeBaseName();
    const QString target = QDir(mFolder).filePath(BackupName(baseName, today));
    if (QFileInfo::exists(target))
        return; // one a day
    QString failure;
    if (!QDir().mkpath(mFolder))
        failure = QStringLiteral("the folder cannot be made");
    else
        failure = Keep(path, target);
    if (!failure.isEmpty()) {
        const std::lock_guard lock(mMutex);
        if (mFailure.isEmpty())
            mFailure = QStringLiteral("No backup of %1 could be kept in %2: %3. The database "
                                      "itself was saved.")
                           .arg(database.fileName(), mFolder, failure);
        return;
    }
    Trim(baseName, keep);
}

QString Backups::FailureToTell()
{
    const std::lock_guard lock(mMutex);
    if (mTold || mFailure.isEmpty())
        return {};
    mTold = true;
    return mFailure;
}

std::vector<Backups::Entry> Backups::ListOf(const QString& baseName) const
{
    std::vector<Entry> entries;
    for (const Entry& entry : List())
        if (entry.database == baseName + kSuffix)
            entries.push_back(entry);
    return entries;
}

std::vector<Backups::Entry> Backups::List() const
{
    static const QRegularExpression name(QStringLiteral("^(.+)\\.(\\d{4}-\\d{2}-\\d{2})\\.qmdb$"));
    std::vector<Entry> entries;
    const QDir folder(mFolder);
    for (const QFileInfo& file : folder.entryInfoList({QStringLiteral("*.qmdb")}, QDir::Files)) {
        const QRegularExpressionMatch match = name.match(file.fileName());
        const QDate date =
            match.hasMatch() ? QDate::fromString(match.captured(2), Qt::ISODate) : QDate();
        if (date.isValid())
            entries.push_back({file.absoluteFilePath(), match.captured(1) + kSuffix, date});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.date != b.date ? a.date > b.date : a.database < b.database;
    });
    return entries;
}

void Backups::Trim(const QString& baseName, int keep)
{
    const std::vector<Entry> entries = ListOf(baseName);
    for (std::size_t i = static_cast<std::size_t>(keep); i < entries.size(); ++i)
        QFile::remove(entries[i].path);
}

} // namespace quill
