#pragma once

#include "base/prompt.h"
#include "presentation/database_commands.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace quill {

// A small dialog for one text: a caption, a label and the text; OK only
// while the text is not empty.
class InputText final
{
public:
    // The text entered, or an empty text for Cancel.
    static QString Ask(const QString& caption, const QString& text, QWidget* parent,
                       const QString& label = QStringLiteral("Name:"));
};

// Messages and questions of the core as message boxes.
class WidgetPrompt final : public Prompt
{
public:
    explicit WidgetPrompt(QWidget* parent = nullptr) : mParent(parent) {}
    void SetParent(QWidget* parent) { mParent = parent; }
    bool Confirm(const QString& text) override;
    void Error(const QString& text) override;
    void ErrorAbout(const QString& text, const QString& file) override;
    void Information(const QString& text) override;
    QString AskText(const QString& caption, const QString& text, const QString& label) override;
    void ProcessPendingMessages() override;

private:
    QWidget* mParent;
};

// "Create a new database": a folder and a name of letters, digits, "_" and "-".
class NewDatabaseDialog final : public QDialog
{
    Q_OBJECT

public:
    NewDatabaseDialog(const QString& proposedPath, Prompt& prompt, QWidget* parent = nullptr);
    // Folder, "/", name, ".qmdb".
    QString ResultPath() const;
    QLineEdit* PathEdit() const { return mPath; }
    QLineEdit* NameEdit() const { return mName; }
    QPushButton* OkButton() const { return mOk; }
    void accept() override;

private:
    Prompt& mPrompt;
    QLineEdit* mPath;
    QLineEdit* mName;
    QPushButton* mOk;
};

// "Enter password" and "Create a new password": masked, lower-case letters.
class PasswordDialog final : public QDialog
{
    Q_OBJECT

public:
    enum Kind
    {
        Check,
        New,
        CheckAsTyped // an encryption password: any text, up to 256 characters
    };
    PasswordDialog(Kind kind, Prompt& prompt, QWidget* parent = nullptr);
    // What a password to check must pass; OK stays open until it does.
    void SetCheck(std::function<bool(const QString&)> matches) { mMatches = std::move(matches); }
    QString Password() const;
    // A new password: whether it is to encrypt the database.
    bool Encrypt() const;
    QCheckBox* EncryptBox() const { return mEncrypt; }
    QLineEdit* FirstEdit() const { return mFirst; }
    QLineEdit* SecondEdit() const { return mSecond; }
    // The file the password is for, on a line of its own above the entry.
    void SetFile(const QString& path);
    QString File() const;
    void accept() override;

private:
    Kind mKind;
    Prompt& mPrompt;
    std::function<bool(const QString&)> mMatches;
    QLineEdit* mFirst;
    QLineEdit* mSecond = nullptr;
    QCheckBox* mEncrypt = nullptr;
    QLabel* mFile;
};

// The dialogs of the database commands as real windows.
class WidgetDialogs final : public DatabaseDialogs
{
public:
    explicit WidgetDialogs(Prompt& prompt) : mPrompt(prompt) {}
    void SetMainWindow(QWidget* window) { mMain = window; }
    std::optional<QString> AskNewDatabase(const QString& proposedPath) override;
    std::optional<QString> AskOpenFile(const QString& folder, const QString& filter) override;
    std::optional<QString> AskSaveFile(const QString& folder, const QString& filter) override;
    bool CheckPassword(const QString& file, const std::function<bool(const QString&)>& matches,
                       bool asTyped) override;
    std::optional<NewPassword> AskNewPassword() override;
    bool MainWindowActive() const override;
    FailedSave AskAfterFailedSave(const QString& message) override;
    ChangedFile AskAfterChangeOnDisk(const QString& file) override;
    std::optional<QString> ChooseBackup(const std::vector<BackupChoice>& backups) override;

private:
    Prompt& mPrompt;
    QWidget* mMain = nullptr;
};

} // namespace quill
