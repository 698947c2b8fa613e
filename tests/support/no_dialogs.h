/*
 * Lets database commands run unattended by giving each dialog a fixed reply at once, with no state
 * kept between calls.
 */
#pragma once

#include "presentation/database_commands.h"

namespace quill {

// The database commands' dialogs where nobody answers: every question is
// cancelled.
class NoDialogs final : public DatabaseDialogs
{
public:
    // An empty optional stands for a cancelled dialog, here and in the other optional replies.
    std::optional<QString> AskNewDatabase(const QString&) override { return {}; }
    std::optional<QString> AskOpenFile(const QString&, const QString&) override { return {}; }
    std::optional<QString> AskSaveFile(const QString&, const QString&) override { return {}; }
    bool CheckPassword(const QString&, const std::function<bool(const QString&)>&, bool) override
    {
        // Refuses without calling the check function, so no password is ever tried.
        return false;
    }
    std::optional<NewPassword> AskNewPassword() override { return {}; }
    // Reports the window as active although none is shown.
    bool MainWindowActive() const override { return true; }
    FailedSave AskAfterFailedSave(const QString&) override { return FailedSave::Cancel; }
    ChangedFile AskAfterChangeOnDisk(const QString&) override { return ChangedFile::Cancel; }
    std::optional<QString> ChooseBackup(const std::vector<BackupChoice>&) override { return {}; }
};

} // namespace quill
