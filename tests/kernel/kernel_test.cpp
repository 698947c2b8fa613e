/*
 * Drives a kernel through update batches, opening, password protection, encryption and clearing,
 * with databases held in memory. One kernel saves, the test copies the bytes out of its stream,
 * and a second kernel gets them through SetStream and reads them with Load. The open callback sits
 * in between: Load calls it, it tries passwords with CheckPassword, and its flag decides whether
 * opening goes on, so it has to be set before Load. Copies of the bytes outlive the kernel that
 * wrote them and let the tests look for text that must not be there.
 */
#include "base/clock.h"
#include "kernel/database_stream.h"
#include "kernel/encryption.h"
#include "model/task.h"
#include "support/qt_print.h"
#include "support/test_kernel.h"

#include <QScopeGuard>
#include <QtEndian>
#include <gtest/gtest.h>

namespace quill {

namespace {

// Turns notifications into lines of one list, so a test can check their order as well as their
// number. The kernel is given a plain pointer to it, so tests that declare the kernel first remove
// the listener before it goes out of scope.
class KernelLog : public KernelListener
{
public:
    QStringList log;
    void BeforeSave(QIODevice*) override { log << QStringLiteral("before save"); }
    void AfterSave(QIODevice*) override { log << QStringLiteral("after save"); }
    void AfterLoad(QIODevice*, bool same) override
    {
        // The flag is formatted as a number, so false becomes "after load 0".
        log << QStringLiteral("after load %1").arg(same);
    }
    void BeginUpdate() override { log << QStringLiteral("begin"); }
    void EndUpdate() override { log << QStringLiteral("end"); }
};

} // namespace

TEST(Facade, NestedBatchesNotifyOnceAtTheOutermostBrackets)
{
    TestKernel kernel;
    KernelLog listener;
    kernel.AddKernelListener(&listener);
    kernel.AddKernelListener(&listener); // no duplicates
    EventListener hub;
    int passes = 0;
    // The hub writes into the listener's list too, which shows whether the pass falls between
    // begin and end.
    hub.OnBeginEvents = [&] {
        ++passes;
        listener.log << QStringLiteral("events");
    };
    hub.SetEventManager(kernel.GetEventManager());
    // Of the three nested levels, the first begin and the last end are the ones that may notify.
    for (int i = 0; i < 3; ++i)
        kernel.BeginUpdate();
    // Two changes inside the batch are to come out as a single pass when the batch closes.
    kernel.Filters()->Changed();
    kernel.Filters()->Changed();
    EXPECT_FALSE(kernel.NotInUpdate());
    for (int i = 0; i < 3; ++i)
        kernel.EndUpdate();
    EXPECT_TRUE(kernel.NotInUpdate());
    EXPECT_EQ(passes, 1);
    // The exact list also proves that the second registration had no effect: a listener held twice
    // would log "begin" twice.
    EXPECT_EQ(listener.log, (QStringList{QStringLiteral("begin"), QStringLiteral("events"),
                                         QStringLiteral("end")}));
    kernel.RemoveKernelListener(&listener);
}

TEST(Facade, SetStreamAddsMyTasksOnlyToAnEmptyTree)
{
    TestKernel kernel;
    // A null stream is accepted, but it neither opens the kernel nor adds the first category.
    kernel.SetStream(nullptr);
    EXPECT_EQ(kernel.categories->GetRoot()->ChildCount(), 0);
    EXPECT_FALSE(kernel.IsOpen());
    kernel.SetStream(std::make_unique<MemoryDatabase>());
    ASSERT_EQ(kernel.categories->GetRoot()->ChildCount(), 1);
    EXPECT_EQ(kernel.categories->GetRoot()->Children(0)->GetName(), QStringLiteral("My Tasks"));
    EXPECT_EQ(kernel.categories->GetRoot()->Children(0)->GetImageIndex(), 1);
    EXPECT_TRUE(kernel.IsOpen());

    TestKernel other;
    // This tree has a child before the stream arrives, so the count stays at 1; adding "My Tasks"
    // regardless would make it 2.
    other.AddCategory(QStringLiteral("Existing"));
    other.SetStream(std::make_unique<MemoryDatabase>());
    EXPECT_EQ(other.categories->GetRoot()->ChildCount(), 1);
}

TEST(Facade, AnEmptyStreamOpensAsANewDatabase)
{
    TestKernel kernel;
    KernelLog listener;
    kernel.AddKernelListener(&listener);
    kernel.SetStream(std::make_unique<MemoryDatabase>());
    // Drops what SetStream may have logged, so that a match below can come from Load alone.
    listener.log.clear();
    EXPECT_TRUE(kernel.Load(false));
    EXPECT_TRUE(listener.log.contains(QStringLiteral("after load 0")));
    EXPECT_TRUE(kernel.IsOpen());
    kernel.RemoveKernelListener(&listener);
}

TEST(Facade, CancelledPasswordLeavesNoDatabaseOpen)
{
    // Declared outside the block because the bytes are needed after the kernel that wrote them is
    // gone.
    QByteArray saved;
    {
        TestKernel kernel;
        kernel.SetStream(std::make_unique<MemoryDatabase>());
        kernel.tasks->CreateTask()->SetName(QStringLiteral("secret task"));
        kernel.SetNewPassword(QStringLiteral("pass"));
        EXPECT_TRUE(kernel.PasswordFlag());
        EXPECT_TRUE(kernel.Password().startsWith(QStringLiteral("$argon2id$")));
        EXPECT_TRUE(kernel.CheckPassword(QStringLiteral("pass")));
        // The check respects case: "Pass" does not open what "pass" protects.
        EXPECT_FALSE(kernel.CheckPassword(QStringLiteral("Pass")));
        kernel.Save();
        saved = static_cast<MemoryDatabase*>(kernel.GetStream())->Bytes();
    }
    EXPECT_FALSE(saved.contains("pass\x00"));

    TestKernel kernel;
    int asked = 0;
    kernel.SetOpenCallback([&](bool& cancelled) {
        ++asked;
        cancelled = true;
    });
    kernel.SetStream(std::make_unique<MemoryDatabase>(saved));
    // Cancelling is no failure: Load still returns true and reports no error. A caller has to ask
    // GetOpenCancelled or IsOpen to learn that nothing was opened.
    EXPECT_TRUE(kernel.Load(false));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(kernel.GetOpenCancelled());
    EXPECT_FALSE(kernel.IsOpen());
    EXPECT_EQ(kernel.tasks->Count(), 0);
    // Not even the "My Tasks" category is left behind after a cancelled load.
    EXPECT_EQ(kernel.categories->GetRoot()->ChildCount(), 0);
    EXPECT_TRUE(kernel.prompt.errors.isEmpty());

    TestKernel opened;
    // The callback refers to the kernel being loaded, whose password fields are already read when
    // it is called; otherwise CheckPassword would have nothing to compare with.
    opened.SetOpenCallback(
        [&](bool& cancelled) { cancelled = !opened.CheckPassword(QStringLiteral("pass")); });
    opened.SetStream(std::make_unique<MemoryDatabase>(saved));
    EXPECT_TRUE(opened.Load(false));
    EXPECT_TRUE(opened.IsOpen());
    ASSERT_EQ(opened.tasks->Count(), 1);
    EXPECT_EQ(opened.tasks->Items(0)->GetName(), QStringLiteral("secret task"));

    // Switching protection off keeps the stored field.
    const QString verifier = opened.Password();
    opened.SwitchPasswordOff();
    EXPECT_FALSE(opened.PasswordFlag());
    EXPECT_EQ(opened.Password(), verifier);
}

TEST(Facade, AnEncryptedDatabaseOpensOnlyWithItsPasswordAndHoldsNoText)
{
    const Encryption::Limits saved = Encryption::LimitsForNewKeys();
    // The limits belong to the whole process, not to a kernel. The guard puts them back even when
    // a failed ASSERT leaves the test early.
    const auto restore = qScopeGuard([&] { Encryption::SetLimitsForNewKeys(saved); });
    Encryption::SetLimitsForNewKeys(Encryption::SmallestLimits());
    // Mixed case and 35 characters long, so that both the lower-case form and the first 15
    // characters, "Mixed Case, and", are different passwords.
    const QString password = QStringLiteral("Mixed Case, and longer than fifteen");

    QByteArray sealed;
    {
        TestKernel kernel;
        kernel.SetStream(std::make_unique<MemoryDatabase>());
        Task* task = kernel.tasks->CreateTask();
        task->SetName(QStringLiteral("secret task"));
        task->SetNotePlainText({QStringLiteral("the safe's number")});
        // Protection is set first to show that SetEncryption replaces it and clears the flag.
        kernel.SetNewPassword(QStringLiteral("gate"));
        kernel.SetEncryption(password);
        EXPECT_TRUE(kernel.IsEncrypted());
        EXPECT_FALSE(kernel.PasswordFlag()) << "encrypted instead of protected";
        kernel.Save();
        sealed = static_cast<MemoryDatabase*>(kernel.GetStream())->Bytes();
    }
    EXPECT_TRUE(Encryption::IsEncrypted(sealed));
    EXPECT_FALSE(sealed.contains("secret task"));
    EXPECT_FALSE(sealed.contains("safe"));

    // Asked until the password fits: neither folded nor cut.
    const auto openWith = [&](TestKernel& kernel, const QByteArray& bytes,
                              const QStringList& tries) {
        // The list of tries is captured by value because the kernel keeps the callback after this
        // lambda has returned, when the caller's temporary list is gone.
        kernel.SetOpenCallback([&kernel, tries](bool& cancelled) {
            // Starts as cancelled, so that running out of tries, or having none, leaves the
            // database closed.
            cancelled = true;
            for (const QString& typed : tries)
                if (kernel.CheckPassword(typed)) {
                    cancelled = false;
                    break;
                }
        });
        kernel.SetStream(std::make_unique<MemoryDatabase>(bytes));
        return kernel.Load(false);
    };
    {
        TestKernel kernel;
        EXPECT_TRUE(openWith(kernel, sealed, {password.toLower(), password.left(15)}));
        EXPECT_FALSE(kernel.IsOpen());
        EXPECT_EQ(kernel.tasks->Count(), 0);
        EXPECT_TRUE(kernel.prompt.errors.isEmpty()) << "a wrong password is no damaged file";
    }
    TestKernel kernel;
    // A wrong try before the right one must not spoil the opening.
    ASSERT_TRUE(openWith(kernel, sealed, {QStringLiteral("wrong"), password}));
    ASSERT_TRUE(kernel.IsOpen());
    ASSERT_EQ(kernel.tasks->Count(), 1);
    EXPECT_EQ(kernel.tasks->Items(0)->GetName(), QStringLiteral("secret task"));
    EXPECT_TRUE(kernel.IsEncrypted()) << "saved encrypted again";
    kernel.tasks->Items(0)->SetName(QStringLiteral("renamed"));
    // No password is given again here: the opened kernel keeps what it needs to encrypt the next
    // save.
    kernel.Save();
    const QByteArray resealed = static_cast<MemoryDatabase*>(kernel.GetStream())->Bytes();
    EXPECT_TRUE(Encryption::IsEncrypted(resealed));
    {
        TestKernel again;
        ASSERT_TRUE(openWith(again, resealed, {password}));
        EXPECT_EQ(again.tasks->Items(0)->GetName(), QStringLiteral("renamed"));
    }

    // A changed byte in the last chunk: the right password, a damaged file.
    {
        QByteArray tampered = resealed;
        // Flips the lowest bit of the third byte from the end. Unlike a wrong password, this makes
        // Load return false and report one error.
        tampered[tampered.size() - 3] = static_cast<char>(tampered[tampered.size() - 3] ^ 1);
        TestKernel damaged;
        EXPECT_FALSE(openWith(damaged, tampered, {password}));
        EXPECT_FALSE(damaged.IsOpen());
        EXPECT_EQ(damaged.prompt.errors.size(), 1);
    }

    // Switched off, the plain format is written again.
    kernel.SwitchPasswordOff();
    kernel.Save();
    const QByteArray plain = static_cast<MemoryDatabase*>(kernel.GetStream())->Bytes();
    EXPECT_FALSE(Encryption::IsEncrypted(plain));
    // A plain database starts with its format version as a 32-bit little-endian number, which an
    // encrypted one does not show.
    EXPECT_EQ(qFromLittleEndian<std::int32_t>(plain.constData()), Kernel::kFormatVersion);
    EXPECT_TRUE(plain.contains("renamed"));
}

TEST(Facade, APlainPasswordOfAnOlderFileIsReplacedByAVerifierOnceItIsGiven)
{
    QByteArray saved;
    {
        TestKernel kernel;
        kernel.SetStream(std::make_unique<MemoryDatabase>());
        kernel.tasks->CreateTask()->SetName(QStringLiteral("secret task"));
        // Stores the word exactly as given, whereas SetNewPassword turns it into a verifier. The
        // ASSERT after the block makes sure the saved bytes really hold the readable word.
        kernel.SetPasswordFields(true, QStringLiteral("plainword"));
        kernel.Save();
        saved = static_cast<MemoryDatabase*>(kernel.GetStream())->Bytes();
    }
    ASSERT_TRUE(saved.contains("plainword"));
    // Returns the kernel on the heap, because the callback keeps a plain pointer to it, and that
    // address must not change when the result is handed to the caller.
    const auto open = [](const QByteArray& bytes, const QString& typed) {
        auto kernel = std::make_unique<TestKernel>();
        TestKernel* k = kernel.get();
        kernel->SetOpenCallback(
            [k, typed](bool& cancelled) { cancelled = !k->CheckPassword(typed); });
        kernel->SetStream(std::make_unique<MemoryDatabase>(bytes));
        EXPECT_TRUE(kernel->Load(false));
        return kernel;
    };
    const auto bytesOf = [](TestKernel& k) {
        // A kernel that is not open yields an empty array, and its stream is not touched.
        return k.IsOpen() ? static_cast<MemoryDatabase*>(k.GetStream())->Bytes() : QByteArray();
    };

    auto wrong = open(saved, QStringLiteral("guess"));
    EXPECT_FALSE(wrong->IsOpen()); // nothing is written for a wrong password

    auto right = open(saved, QStringLiteral("plainword"));
    ASSERT_TRUE(right->IsOpen());
    EXPECT_TRUE(right->Password().startsWith(QStringLiteral("$argon2id$")));
    // The test has not called Save on this kernel, so the verifier found here was written by the
    // load itself.
    const QByteArray upgraded = bytesOf(*right);
    EXPECT_FALSE(upgraded.contains("plainword"));
    EXPECT_TRUE(upgraded.contains("$argon2id$"));

    auto again = open(upgraded, QStringLiteral("plainword"));
    ASSERT_TRUE(again->IsOpen());
    EXPECT_EQ(again->tasks->Items(0)->GetName(), QStringLiteral("secret task"));
    EXPECT_EQ(bytesOf(*again), upgraded); // a verifier needs no second save
}

TEST(Facade, ClearAllEmptiesTheModel)
{
    TestKernel kernel;
    kernel.SetStream(std::make_unique<MemoryDatabase>());
    // Puts something into each part that ClearAll has to empty: tasks, one of them in a category,
    // a resource, a layout, a preset and the password fields.
    Task* t = kernel.tasks->CreateTask();
    t->SetCategory(kernel.categories->GetRoot()->Children(0));
    kernel.tasks->CreateTask();
    kernel.resources->CreateResource();
    kernel.ColumnLayouts()->AddNamed(QStringLiteral("L"));
    kernel.Filters()->SavePreset(QStringLiteral("P"));
    kernel.SetPasswordFields(true, QStringLiteral("x"));
    kernel.ClearAll();
    EXPECT_EQ(kernel.tasks->Count(), 0);
    EXPECT_EQ(kernel.categories->Count(), 1);
    EXPECT_EQ(kernel.resources->Count(), 0);
    EXPECT_EQ(kernel.ColumnLayouts()->Count(), 0);
    EXPECT_EQ(kernel.Filters()->PresetCount(), 0);
    EXPECT_FALSE(kernel.PasswordFlag());
    EXPECT_TRUE(kernel.Password().isEmpty());
    // ClearAll must leave no batch open, or later notifications would be held back.
    EXPECT_TRUE(kernel.NotInUpdate());
}

} // namespace quill
