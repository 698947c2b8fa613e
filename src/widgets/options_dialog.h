#pragma once

#include "presentation/database_commands.h"
#include "widgets/base_edit_dialog.h"

#include <QString>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QCheckBox;
class QKeySequenceEdit;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace quill {

class ApplicationPropManager;
class HotKeyList;
class MailTransport;
class SyncController;
class SyncPage;

// "Options": every preference on six pages, the database's password
// protection, the hot keys and a test message with the mail settings being
// edited. Nothing is applied before "Ok".
class OptionsDialog final : public BaseEditDialog
{
    Q_OBJECT

public:
    struct Services
    {
        ApplicationPropManager* props = nullptr;
        DatabaseCommands* database = nullptr; // the open database's password
        DatabaseDialogs* dialogs = nullptr;
        HotKeyList* hotKeys = nullptr;
        QString hotKeyFile;
        QString hotKeysUnavailable; // why the desktop refuses all, or empty
        MailTransport* mail = nullptr;
        QString dskFolder;
        SyncController* sync = nullptr; // the "Sync" page, when given
    };

    OptionsDialog(const Services& services, QWidget* parent = nullptr);
    ~OptionsDialog() override;

    QTabWidget* Pages() const { return mPages; }
    SyncPage* Sync() const { return mSyncPage; }
    QComboBox* Authentication() const { return mType; }
    QSpinBox* Port() const { return mPort; }
    QCheckBox* PasswordProtection() const { return mProtect; }
    QPushButton* TestButton() const { return mTest; }
    QLabel* TestStatus() const { return mStatus; }
    QCheckBox* HotKeyRow(int row) const { return mHotKeyOn[std::size_t(row)]; }
    QComboBox* HotKeyKey(int row) const { return mHotKeyKey[std::size_t(row)]; }
    // "Not registered" where the desktop refused the row's keys.
    QLabel* HotKeyState(int row) const { return mHotKeyState[std::size_t(row)]; }
    // Pressing a combination here fills the row's boxes and key.
    QKeySequenceEdit* HotKeyCapture(int row) const { return mHotKeyCapture[std::size_t(row)]; }
    void RunTest();
    bool TestRunning() const { return mWorker.joinable() && !mTestDone; }

protected:
    void InitControls() override;
    void LoadFromData() override;
    void SaveToData() override;
    QString GetCaption() const override { return QStringLiteral("Options"); }
    void RestoreState(const Settings& settings) override;
    void SaveState(Settings& settings) const override;

private:
    // The pages, each returned to be added to the tabs.
    QWidget* BuildGeneralPage();
    QWidget* BuildAppearancePage();
    QWidget* BuildTasksListPage();
    QWidget* BuildSmtpPage();
    QWidget* BuildHotKeysPage();
    // Any edit enables OK.
    void ConnectEdits();
    void DescribeOptionControls();
    void UpdateMailControls();
    void UpdateHotKeyRow(int row);
    void CaptureHotKey(int row);
    void Protect(bool on);

    Services mServices;
    QTabWidget* mPages;
    QCheckBox* mAutoRun;
    QCheckBox* mMinimizeOnStartUp;
    QCheckBox* mMinimizeByEsc;
    QCheckBox* mMinimizeToTray;
    QCheckBox* mProtect;
    QPushButton* mChangePassword;
    QSpinBox* mAutoSave;
    QSpinBox* mBackups;
    QComboBox* mLookAndFeel;
    QCheckBox* mNativeStyle;
    QSpinBox* mRowHeight;
    QCheckBox* mCrossOut;
    QCheckBox* mPlainNotes;
    QComboBox* mRoundEA;
    QLineEdit* mHost;
    QSpinBox* mPort;
    QComboBox* mType;
    QLineEdit* mUser;
    QLineEdit* mPassword;
    QLineEdit* mSenderName;
    QLineEdit* mSenderEMail;
    QPushButton* mTest;
    QLabel* mStatus;
    std::array<QCheckBox*, 3> mHotKeyOn{};
    std::array<std::array<QCheckBox*, 4>, 3> mHotKeyMods{};
    std::array<QComboBox*, 3> mHotKeyKey{};
    std::array<QLabel*, 3> mHotKeyState{};
    std::array<QKeySequenceEdit*, 3> mHotKeyCapture{};
    DatabaseDialogs::NewPassword mNewPassword; // set by a confirmed new-password dialog
    SyncPage* mSyncPage = nullptr;
    std::thread mWorker;
    std::atomic<bool> mCancel{false};
    std::atomic<bool> mTestDone{true};
};

} // namespace quill
