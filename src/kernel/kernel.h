#pragma once

#include "kernel/clipboard.h"
#include "kernel/column_list.h"
#include "kernel/database_format.h"
#include "kernel/database_stream.h"
#include "kernel/encryption.h"
#include "model/kernel_base.h"

#include <QBuffer>
#include <QIODevice>
#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace quill {

// Asked during a load when the file is protected; sets `cancelled` when the
// user does not give the right password.
using OpenCallback = std::function<void(bool& cancelled)>;

// Refusal of an encrypted file written by a later version.
class NewerContainerError : public ArchReadError
{
public:
    using ArchReadError::ArchReadError;
};

// Refusal of a file written by another application.
class OwnershipError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The kernel: one open to-do list with its managers, its file, its
// password and the task clipboard.
class Kernel : public KernelBase
{
public:
    static constexpr std::int32_t kFormatVersion = 22;

    explicit Kernel(Prompt* prompt = nullptr);
    ~Kernel() override;

    bool GetOpenCancelled() const { return mOpenCancelled; }
    void SetOpenCallback(OpenCallback callback) { mOpenCallback = std::move(callback); }
    void CopyTasksToClipboard(const std::vector<Task*>& tasks);
    // False when the clipboard's block was damaged; the tasks read before the
    // damage stay.
    bool PasteTasksFromClipboard(Category* category, std::vector<Task*>& tasks);
    bool ClipboardHasTasks() const;
    bool IsOpen() const { return mStream != nullptr; }
    bool IsBusy() const { return mBusy; }
    // False for a damaged file (after telling the user) or while busy.
    bool Load(bool saveUpgraded);
    // Throws ArchWriteError when the database could not be written; the
    // file on disk is then unchanged.
    void Save();
    // The database as its file holds it: what Save writes. The listeners
    // hear of it as of a save.
    QByteArray Serialize();
    // What Serialize gives, taken now and made into bytes later, on any
    // thread, by its Serialize. The listeners hear of it as of a save.
    std::shared_ptr<const DatabaseImage> Snapshot();

    void SetClipboard(Clipboard* clipboard) { mClipboard = clipboard; }
    Clipboard* GetClipboard() const { return mClipboard; }
    DatabaseStream* GetStream() const { return mStream.get(); }
    // Takes the database; an empty tree gets the category "My Tasks".
    void SetStream(std::unique_ptr<DatabaseStream> stream);
    // Gives the database back without saving.
    std::unique_ptr<DatabaseStream> TakeStream() { return std::move(mStream); }
    void ClearAll();
    ColumnListList* ColumnLayouts() const { return mLayouts.get(); }

    bool PasswordFlag() const { return mPasswordFlag; }
    const QString& Password() const { return mPassword; }
    void SetPasswordFields(bool flag, const QString& password);
    // Protects the database with a new password (stored as a verifier),
    // writing it unencrypted from the next save on.
    void SetNewPassword(const QString& password);
    // Switches protection and encryption off; the stored field stays as it
    // is. The next save writes the plain format.
    void SwitchPasswordOff()
    {
        mPasswordFlag = false;
        mKey.reset();
    }
    // Encrypts the database with a password from the next save on, instead
    // of protecting it (the password is taken as typed).
    void SetEncryption(const QString& password);
    bool IsEncrypted() const { return mKey != nullptr; }
    // The key of an encrypted database (null otherwise): what else belongs
    // to the database and must not be readable without it is sealed with it.
    std::shared_ptr<const Encryption::Key> EncryptionKey() const { return mKey; }
    // While an encrypted database is being opened: the password asked for
    // is taken as typed, not folded to lower case.
    bool OpeningEncrypted() const { return mOpening != nullptr; }
    // A plain password of an older file that matches is replaced by a
    // verifier, which the load then saves when the file can be written.
    // While an encrypted database is opened, true also for a password that
    // opened a damaged file (asking again would not help).
    bool CheckPassword(const QString& typed);
    // The format version of the file as last read; 22 for a new database.
    std::int32_t LoadedVersion() const { return mLoadedVersion; }

    static QString ReadErrorText() { return QStringLiteral("Error while reading file."); }
    static QString NewerContainerText()
    {
        return QStringLiteral("The file was encrypted by a newer version of Quillmate.");
    }
    static QString OwnershipErrorText()
    {
        return QStringLiteral("The file ownership is another application.");
    }

private:
    // Drops the undo history: the database it belongs to is going.
    void ForgetHistory();
    // Opens an encrypted database read from `device` into `opened`, asking
    // for its password; false when the user gave none that fits. Throws
    // ArchReadError for a damaged one.
    bool Unseal(QIODevice* device, QBuffer& opened, std::shared_ptr<const Encryption::Key>& key);

    // The size of the last file read or written; written by any thread
    // that serializes, shared so that a save may outlive the kernel.
    std::shared_ptr<std::atomic<qsizetype>> mSizeHint = std::make_shared<std::atomic<qsizetype>>(0);
    std::unique_ptr<ColumnListList> mLayouts;
    std::unique_ptr<DatabaseStream> mStream;
    Clipboard* mClipboard = nullptr;
    OpenCallback mOpenCallback;
    std::shared_ptr<const Encryption::Key> mKey; // set while the database is encrypted
    std::unique_ptr<Encryption::Opener> mOpening;
    Encryption::Outcome mOpenOutcome = Encryption::Outcome::WrongPassword;
    QString mPassword;
    std::int32_t mLoadedVersion = kFormatVersion;
    bool mPasswordFlag = false;
    bool mPasswordUpgraded = false;
    bool mOpenCancelled = false;
    bool mBusy = false;
};

} // namespace quill
