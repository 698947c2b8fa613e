#pragma once

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace quill {

// A settings file could not be written (a read-only folder, a full disk).
class SettingsWriteError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// An INI file read and written key by key. Lines, sections and keys that the
// program does not touch stay exactly as they were. Our own class rather than
// QSettings, which rewrites values (lists, escapes) in its own forms.
//
// Stored forms: integers as decimal digits, booleans "Y"/"N", floats with "."
// as the decimal separator, dates as the day number counted from 1 January
// of year 1 (that day being 1), strings as they are.
class Settings
{
public:
    // An empty name means the executable's path with the extension ".ini".
    explicit Settings(const QString& fileName = {});
    // Writes still held are put into the file (a failure is only noted).
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    const QString& FileName() const { return mFileName; }
    bool HasKey(const QString& section, const QString& key) const;

    int Read(const QString& section, const QString& key, int defaultValue) const;
    bool Read(const QString& section, const QString& key, bool defaultValue) const;
    double Read(const QString& section, const QString& key, double defaultValue) const;
    QDate Read(const QString& section, const QString& key, const QDate& defaultValue) const;
    QString Read(const QString& section, const QString& key, const QString& defaultValue) const;
    QString Read(const QString& section, const QString& key,
                 const char* defaultValue) const = delete;

    // Each write goes to the file at once, unless the writes are held;
    // throws SettingsWriteError.
    void Write(const QString& section, const QString& key, int value);
    void Write(const QString& section, const QString& key, bool value);
    void Write(const QString& section, const QString& key, double value);
    void Write(const QString& section, const QString& key, const QDate& value);
    void Write(const QString& section, const QString& key, const QString& value);
    void Write(const QString& section, const QString& key, const char* value) = delete;

    // The writes after Hold wait for Commit, which puts them into the file
    // in one rewrite: the keys of one save are one write, not one each.
    void Hold() { mHeld = true; }
    // Throws SettingsWriteError; the writes are no longer held.
    void Commit();

    // A settings file larger than this is not one the program wrote: it is
    // not read (the defaults apply), and the first write moves it aside.
    static constexpr qint64 kMaxFileSize = 8 << 20;

private:
    // The raw text of a key, or a null string when it is missing.
    QString RawValue(const QString& section, const QString& key) const;
    void WriteRaw(const QString& section, const QString& key, const QString& text);
    // Parses the file again only when it is another file than the one read
    // last (another program writes settings by replacing the file).
    void Refresh() const;
    void Index() const;
    // The lines into the file, with its own line ends.
    void Store();

    QString mFileName;
    mutable QStringList mLines;
    // "section\nkey", both in lower case, to the line that holds the key.
    mutable QHash<QString, int> mKeys;
    mutable QByteArray mReadIdentity; // device, inode, size and time of the file read
    mutable bool mTooLarge = false;
    mutable bool mCrLf = true; // the file's line ends; CR LF for a new file
    bool mHeld = false;
    bool mPending = false; // held writes not in the file yet
};

} // namespace quill
