/*
 * Keeps a dated copy of a database file just before a save replaces it, and removes the oldest
 * copies beyond a set number. BeforeReplace builds the target name, makes the copy through Keep,
 * then hands over to Trim, which walks the newest-first result of List. The mutex guards the keep
 * count and the failure state; the folder is constant and needs no lock, and file work runs
 * outside it.
 */
#include "backups.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <unistd.h>

namespace quill {

namespace {

// List spells this suffix out again in its file filter and its pattern, so the three must change
// together.
const QString kSuffix = QStringLiteral(".qmdb");

QString BackupName(const QString& baseName, const QString& mark, const QDate& date)
{
    return baseName + QLatin1Char('.') + mark + QLatin1Char('.') + date.toString(Qt::ISODate) +
           kSuffix;
}

// A name in the folder that is a link (or a broken one): never used.
bool IsLink(const QString& path)
{
    return QFileInfo(path).isSymLink();
}

// A new file with `path`'s bytes: a second name for the same bytes where the
// folder is on the same file system (saves never write into a file, they
// put a new one in its place), else a copy finished under its final name.
QString Keep(const QString& path, const QString& target)
{
    // Neither link nor QFile::rename replaces an existing target, so a backup that is already
    // there keeps its bytes.
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) == 0)
        return {};
    const QString partial = target + QStringLiteral(".part");
    if (IsLink(partial))
        return QStringLiteral("%1 is a link").arg(partial);
    // QFile::copy refuses to overwrite, so a partial copy left by an interrupted run has to go
    // first.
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
    // Copied under the lock, so that SetKeep need not wait for the file work below.
    int keep = 0;
    {
        const std::lock_guard lock(mMutex);
        keep = mKeep;
    }
    const QFileInfo database(path);
    if (keep <= 0 || !database.exists() || !today.isValid())
        return;
    const QString mark = MarkOf(path);
    const QString target =
        QDir(mFolder).filePath(BackupName(database.completeBaseName(), mark, today));
    // exists() follows links and is false for a broken one, hence the separate link test.
    if (QFileInfo::exists(target) || IsLink(target))
        return; // one a day
    QString failure;
    if (!QDir().mkpath(mFolder))
        failure = QStringLiteral("the folder cannot be made");
    else
        failure = Keep(path, target);
    if (!failure.isEmpty()) {
        const std::lock_guard lock(mMutex);
        // Only the first failure is stored. Returning before Trim means no old backup is removed
        // when no new one could be made.
        if (mFailure.isEmpty())
            mFailure = QStringLiteral("No backup of %1 could be kept in %2: %3. The database "
                                      "itself was saved.")
                           .arg(database.fileName(), mFolder, failure);
        return;
    }
    Trim(mark, keep);
}

QString Backups::MarkOf(const QString& path)
{
    // The canonical path resolves links, so a database reached through a link gets the same mark.
    // It is empty for a file that does not exist, and the absolute path then stands in.
    const QFileInfo file(path);
    const QString real =
        file.canonicalFilePath().isEmpty() ? file.absoluteFilePath() : file.canonicalFilePath();
    return QString::fromLatin1(
        QCryptographicHash::hash(real.toUtf8(), QCryptographicHash::Sha256).toHex().left(8));
}

QString Backups::FailureToTell()
{
    const std::lock_guard lock(mMutex);
    if (mTold || mFailure.isEmpty())
        return {};
    mTold = true;
    return mFailure;
}

std::vector<Backups::Entry> Backups::List() const
{
    // "<name>.<mark>.<date>.qmdb", or the older "<name>.<date>.qmdb".
    static const QRegularExpression name(
        QStringLiteral("^(.+?)(?:\\.([0-9a-f]{8}))?\\.(\\d{4}-\\d{2}-\\d{2})\\.qmdb$"));
    // The name part of the pattern is lazy: a greedy one would swallow the mark.
    // "work.1a2b3c4d.2024-05-01.qmdb" gives "work", "1a2b3c4d" and the date;
    // "work.2024-05-01.qmdb" gives an empty mark.
    std::vector<Entry> entries;
    const QDir folder(mFolder);
    for (const QFileInfo& file :
         folder.entryInfoList({QStringLiteral("*.qmdb")}, QDir::Files | QDir::NoSymLinks)) {
        const QRegularExpressionMatch match = name.match(file.fileName());
        const QDate date =
            match.hasMatch() ? QDate::fromString(match.captured(3), Qt::ISODate) : QDate();
        // Digits such as 2024-13-45 fit the pattern but make no valid date, so that file is left
        // out.
        if (date.isValid())
            entries.push_back(
                {file.absoluteFilePath(), match.captured(1) + kSuffix, date, match.captured(2)});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.date != b.date ? a.date > b.date : a.database < b.database;
    });
    return entries;
}

void Backups::Trim(const QString& mark, int keep)
{
    int kept = 0;
    for (const Entry& entry : List()) {
        if (entry.mark != mark)
            continue; // another database's, or of an older name
        // Relies on List being newest first: with keep at 3, the fourth and later entries of this
        // mark are removed.
        if (++kept > keep && !IsLink(entry.path))
            QFile::remove(entry.path);
    }
}

} // namespace quill
