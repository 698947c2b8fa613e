/*
 * Keeps an INI file in memory as a list of lines, with a hash that leads from section and key to
 * the line holding them. A read first compares the file's identity with that of the version last
 * parsed, parses again if they differ, and then converts the raw text after the equals sign. A
 * write changes or inserts one line and then rewrites the whole file from the list, which is how
 * comments and unknown keys survive. After Hold the rewrite waits for Commit or the destructor,
 * and while such a write is pending the lines in memory are not replaced by a new parse.
 */
#include "settings.h"

#include "base/atomic_file.h"
#include "base/file_reading.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <cstdio>
#include <sys/stat.h>
#include <utility>

namespace quill {

namespace {

// Spaces around the line and inside the brackets are ignored: " [ Main ] " gives "Main". "[]"
// passes as a section with an empty name.
bool IsSection(const QString& line, QString* name = nullptr)
{
    const QString t = line.trimmed();
    if (t.size() < 2 || !t.startsWith(QLatin1Char('[')) || !t.endsWith(QLatin1Char(']')))
        return false;
    if (name)
        *name = t.mid(1, t.size() - 2).trimmed();
    return true;
}

// The key of a "key=value" line, or a null string.
QString KeyOf(const QString& line)
{
    // The first equals sign ends the key, so a value may contain more of them. A line that starts
    // with one has no key.
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0 || line.trimmed().startsWith(QLatin1Char(';')))
        return {};
    return line.left(eq).trimmed();
}

// Offset between Qt's Julian days and the stored day numbers. It is Julian day 1721426, so 1
// January 2000 (2451545) is stored as 730120.
const qint64 kFirstDay = QDate(1, 1, 1).toJulianDay();

} // namespace

// Nothing is read here: mReadIdentity is still null, which makes the first Refresh parse the file.
// With an empty name the QCoreApplication must already exist, since it supplies the path.
Settings::Settings(const QString& fileName) : mFileName(fileName)
{
    if (mFileName.isEmpty()) {
        const QFileInfo exe(QCoreApplication::applicationFilePath());
        mFileName =
            exe.absolutePath() + QLatin1Char('/') + exe.completeBaseName() + QStringLiteral(".ini");
    }
}

namespace {

// Lower case makes the lookup blind to case. The line feed cannot occur in a parsed section or
// key, so two different pairs cannot run together into one index key.
QString IndexKey(const QString& section, const QString& key)
{
    return section.toLower() + QLatin1Char('\n') + key.toLower();
}

// Tells one version of the file from another: a replaced file has another
// inode, a file written in place another size or time.
QByteArray IdentityOf(const QString& fileName)
{
    struct stat info = {};
    // A null result means that the file cannot be examined, most often because it is missing.
    if (::stat(QFile::encodeName(fileName).constData(), &info) != 0)
        return {};
    return QByteArray::number(quint64(info.st_dev)) + ':' +
           QByteArray::number(quint64(info.st_ino)) + ':' +
           QByteArray::number(qint64(info.st_size)) + ':' +
           QByteArray::number(qint64(info.st_mtim.tv_sec)) + '.' +
           QByteArray::number(qint64(info.st_mtim.tv_nsec));
}

void Note(const QString& text)
{
    std::fprintf(stderr, "quillmate: %s\n", text.toLocal8Bit().constData());
}

} // namespace

Settings::~Settings()
{
    if (!mPending)
        return;
    // An exception that left the destructor would end the program, so a failed write is only
    // reported on stderr.
    try {
        Commit();
    } catch (const SettingsWriteError& e) {
        Note(QString::fromStdString(e.what()));
    }
}

void Settings::Commit()
{
    // Both flags are cleared before Store runs. If it throws, later writes go to the file at once
    // again, and the destructor does not try the failed write a second time.
    mHeld = false;
    if (std::exchange(mPending, false))
        Store();
}

void Settings::Refresh() const
{
    // Held writes are the newest state of the file.
    if (mPending)
        return;
    const QByteArray identity = IdentityOf(mFileName);
    // A null mReadIdentity forces a parse. A missing file is remembered as an empty but non-null
    // text, which compares equal to the null identity of a file still missing, so its absence is
    // not handled anew on each read.
    if (!mReadIdentity.isNull() && identity == mReadIdentity)
        return;
    // Taken before the file is read: if it changes in between, the next call sees another identity
    // and parses again.
    mReadIdentity = identity.isNull() ? QByteArray("") : identity;
    mLines.clear();
    mTooLarge = false;
    if (!QFileInfo::exists(mFileName)) {
        Index();
        return;
    }
    // Only a regular file, and only as much as a settings file can hold: a
    // pipe would hang the start, /dev/zero fill the memory.
    QByteArray bytes;
    if (const QString failure = ReadRegularFile(mFileName, kMaxFileSize, bytes);
        !failure.isEmpty()) {
        // Set for every refusal, a pipe or an unreadable file as well as an oversized one.
        // WriteRaw then moves the file aside before it saves.
        mTooLarge = true;
        Note(QStringLiteral("%1 is not read (%2); the default settings apply.")
                 .arg(mFileName, failure));
        Index();
        return;
    }
    const QString text = QString::fromUtf8(bytes);
    const qsizetype firstEnd = bytes.indexOf('\n');
    // The first line end decides for the whole file. A file without one counts as CR LF, and one
    // that starts with a bare line feed as LF.
    mCrLf = firstEnd < 0 || (firstEnd > 0 && bytes.at(firstEnd - 1) == '\r');
    mLines = text.split(QLatin1Char('\n'));
    for (QString& line : mLines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    // The text after the final line end is an empty piece: "a\nb\n" splits into "a", "b" and "".
    // Store puts that line end back, so keeping the piece would add a blank line with each save.
    if (!mLines.isEmpty() && mLines.last().isEmpty())
        mLines.removeLast();
    Index();
}

void Settings::Index() const
{
    // The first line of a key counts, as for a reader that walks the lines.
    mKeys.clear();
    QString section;
    bool inSection = false;
    for (int i = 0; i < mLines.size(); ++i) {
        QString name;
        if (IsSection(mLines[i], &name)) {
            section = name;
            inSection = true;
            continue;
        }
        // Keys above the first section header belong to no section and are not indexed.
        const QString key = inSection ? KeyOf(mLines[i]) : QString();
        if (key.isNull())
            continue;
        const QString indexKey = IndexKey(section, key);
        if (!mKeys.contains(indexKey))
            mKeys.insert(indexKey, i);
    }
}

QString Settings::RawValue(const QString& section, const QString& key) const
{
    Refresh();
    const auto found = mKeys.constFind(IndexKey(section, key));
    if (found == mKeys.constEnd())
        return {};
    const QString& line = mLines[*found];
    // Everything after the first equals sign, spaces included. "Key=" yields an empty text that is
    // not null, which is how callers tell an empty value from a missing key.
    return line.mid(line.indexOf(QLatin1Char('=')) + 1);
}

bool Settings::HasKey(const QString& section, const QString& key) const
{
    return !RawValue(section, key).isNull();
}

void Settings::WriteRaw(const QString& section, const QString& key, const QString& text)
{
    Refresh();
    if (mTooLarge) {
        // Kept, not overwritten: it may be something the user wants back.
        QString aside = mFileName + QStringLiteral(".too-large");
        // Earlier files set aside are kept: the names tried are ".too-large", then ".too-large-2",
        // ".too-large-3" and so on.
        for (int n = 2; QFileInfo::exists(aside); ++n)
            aside = mFileName + QStringLiteral(".too-large-%1").arg(n);
        if (!QFile::rename(mFileName, aside))
            throw SettingsWriteError(
                QStringLiteral("%1 is too large to be a settings file and could not be moved "
                               "aside.")
                    .arg(mFileName)
                    .toStdString());
        Note(QStringLiteral("%1 was moved to %2; the settings are saved in a new file.")
                 .arg(mFileName, aside));
        mTooLarge = false;
    }
    const QString entry = key + QLatin1Char('=') + text;
    int sectionStart = -1;
    // The last line of the section that is not blank. A new key goes right after it, before the
    // blank lines that set off the next section.
    int lastInSection = -1;
    bool inSection = false;
    bool written = false;
    for (int i = 0; i < mLines.size() && !written; ++i) {
        QString name;
        if (IsSection(mLines[i], &name)) {
            // The search ends with the first section of that name. A key added there stands above
            // one in a later section of the same name, so Index finds the new one.
            if (inSection)
                break;
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            if (inSection)
                sectionStart = lastInSection = i;
            continue;
        }
        if (!inSection)
            continue;
        if (!mLines[i].trimmed().isEmpty())
            lastInSection = i;
        // The null test matters for an empty key: a blank line or a comment has a null key, which
        // would compare equal to it and be overwritten.
        if (KeyOf(mLines[i]).compare(key, Qt::CaseInsensitive) == 0 && !KeyOf(mLines[i]).isNull()) {
            mLines[i] = entry;
            written = true;
        }
    }
    if (!written) {
        if (sectionStart >= 0) {
            mLines.insert(lastInSection + 1, entry);
        } else {
            if (!mLines.isEmpty() && !mLines.last().trimmed().isEmpty())
                mLines.append(QString());
            mLines.append(QLatin1Char('[') + section + QLatin1Char(']'));
            mLines.append(entry);
        }
    }
    // An inserted line shifts the numbers of those below it, so the whole index is made anew.
    Index();
    if (mHeld) {
        mPending = true;
        return;
    }
    Store();
}

void Settings::Store()
{
    const QString end = mCrLf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    const QByteArray bytes = (mLines.join(end) + end).toUtf8();
    const QString failure = WriteFileAtomically(mFileName, bytes);
    if (!failure.isEmpty()) {
        mReadIdentity.clear(); // read the file again: it is as it was
        throw SettingsWriteError(QStringLiteral("%1: %2").arg(mFileName, failure).toStdString());
    }
    // Our own write gives the file a new identity; noting it here spares the next read a needless
    // parse.
    mReadIdentity = IdentityOf(mFileName);
}

int Settings::Read(const QString& section, const QString& key, int defaultValue) const
{
    const QString raw = RawValue(section, key);
    if (raw.isNull())
        return defaultValue;
    bool ok = false;
    const int value = raw.trimmed().toInt(&ok);
    // The default stands in only for a missing key. A value that is present but no number reads as
    // 0.
    return ok ? value : 0;
}

bool Settings::Read(const QString& section, const QString& key, bool defaultValue) const
{
    const QString raw = RawValue(section, key);
    // The match is exact, without trimming: "y" or " Y" reads as false.
    return raw.isNull() ? defaultValue : raw == QStringLiteral("Y");
}

double Settings::Read(const QString& section, const QString& key, double defaultValue) const
{
    const QString raw = RawValue(section, key);
    if (raw.isNull())
        return defaultValue;
    bool ok = false;
    const double value = raw.trimmed().toDouble(&ok);
    return ok ? value : 0;
}

QDate Settings::Read(const QString& section, const QString& key, const QDate& defaultValue) const
{
    const QString raw = RawValue(section, key);
    if (raw.isNull())
        return defaultValue;
    bool ok = false;
    const qint64 day = raw.trimmed().toLongLong(&ok);
    // The inverse of the date Write: 1 gives 1 January of year 1. Text that is no number gives an
    // invalid date, not the default.
    return ok ? QDate::fromJulianDay(kFirstDay + day - 1) : QDate();
}

QString Settings::Read(const QString& section, const QString& key,
                       const QString& defaultValue) const
{
    const QString raw = RawValue(section, key);
    return raw.isNull() ? defaultValue : raw;
}

void Settings::Write(const QString& section, const QString& key, int value)
{
    WriteRaw(section, key, QString::number(value));
}

void Settings::Write(const QString& section, const QString& key, bool value)
{
    WriteRaw(section, key, value ? QStringLiteral("Y") : QStringLiteral("N"));
}

void Settings::Write(const QString& section, const QString& key, double value)
{
    // At most 15 significant digits, with a point whatever the locale: 0.1 + 0.2 is stored as
    // "0.3".
    WriteRaw(section, key, QString::number(value, 'g', 15));
}

void Settings::Write(const QString& section, const QString& key, const QDate& value)
{
    WriteRaw(section, key, QString::number(value.toJulianDay() - kFirstDay + 1));
}

void Settings::Write(const QString& section, const QString& key, const QString& value)
{
    WriteRaw(section, key, value);
}

} // namespace quill
