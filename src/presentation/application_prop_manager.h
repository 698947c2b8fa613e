#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace quill {

class SecretStore;

// The user's preferences that do not belong to a database, stored in the
// settings file of the program's "Dsk" folder. A change raises the
// signal of its group, whose receivers apply it at once.
class ApplicationPropManager final : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxFileHistory = 10;

    explicit ApplicationPropManager(const SecretStore* secrets = nullptr);

    QString GetProductTitle() const { return QStringLiteral("Quillmate"); }

    void SetSettingsFile(const QString& path) { mSettingsFile = path; }
    const QString& SettingsFile() const { return mSettingsFile; }
    // The program's "Data" folder, where "demo.qmdb" may stand.
    void SetDataFolder(const QString& path) { mDataFolder = path; }
    const QString& DataFolder() const { return mDataFolder; }

    // Reads every property; missing keys take their defaults. Missing or
    // unreadable files give the defaults and report nothing.
    void Load();
    // Throws SettingsWriteError when the file cannot be written.
    void Save() const;

    bool MinimizeOnStartUp() const { return mMinimizeOnStartUp; }
    void SetMinimizeOnStartUp(bool value)
    {
        Set(mMinimizeOnStartUp, value, &ApplicationPropManager::generalChanged);
    }
    bool AutoRun() const { return mAutoRun; }
    void SetAutoRun(bool value) { Set(mAutoRun, value, &ApplicationPropManager::generalChanged); }
    std::int32_t GridRowHeight() const { return mGridRowHeight; }
    void SetGridRowHeight(std::int32_t value)
    {
        Set(mGridRowHeight, value, &ApplicationPropManager::gridChanged);
    }
    bool CrossOutDone() const { return mCrossOutDone; }
    void SetCrossOutDone(bool value)
    {
        Set(mCrossOutDone, value, &ApplicationPropManager::gridChanged);
    }
    const QString& SmtpHost() const { return mSmtpHost; }
    void SetSmtpHost(const QString& value)
    {
        Set(mSmtpHost, value, &ApplicationPropManager::mailChanged);
    }
    const QString& SmtpUser() const { return mSmtpUser; }
    void SetSmtpUser(const QString& value)
    {
        Set(mSmtpUser, value, &ApplicationPropManager::mailChanged);
    }
    // The password in clear, in memory only.
    const QString& SmtpPassword() const { return mSmtpPassword; }
    void SetSmtpPassword(const QString& value)
    {
        Set(mSmtpPassword, value, &ApplicationPropManager::mailChanged);
    }
    std::int32_t SmtpType() const { return mSmtpType; }
    void SetSmtpType(std::int32_t value)
    {
        Set(mSmtpType, value, &ApplicationPropManager::mailChanged);
    }
    std::int32_t SmtpPort() const { return mSmtpPort; }
    void SetSmtpPort(std::int32_t value)
    {
        Set(mSmtpPort, value, &ApplicationPropManager::mailChanged);
    }
    const QString& LastOpened() const { return mLastOpened; }
    void SetLastOpened(const QString& path);
    std::int32_t AutoSaveMin() const { return mAutoSaveMin; }
    void SetAutoSaveMin(std::int32_t value)
    {
        Set(mAutoSaveMin, value, &ApplicationPropManager::generalChanged);
    }
    // How many daily backups of a database are kept; 0 keeps none.
    std::int32_t BackupCount() const { return mBackupCount; }
    void SetBackupCount(std::int32_t value)
    {
        Set(mBackupCount, value, &ApplicationPropManager::generalChanged);
    }
    bool ShowTipsAtStartup() const { return mShowTipsAtStartup; }
    bool& ShowTipsAtStartupRef()
    {
        return mShowTipsAtStartup;
    } // written directly by the tip window
    bool MinimizeByEsc() const { return mMinimizeByEsc; }
    void SetMinimizeByEsc(bool value)
    {
        Set(mMinimizeByEsc, value, &ApplicationPropManager::generalChanged);
    }
    bool NativeStyle() const { return mNativeStyle; }
    void SetNativeStyle(bool value)
    {
        Set(mNativeStyle, value, &ApplicationPropManager::generalChanged);
    }
    std::int32_t LookAndFeel() const { return mLookAndFeel; }
    void SetLookAndFeel(std::int32_t value)
    {
        Set(mLookAndFeel, value, &ApplicationPropManager::generalChanged);
    }
    const QString& SmtpSenderEMail() const { return mSmtpSenderEMail; }
    void SetSmtpSenderEMail(const QString& value)
    {
        Set(mSmtpSenderEMail, value, &ApplicationPropManager::mailChanged);
    }
    const QString& SmtpSenderName() const { return mSmtpSenderName; }
    void SetSmtpSenderName(const QString& value)
    {
        Set(mSmtpSenderName, value, &ApplicationPropManager::mailChanged);
    }
    const QStringList& FileHistory() const { return mFileHistory; }
    bool NoteAsPlainText() const { return mNoteAsPlainText; }
    void SetNoteAsPlainText(bool value)
    {
        Set(mNoteAsPlainText, value, &ApplicationPropManager::gridChanged);
    }
    std::uint8_t RoundEA() const { return mRoundEA; }
    void SetRoundEA(std::uint8_t value)
    {
        Set(mRoundEA, value, &ApplicationPropManager::gridChanged);
    }
    bool MinimizeToTray() const { return mMinimizeToTray; }
    void SetMinimizeToTray(bool value)
    {
        Set(mMinimizeToTray, value, &ApplicationPropManager::generalChanged);
    }

    // The recent-file list as stored: comma-separated, an entry with a space,
    // a comma or a double quote in double quotes (quotes inside doubled).
    static QString FormatFileHistory(const QStringList& files);
    static QStringList ParseFileHistory(const QString& text);

Q_SIGNALS:
    // A property of the group changed.
    void generalChanged();
    void gridChanged();
    void mailChanged();
    void currentDatabaseChanged();

private:
    template <typename T>
    void Set(T& field, const T& value, void (ApplicationPropManager::*changed)())
    {
        if (field == value)
            return;
        field = value;
        Q_EMIT(this->*changed)();
    }

    const SecretStore* mSecrets;
    QString mSettingsFile;
    QString mDataFolder;
    bool mMinimizeOnStartUp = false;
    bool mAutoRun = false;
    std::int32_t mGridRowHeight = 22;
    bool mCrossOutDone = true;
    QString mSmtpHost;
    QString mSmtpUser;
    QString mSmtpPassword;
    std::int32_t mSmtpType = 0;
    std::int32_t mSmtpPort = 25;
    QString mLastOpened;
    std::int32_t mAutoSaveMin = 3;
    std::int32_t mBackupCount = 7;
    bool mShowTipsAtStartup = true;
    bool mMinimizeByEsc = false;
    bool mNativeStyle = true;
    std::int32_t mLookAndFeel = 2;
    QString mSmtpSenderEMail;
    QString mSmtpSenderName;
    QStringList mFileHistory;
    bool mNoteAsPlainText = true;
    std::uint8_t mRoundEA = 0;
    bool mMinimizeToTray = false;
};

} // namespace quill
