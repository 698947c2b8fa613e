/*
 * Opens, holds, protects and saves one database, and passes tasks through the clipboard. SetStream
 * hands over the file and Load fills the model from it, sending an encrypted file through Unseal
 * first. The open callback is expected to answer by way of CheckPassword, which leaves its verdict
 * in members that Unseal and Load read afterwards. Saving runs from Save through Serialize to
 * Snapshot. The busy flag keeps Load and Save from running inside each other, and a load that
 * fails or is cancelled gives up the stream.
 */
#include "kernel.h"

#include "base/archive.h"
#include "base/clock.h"
#include "base/errors.h"
#include "base/prompt.h"
#include "kernel/database_format.h"
#include "kernel/password.h"
#include "model/listeners.h"
#include "model/undo_journal.h"

#include <QBuffer>
#include <QScopeGuard>

namespace quill {

Kernel::Kernel(Prompt* prompt) : KernelBase(prompt), mLayouts(std::make_unique<ColumnListList>()) {}

Kernel::~Kernel() = default;

void Kernel::SetStream(std::unique_ptr<DatabaseStream> stream)
{
    // Save As hands over a new file for the same database: its history stays.
    const UndoJournal::Suspension quiet(Journal());
    mStream = std::move(stream);
    // Only an empty tree gets the starter category, so a Save As with categories present adds
    // none. When Load then finds content in the file, it clears this category away again.
    if (mStream && Categories()->GetRoot()->ChildCount() == 0) {
        UpdateBatch batch(this);
        Category* category = Categories()->GetRoot()->AddChild();
        category->SetName(QStringLiteral("My Tasks"));
        category->SetImageIndex(1);
        Categories()->NotifyAdded(category);
    }
}

void Kernel::ForgetHistory()
{
    if (UndoJournal* journal = Journal())
        journal->Clear();
}

void Kernel::ClearAll()
{
    const UndoJournal::Suspension quiet(Journal());
    ForgetHistory();
    UpdateBatch batch(this);
    ClearModel();
    // Layouts belong to the database too: an older file without them must not
    // inherit those of the database opened before.
    mLayouts->Clear();
    // Load clears before it reads, so no password, key or pending verifier upgrade of the previous
    // database can influence whether the new one is asked for a password or saved again.
    mPassword.clear();
    mPasswordFlag = false;
    mPasswordUpgraded = false;
    mKey.reset();
}

// A cancelled load returns true, because the file itself was not at fault; the stream is gone all
// the same. Callers tell the two apart with IsOpen or GetOpenCancelled.
bool Kernel::Load(bool saveUpgraded)
{
    if (mBusy || !mStream)
        return false;
    // What was undoable belonged to the database read before.
    const UndoJournal::Suspension quiet(Journal());
    ForgetHistory();
    mBusy = true;
    const ClockFreeze loadMoment;
    bool ok = false;
    bool cancelled = false;
    bool saveNow = false;
    QString reason; // told before the read error
    {
        UpdateBatch batch(this);
        try {
            QIODevice* device = mStream->Device();
            mSizeHint->store(static_cast<qsizetype>(device->size()));
            if (device->atEnd()) {
                // A file cut to nothing (an encrypted one too) is damaged.
                if (!mStream->EmptyIsNew())
                    throw ArchReadError("the file is empty");
                // An accepted empty file is not cleared first, so the category that SetStream made
                // stays as the content of the new database.
                mLoadedVersion = kFormatVersion;
                NotifyAll(KernelListeners(),
                          [device](KernelListener* l) { l->AfterLoad(device, false); });
                ok = true;
            } else {
                // The file's tree replaces whatever the new stream was given.
                ClearAll();
                QBuffer opened;
                std::shared_ptr<const Encryption::Key> key;
                // Peeking leaves the read position where it is, so a plain file is still read from
                // its first byte by the archive below.
                if (Encryption::IsEncrypted(device->peek(8))) {
                    cancelled = !Unseal(device, opened, key);
                    device = &opened;
                }
                Arch arch(device);
                arch.SetMode(Arch::ModeRead);
                const std::int32_t version = cancelled ? 0 : DatabaseFormat::Read(*this, arch);
                Tasks()->TakeLoadedAsKnown();
                mLoadedVersion = version;
                // The key is kept in a local until the read has succeeded, since ClearAll above
                // drops the member. From here on the database counts as encrypted and later saves
                // are sealed with it.
                mKey = std::move(key);
                EnsureCategoryFilterField();
                // An encrypted file's password has opened it already; the
                // protection inside it (none is written) is not asked for.
                if (!cancelled && !mKey && mPasswordFlag && mOpenCallback) {
                    mOpenCancelled = false;
                    mOpenCallback(mOpenCancelled);
                    cancelled = mOpenCancelled;
                }
                if (cancelled) {
                    ClearAll();
                    NotifyAll(KernelListeners(),
                              [device](KernelListener* l) { l->AfterLoad(device, false); });
                } else {
                    const bool same = version == kFormatVersion;
                    NotifyAll(KernelListeners(),
                              [device, same](KernelListener* l) { l->AfterLoad(device, same); });
                    // With saveUpgraded false, a version 6 file is saved again but a version 15
                    // file is not; with it true, both are. A version 22 file is saved only when
                    // its password was turned into a verifier and the stream is writable.
                    saveNow = version < 7 || (version < kFormatVersion && saveUpgraded) ||
                              (mPasswordUpgraded && mStream->Writable());
                }
                ok = true;
            }
        } catch (const OwnershipError&) {
            reason = OwnershipErrorText();
        } catch (const NewerContainerError&) {
            // This type derives from ArchReadError, so its handler must stay ahead of the general
            // one or the specific reason would be lost.
            reason = NewerContainerText();
        } catch (const ArchReadError&) {
        } catch (const ProgrammingError&) {
            // A record that cannot be applied counts as a damaged file.
        }
        if (!ok)
            ClearAll();
    }
    // Must come before the save further down: Save returns without a word while the flag is set.
    mBusy = false;
    if (mStream)
        mStream->ReleaseDevice();
    if (!ok || cancelled) {
        // The path is fetched first because the stream that knows it is destroyed on the next
        // line.
        const QString file = mStream->Path();
        mStream.reset();
        if (!ok && GetPrompt()) {
            if (!reason.isEmpty())
                GetPrompt()->ErrorAbout(reason, file);
            GetPrompt()->ErrorAbout(ReadErrorText(), file);
        }
        return ok;
    }
    if (saveNow) {
        try {
            Save();
        } catch (const ArchWriteError& e) {
            if (GetPrompt())
                GetPrompt()->Error(
                    QStringLiteral("The database could not be saved in the current format: %1")
                        .arg(QString::fromStdString(e.what())));
        }
    }
    Tasks()->CheckReminders();
    return true;
}

bool Kernel::Unseal(QIODevice* device, QBuffer& opened, std::shared_ptr<const Encryption::Key>& key)
{
    // A memory buffer hands over its whole content whatever its position; other devices are read
    // from where they stand.
    const auto* buffer = qobject_cast<QBuffer*>(device);
    const QByteArray sealed = buffer ? buffer->data() : device->readAll();
    mOpening = std::make_unique<Encryption::Opener>(sealed);
    // CheckPassword takes its other branch while this member is set, so it has to be emptied on
    // every way out, exceptions included.
    const auto done = qScopeGuard([this] { mOpening.reset(); });
    if (mOpening->HeaderState() == Encryption::Outcome::Newer)
        throw NewerContainerError("a newer container");
    if (mOpening->HeaderState() != Encryption::Outcome::Opened)
        throw ArchReadError("damaged container header");
    // These starting values make a load without a callback end as cancelled, and a callback that
    // returns without a password check count as a wrong password.
    mOpenOutcome = Encryption::Outcome::WrongPassword;
    mOpenCancelled = true;
    if (mOpenCallback) {
        mOpenCancelled = false;
        mOpenCallback(mOpenCancelled);
    }
    if (mOpenCancelled || mOpenOutcome == Encryption::Outcome::WrongPassword)
        return false;
    if (mOpenOutcome != Encryption::Outcome::Opened)
        throw ArchReadError("damaged container");
    // QBuffer refuses new data while open, so the content is set before opening.
    opened.setData(mOpening->Plain());
    opened.open(QIODevice::ReadOnly);
    key = mOpening->TakeKey();
    return true;
}

void Kernel::SetEncryption(const QString& password)
{
    mKey = Encryption::Key::Derive(password);
    mPasswordFlag = false;
    mPassword.clear();
}

void Kernel::Save()
{
    if (!mStream || mBusy)
        return;
    mBusy = true;
    try {
        mStream->WriteBytes(Serialize());
    } catch (...) {
        // Without this reset a failed write would block each later Save and Load.
        mBusy = false;
        throw;
    }
    mBusy = false;
}

QByteArray Kernel::Serialize()
{
    return Snapshot()->Serialize();
}

std::shared_ptr<const DatabaseImage> Kernel::Snapshot()
{
    // Listeners are told of a device; nothing reaches it.
    QBuffer nowhere;
    QIODevice* device = &nowhere;
    // Listeners are told before the image is taken, so what they change in the model at this point
    // is still included.
    NotifyAll(KernelListeners(), [device](KernelListener* l) { l->BeforeSave(device); });
    std::shared_ptr<const DatabaseImage> image = DatabaseFormat::Take(*this, mSizeHint, mKey);
    NotifyAll(KernelListeners(), [device](KernelListener* l) { l->AfterSave(device); });
    return image;
}

void Kernel::SetPasswordFields(bool flag, const QString& password)
{
    mPasswordFlag = flag;
    mPassword = password;
}

void Kernel::SetNewPassword(const QString& password)
{
    mPassword = Password::MakeVerifier(password);
    mPasswordFlag = true;
    mKey.reset(); // protected, no longer encrypted
}

bool Kernel::CheckPassword(const QString& typed)
{
    if (mOpening) {
        // A damaged container also yields true, which ends the asking; Unseal then sees the stored
        // outcome and throws.
        mOpenOutcome = mOpening->OpenWith(typed);
        return mOpenOutcome != Encryption::Outcome::WrongPassword;
    }
    if (!Password::Check(mPassword, typed))
        return false;
    if (!Password::IsVerifier(mPassword)) {
        mPassword = Password::MakeVerifier(typed);
        mPasswordUpgraded = true;
    }
    return true;
}

void Kernel::CopyTasksToClipboard(const std::vector<Task*>& tasks)
{
    if (!mClipboard)
        return;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends the archive before the buffer's bytes are handed to the clipboard.
        // PasteTasksFromClipboard reads these fields in the same order, so both must change
        // together.
        Arch arch(&buffer);
        arch.SetMode(Arch::ModeWrite);
        arch.WriteInt32(kFormatVersion);
        arch.WriteOwnerKind(1);
        arch.SetVersion(kFormatVersion);
        arch.WriteInt32(static_cast<std::int32_t>(tasks.size()));
        for (Task* task : tasks)
            DatabaseFormat::WriteTaskRecord(arch, task);
    }
    mClipboard->SetData(kClipboardFormat, buffer.data());
}

bool Kernel::ClipboardHasTasks() const
{
    return mClipboard && mClipboard->HasFormat(kClipboardFormat);
}

bool Kernel::PasteTasksFromClipboard(Category* category, std::vector<Task*>& tasks)
{
    TMAssert(category != nullptr, "TMFacade", "pasting needs a category");
    // An empty clipboard is no damage: the result is true and the list stays untouched.
    if (!ClipboardHasTasks())
        return true;
    QByteArray block = mClipboard->Data(kClipboardFormat);
    QBuffer buffer(&block);
    buffer.open(QIODevice::ReadOnly);
    UpdateBatch batch(this);
    std::vector<Task*> pasted;
    try {
        Arch arch(&buffer);
        arch.SetMode(Arch::ModeRead);
        const std::int32_t version = arch.ReadInt32();
        if (version < 7)
            throw ArchReadError("clipboard block of an unknown version");
        // A block of version 15 is read as 15, one of version 30 as 22.
        arch.SetVersion(std::min(version, kFormatVersion));
        arch.SetOwnerKind(arch.ReadOwnerKind());
        const std::int32_t count = arch.ReadInt32();
        // Checked before the loop so that a damaged count cannot drive it: with 600 bytes left, at
        // most 10 tasks are accepted.
        if (count < 0 || count > arch.BytesLeft() / 60)
            throw ArchReadError("clipboard task count out of range");
        for (std::int32_t i = 0; i < count; ++i)
            pasted.push_back(DatabaseFormat::ReadTaskRecord(*this, arch, category));
    } catch (const ArchReadError&) {
        // What was read before the damage stays, with its record's
        // timestamps; the views are told so that they show it.
        for (Task* task : pasted)
            Tasks()->NotifyTaskAdded(task);
        tasks.insert(tasks.end(), pasted.begin(), pasted.end());
        return false;
    }
    // Taken once, so all tasks of one paste carry the same time.
    const DateTime now = Clock::Now();
    for (Task* task : pasted) {
        Tasks()->NotifyTaskAdded(task);
        task->SetDateCreated(now);
        task->SetDateOpened(now);
        task->SetDateModified(now);
        task->SetDateCompleted(now);
        tasks.push_back(task);
    }
    return true;
}

} // namespace quill
