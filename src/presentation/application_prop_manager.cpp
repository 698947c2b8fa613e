/*
 * Keeps the preferences in memory and moves them to and from the settings file. Load passes most
 * values through the setters, so one that differs from the value held raises its group's signal;
 * Save writes them all between one Hold and one Commit. SetLastOpened also maintains the
 * recent-file list, which a pair of static methods turns into a single line of text and back. The
 * SMTP password passes through the secret store on its way in and out.
 */
#include "application_prop_manager.h"

#include "base/secret_store.h"
#include "base/settings.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace quill {

namespace {
// Section names as they stand in the file. After a change to one, Load would miss the values
// stored under the old name and take the defaults.
const QString kOptions = QStringLiteral("Options");
const QString kSmtp = QStringLiteral("Options_SMTP");
const QString kDatabase = QStringLiteral("DatabaseFile");
} // namespace

// The store is not owned and must outlive this object. With a null store Load takes the password
// text as it stands and Save writes an empty one.
ApplicationPropManager::ApplicationPropManager(const SecretStore* secrets) : mSecrets(secrets) {}

void ApplicationPropManager::SetLastOpened(const QString& path)
{
    if (path == mLastOpened)
        return;
    mLastOpened = path;
    // Runs backwards, because removeAt shifts the later entries down. Paths that differ only in
    // case count as one entry, and the newest spelling replaces the older.
    for (int i = mFileHistory.size() - 1; i >= 0; --i)
        if (mFileHistory[i].compare(path, Qt::CaseInsensitive) == 0)
            mFileHistory.removeAt(i);
    mFileHistory.prepend(path);
    // With ten other files already listed, the new one makes eleven and the oldest drops off the
    // end.
    while (mFileHistory.size() > kMaxFileHistory)
        mFileHistory.removeLast();
    // Raised last, so that receivers see the new path and the updated list together.
    Q_EMIT currentDatabaseChanged();
}

QString ApplicationPropManager::FormatFileHistory(const QStringList& files)
{
    QStringList parts;
    for (const QString& f : files) {
        // Space and comma both separate entries for ParseFileHistory, so a path holding either
        // must be quoted: /a/x.qmdb and /my db/y.qmdb become /a/x.qmdb,"/my db/y.qmdb".
        if (f.contains(QLatin1Char(' ')) || f.contains(QLatin1Char(',')) ||
            f.contains(QLatin1Char('"'))) {
            QString quoted = f;
            quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            parts << QLatin1Char('"') + quoted + QLatin1Char('"');
        } else {
            parts << f;
        }
    }
    return parts.join(QLatin1Char(','));
}

// Walks the text once, with quoted telling whether separators count as plain characters. Nothing
// is rejected: a quote left open simply takes the rest of the text into its entry.
QStringList ApplicationPropManager::ParseFileHistory(const QString& text)
{
    QStringList files;
    QString current;
    bool quoted = false;
    // Tells an entry that has begun from a gap between separators: a,,b gives two entries, while a
    // quoted empty string between commas gives an empty one.
    bool any = false;
    auto finish = [&] {
        if (any)
            files << current;
        current.clear();
        any = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // A doubled quote stands for one. The extra step of i skips its second half, which
                // would otherwise end the quoted part.
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    current += c;
                    ++i;
                } else {
                    // Ends the quoted part but not the entry; only a separator or the end of the
                    // text does that.
                    quoted = false;
                }
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            any = true;
        } else if (c == QLatin1Char(',') || c == QLatin1Char(' ')) {
            finish();
        } else {
            current += c;
            any = true;
        }
    }
    // The last entry has no separator after it.
    finish();
    return files;
}

namespace {

// A hand-edited or damaged file may hold any number.
int InRange(int value, int low, int high)
{
    // Pulls a value to the nearer limit and does not fall back to the default: a port of 70000
    // becomes 65535, and -1 becomes 0.
    return std::clamp(value, low, high);
}

} // namespace

// The defaults given here serve for missing keys. Without a settings path the members keep their
// initial values, which can differ: AutoSaveMin starts at 3 but defaults to 2 here.
void ApplicationPropManager::Load()
{
    if (!mSettingsFile.isEmpty()) {
        const Settings s(mSettingsFile);
        SetMinimizeOnStartUp(s.Read(kOptions, QStringLiteral("MinimizeOnStartUp"), false));
        SetAutoRun(s.Read(kOptions, QStringLiteral("AutoRun"), true));
        // At most what the timer's milliseconds hold: a larger value would
        // silently stop auto-save.
        SetAutoSaveMin(InRange(s.Read(kOptions, QStringLiteral("AutoSaveMin"), 2), 0, 35791));
        SetBackupCount(InRange(s.Read(kOptions, QStringLiteral("BackupCount"), 7), 0, 365));
        mShowTipsAtStartup = s.Read(kOptions, QStringLiteral("ShowTipsAtStartup"), true);
        SetMinimizeByEsc(s.Read(kOptions, QStringLiteral("MinimizeByEsc"), false));
        SetMinimizeToTray(s.Read(kOptions, QStringLiteral("MinimizeToTray"), false));
        SetSmtpHost(s.Read(kSmtp, QStringLiteral("Host"), QString()));
        SetSmtpUser(s.Read(kSmtp, QStringLiteral("User"), QString()));
        const QString stored = s.Read(kSmtp, QStringLiteral("Password"), QString());
        SetSmtpPassword(mSecrets ? mSecrets->Unprotect(stored) : stored);
        SetSmtpSenderEMail(s.Read(kSmtp, QStringLiteral("SenderEMail"), QString()));
        SetSmtpSenderName(s.Read(kSmtp, QStringLiteral("SenderName"), QString()));
        SetSmtpType(InRange(s.Read(kSmtp, QStringLiteral("Type"), 1), 0, 2));
        SetSmtpPort(InRange(s.Read(kSmtp, QStringLiteral("Port"), 25), 0, 65535));
        SetGridRowHeight(InRange(s.Read(kOptions, QStringLiteral("GridRowHeight"), 22), 0, 400));
        SetCrossOutDone(s.Read(kOptions, QStringLiteral("CrossOutDone"), true));
        SetNoteAsPlainText(s.Read(kOptions, QStringLiteral("NoteAsPlainText"), true));
        SetNativeStyle(s.Read(kOptions, QStringLiteral("NativeStyle"), true));
        SetLookAndFeel(InRange(s.Read(kOptions, QStringLiteral("LookAndFeel"), 2), 0, 3));
        // Clamped as an int before it is narrowed: 256 becomes 2, where a cast to eight bits first
        // would make it 0.
        SetRoundEA(static_cast<std::uint8_t>(
            InRange(s.Read(kOptions, QStringLiteral("RoundEA"), 1), 0, 2)));
        SetLastOpened(s.Read(kDatabase, QStringLiteral("LastOpened"), QString()));

        const QString demo = QDir(mDataFolder).filePath(QStringLiteral("demo.qmdb"));
        // An empty data folder would make the demo path relative to the working folder, hence the
        // test for it.
        if (mLastOpened.isEmpty() && !mDataFolder.isEmpty() && QFileInfo::exists(demo))
            SetLastOpened(demo);

        // Replaces the list that SetLastOpened has just begun, so this step has to come after it.
        mFileHistory =
            ParseFileHistory(s.Read(kDatabase, QStringLiteral("FileHistory"), QString()));
        // Files that cannot be found now are dropped, and the next Save makes that permanent.
        for (int i = mFileHistory.size() - 1; i >= 0; --i)
            if (!QFileInfo::exists(mFileHistory[i]))
                mFileHistory.removeAt(i);
        // The last database stays listed even when its own file is missing.
        if (mFileHistory.isEmpty() && !mLastOpened.isEmpty())
            mFileHistory << mLastOpened;
    }
}

void ApplicationPropManager::Save() const
{
    if (!mSettingsFile.isEmpty()) {
        // One rewrite of the file for all keys.
        Settings s(mSettingsFile);
        s.Hold();
        s.Write(kOptions, QStringLiteral("MinimizeToTray"), mMinimizeToTray);
        s.Write(kOptions, QStringLiteral("MinimizeByEsc"), mMinimizeByEsc);
        s.Write(kOptions, QStringLiteral("MinimizeOnStartUp"), mMinimizeOnStartUp);
        s.Write(kOptions, QStringLiteral("AutoRun"), mAutoRun);
        s.Write(kOptions, QStringLiteral("GridRowHeight"), mGridRowHeight);
        s.Write(kOptions, QStringLiteral("AutoSaveMin"), mAutoSaveMin);
        s.Write(kOptions, QStringLiteral("BackupCount"), mBackupCount);
        s.Write(kOptions, QStringLiteral("ShowTipsAtStartup"), mShowTipsAtStartup);
        s.Write(kOptions, QStringLiteral("NativeStyle"), mNativeStyle);
        s.Write(kOptions, QStringLiteral("RoundEA"), static_cast<int>(mRoundEA));
        s.Write(kOptions, QStringLiteral("LookAndFeel"), mLookAndFeel);
        s.Write(kSmtp, QStringLiteral("Host"), mSmtpHost);
        s.Write(kSmtp, QStringLiteral("User"), mSmtpUser);
        // Never in clear: protected with the user's key. Without a key the
        // stored value stays as it is, and the save says why.
        QString keyFailure;
        // Protect runs before Write is entered, so when it throws, the Password key is not
        // touched. SettingsWriteError is caught first, so that a failed write is not taken for a
        // key failure; it leaves before Commit.
        try {
            s.Write(kSmtp, QStringLiteral("Password"),
                    mSecrets ? mSecrets->Protect(mSmtpPassword) : QString());
        } catch (const SettingsWriteError&) {
            throw;
        } catch (const std::runtime_error& e) {
            // Only noted here, so that the remaining keys are still written.
            keyFailure = QString::fromStdString(e.what());
        }
        s.Write(kSmtp, QStringLiteral("SenderName"), mSmtpSenderName);
        s.Write(kSmtp, QStringLiteral("SenderEMail"), mSmtpSenderEMail);
        s.Write(kSmtp, QStringLiteral("Type"), mSmtpType);
        s.Write(kSmtp, QStringLiteral("Port"), mSmtpPort);
        s.Write(kOptions, QStringLiteral("CrossOutDone"), mCrossOutDone);
        s.Write(kOptions, QStringLiteral("NoteAsPlainText"), mNoteAsPlainText);
        s.Write(kDatabase, QStringLiteral("LastOpened"), mLastOpened);
        s.Write(kDatabase, QStringLiteral("FileHistory"), FormatFileHistory(mFileHistory));
        s.Commit();
        // Thrown after Commit: in this case the other properties have been handed over, and only
        // the password was left out.
        if (!keyFailure.isEmpty())
            throw SettingsWriteError(keyFailure.toStdString());
    }
}

} // namespace quill
