#pragma once

#include "presentation/sync_controller.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace quill {

// The options' "Sync" page: the CalDAV account of the open database, its
// task list and the part of the database it holds, and when the window
// syncs by itself. Lists are looked for and made off the user-interface
// thread; nothing is kept before Save().
class SyncPage final : public QWidget
{
    Q_OBJECT

public:
    SyncPage(SyncController& sync, QWidget* parent = nullptr);

    void Load();
    // Keeps what the page shows; the reason when it could not.
    QString Save();

    QLineEdit* Server() const { return mServer; }
    QLineEdit* User() const { return mUser; }
    QLineEdit* Password() const { return mPassword; }
    QPushButton* FindButton() const { return mFind; }
    QPushButton* CreateButton() const { return mCreate; }
    QComboBox* Lists() const { return mLists; }
    QComboBox* Scope() const { return mScope; }
    QSpinBox* Interval() const { return mInterval; }
    QCheckBox* AfterSave() const { return mAfterSave; }
    QCheckBox* AfterOpen() const { return mAfterOpen; }
    QLabel* Status() const { return mStatus; }
    bool LookingUp() const { return mLookingUp; }

    // How the page asks a yes-or-no question and a list's name; tests
    // answer instead of a message box.
    std::function<bool(const QString& question)> ask;
    std::function<QString()> askListName;

Q_SIGNALS:
    void edited();

private:
    SyncController::Account Entered() const;
    void FindTaskLists();
    void CreateTaskList();
    // A look at the server ended: lists, a new list, a certificate to
    // accept (and look again), or why it failed.
    void LookedUp(const SyncController::Lookup& lookup, const std::function<void()>& again);
    void UpdateControls();

    SyncController& mSync;
    QLineEdit* mServer;
    QLineEdit* mUser;
    QLineEdit* mPassword;
    QPushButton* mFind;
    QPushButton* mCreate;
    QComboBox* mLists;
    QComboBox* mScope;
    QSpinBox* mInterval;
    QCheckBox* mAfterSave;
    QCheckBox* mAfterOpen;
    QLabel* mStatus;
    // A certificate the user accepted on this page, for the account.
    QString mPinnedKey;
    QString mFingerprint;
    QString mPinnedServer;
    bool mLookingUp = false;
};

} // namespace quill
