#include "base/clock.h"
#include "kernel/backups.h"
#include "kernel/database_file.h"
#include "kernel/database_stream.h"
#include "kernel/encryption.h"
#include "kernel/kernel.h"
#include "model/task.h"
#include "platform/program_folders.h"
#include "platform/single_instance.h"
#include "presentation/application_prop_manager.h"
#include "presentation/database_commands.h"
#include "support/failing_device.h"
#include "support/qt_print.h"
#include "support/scripted_prompt.h"
#include "support/small_disk.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <deque>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <thread>

namespace quill {

namespace {

class ScriptedDialogs : public DatabaseDialogs
{
public:
    // Answers in order; a null text stands for Cancel.
    std::deque<QString> newDatabase, openFile, saveFile, passwords;
    bool mainActive = true;
    int passwordAsked = 0;

    static std::optional<QString> Next(std::deque<QString>& queue)
    {
        if (queue.empty())
            return std::nullopt;
        const QString value = queue.front();
        queue.pop_front();
        if (value.isNull())
            return std::nullopt;
        return value;
    }
    std::optional<QString> AskNewDatabase(const QString&) override { return Next(newDatabase); }
    QStringList startFolders; // where each file dialog started
    std::optional<QString> AskOpenFile(const QString& folder, const QString&) override
    {
        startFolders << folder;
        return Next(openFile);
    }
    std::optional<QString> AskSaveFile(const QString& folder, const QString&) override
    {
        startFolders << folder;
        return Next(saveFile);
    }
    QString passwordFile;
    bool passwordAsTyped = false;
    bool CheckPassword(const QString& file, const std::function<bool(const QString&)>& matches,
                       bool asTyped) override
    {
        ++passwordAsked;
        passwordAsTyped = asTyped;
        passwordFile = file;
        while (auto typed = Next(passwords))
            if (matches(*typed))
                return true;
        return false;
    }
    std::optional<NewPassword> AskNewPassword() override { return std::nullopt; }
    bool MainWindowActive() const override { return mainActive; }
    std::deque<ChangedFile> changedFile; // answers in order; Cancel when none is left
    QStringList changedFiles;
    ChangedFile AskAfterChangeOnDisk(const QString& file) override
    {
        changedFiles << file;
        if (changedFile.empty())
            return ChangedFile::Cancel;
        const ChangedFile answer = changedFile.front();
        changedFile.pop_front();
        return answer;
    }
    // The backups offered, and the index of the one to choose (none: cancel).
    std::vector<BackupChoice> backupsOffered;
    std::optional<std::size_t> backupToChoose;
    std::optional<QString> ChooseBackup(const std::vector<BackupChoice>& backups) override
    {
        backupsOffered = backups;
        if (!backupToChoose || *backupToChoose >= backups.size())
            return std::nullopt;
        return backups[*backupToChoose].path;
    }
    // Answers in order; Cancel when none is left.
    std::deque<FailedSave> failedSave;
    QStringList failedSaveMessages;
    FailedSave AskAfterFailedSave(const QString& message) override
    {
        failedSaveMessages << message;
        if (failedSave.empty())
            return FailedSave::Cancel;
        const FailedSave answer = failedSave.front();
        failedSave.pop_front();
        return answer;
    }
};

class CommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir().mkpath(dir.filePath(QStringLiteral("Dsk")));
        props.SetSettingsFile(dir.filePath(QStringLiteral("Dsk/quillmate.dsk")));
    }

    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // A database file with one task of that name.
    void MakeDatabase(const QString& path, const QString& taskName, const QString& password = {})
    {
        auto file = std::make_unique<DatabaseFile>();
        ASSERT_TRUE(file->Open(path, true));
        Kernel k;
        k.SetStream(std::move(file));
        k.Tasks()->CreateTask()->SetName(taskName);
        if (!password.isEmpty())
            k.SetNewPassword(password);
        k.Save();
    }
    static QByteArray ReadAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString FirstTask() const
    {
        return kernel.Tasks()->Count() ? kernel.Tasks()->Items(0)->GetName() : QString();
    }

    QTemporaryDir dir;
    ScriptedPrompt prompt;
    Kernel kernel{&prompt};
    ApplicationPropManager props;
    ScriptedDialogs dialogs;
    DatabaseCommands commands{kernel, props, prompt, dialogs};
};

} // namespace

TEST_F(CommandsTest, OpenKeepsThePreviousDatabaseWhenTheNewOneFails)
{
    MakeDatabase(Path("good.qmdb"), QStringLiteral("good task"));
    commands.OpenDatabase(Path("good.qmdb"));
    ASSERT_TRUE(kernel.IsOpen());
    EXPECT_EQ(props.LastOpened(), Path("good.qmdb"));
    EXPECT_EQ(props.FileHistory().first(), Path("good.qmdb"));

    QFile damaged(Path("damaged.qmdb"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("\x16\x00\x00\x00\x01\x00\x00\x00\x00\x05\x00", 11);
    damaged.close();
    commands.OpenDatabase(Path("damaged.qmdb"));
    EXPECT_EQ(prompt.errors, QStringList{QStringLiteral("Error while reading file.")});
    EXPECT_EQ(prompt.errorFiles, QStringList{Path("damaged.qmdb")}); // the file beside the text
    EXPECT_TRUE(kernel.IsOpen());
    EXPECT_EQ(FirstTask(), QStringLiteral("good task"));
    EXPECT_EQ(props.LastOpened(), Path("good.qmdb"));

    // A file held open by another Quillmate cannot be opened either.
    MakeDatabase(Path("busy.qmdb"), QStringLiteral("busy task"));
    DatabaseFile other;
    ASSERT_TRUE(other.Open(Path("busy.qmdb"), false));
    commands.OpenDatabase(Path("busy.qmdb"));
    EXPECT_EQ(prompt.errors.size(), 2);
    EXPECT_EQ(FirstTask(), QStringLiteral("good task"));

    commands.OpenDatabase(Path("missing.qmdb"));
    EXPECT_EQ(prompt.errors.last(), QStringLiteral("Invalid file name."));
    EXPECT_EQ(prompt.errorFiles.last(), Path("missing.qmdb"));
}

TEST_F(CommandsTest, RestoringABackupOpensACopyOfIt)
{
    props.SetDataFolder(dir.filePath(QStringLiteral("Data")));
    QDir().mkpath(props.DataFolder());
    auto backups = std::make_shared<Backups>(dir.filePath(QStringLiteral("Backup")), 7);
    commands.SetBackups(backups);
    commands.RestoreFromBackup();
    EXPECT_TRUE(prompt.informations.value(0).startsWith(QStringLiteral("No backup has been kept")));

    const QString path = dir.filePath(QStringLiteral("Data/work.qmdb"));
    MakeDatabase(path, QStringLiteral("first"));
    commands.OpenDatabase(path);
    ASSERT_TRUE(kernel.IsOpen());
    Clock::SetFixed(DateUtil::Make(2027, 3, 1, 10, 0));
    kernel.Tasks()->Items(0)->SetName(QStringLiteral("renamed on the 1st"));
    commands.SaveDatabase();
    Clock::SetFixed(DateUtil::Make(2027, 3, 2, 10, 0));
    kernel.Tasks()->CreateTask()->SetName(QStringLiteral("added on the 2nd"));
    commands.SaveDatabase();
    Clock::UseSystem();

    dialogs.backupToChoose = 0;
    commands.RestoreFromBackup();
    ASSERT_EQ(dialogs.backupsOffered.size(), 2U);
    EXPECT_EQ(dialogs.backupsOffered[0].date, QDate(2027, 3, 2));
    EXPECT_EQ(dialogs.backupsOffered[0].tasks, 1);
    EXPECT_EQ(dialogs.backupsOffered[1].database, QStringLiteral("work.qmdb"));
    // The copy of the 2nd's backup is open: the file as the 1st left it.
    const QString copy = dir.filePath(QStringLiteral("Data/work (2027-03-02).qmdb"));
    EXPECT_EQ(commands.CurrentPath(), copy);
    EXPECT_EQ(FirstTask(), QStringLiteral("renamed on the 1st"));
    EXPECT_EQ(kernel.Tasks()->Count(), 1);
    EXPECT_EQ(ReadAll(copy), ReadAll(dialogs.backupsOffered[0].path));
    EXPECT_TRUE(prompt.errors.isEmpty()) << prompt.errors.join(u'\n').toStdString();

    // Cancelling opens nothing; a second copy of the same backup gets its own name.
    dialogs.backupToChoose.reset();
    commands.RestoreFromBackup();
    EXPECT_EQ(commands.CurrentPath(), copy);
    dialogs.backupToChoose = 0;
    commands.RestoreFromBackup();
    EXPECT_EQ(commands.CurrentPath(),
              dir.filePath(QStringLiteral("Data/work (2027-03-02) 2.qmdb")));

    // A kept file opened like any other file opens as a copy too: it is never written.
    const QString kept = dialogs.backupsOffered[1].path;
    const QByteArray keptBytes = ReadAll(kept);
    commands.OpenDatabase(kept);
    EXPECT_EQ(commands.CurrentPath(), dir.filePath(QStringLiteral("Data/work (2027-03-01).qmdb")));
    EXPECT_EQ(FirstTask(), QStringLiteral("first"));
    kernel.Tasks()->Items(0)->SetName(QStringLiteral("changed in the copy"));
    commands.SaveDatabase();
    EXPECT_EQ(ReadAll(kept), keptBytes);
}

TEST_F(CommandsTest, ProtectedFileAsksAndCancellingLeavesNoDatabase)
{
    MakeDatabase(Path("secret.qmdb"), QStringLiteral("secret task"), QStringLiteral("pass"));
    dialogs.passwords = {QStringLiteral("wrong"), QStringLiteral("PASS")};
    commands.OpenDatabase(Path("secret.qmdb"));
    EXPECT_EQ(dialogs.passwordAsked, 1);
    EXPECT_EQ(dialogs.passwordFile, Path("secret.qmdb")); // the dialog names the file
    ASSERT_TRUE(kernel.IsOpen());
    EXPECT_EQ(FirstTask(), QStringLiteral("secret task"));

    MakeDatabase(Path("other.qmdb"), QStringLiteral("x"), QStringLiteral("pass"));
    dialogs.passwords = {QString()};
    commands.OpenDatabase(Path("other.qmdb"));
    EXPECT_FALSE(kernel.IsOpen());
    EXPECT_EQ(kernel.Tasks()->Count(), 0);
    EXPECT_EQ(props.LastOpened(), Path("other.qmdb")); // proposed again at the next start
}

TEST_F(CommandsTest, AnEncryptedFileAsksForItsPasswordAsTyped)
{
    const Encryption::Limits saved = Encryption::LimitsForNewKeys();
    const auto restore = qScopeGuard([&] { Encryption::SetLimitsForNewKeys(saved); });
    Encryption::SetLimitsForNewKeys(Encryption::SmallestLimits());
    const QString path = Path("sealed.qmdb");
    {
        auto file = std::make_unique<DatabaseFile>();
        ASSERT_TRUE(file->Open(path, true));
        Kernel k;
        k.SetStream(std::move(file));
        k.Tasks()->CreateTask()->SetName(QStringLiteral("sealed task"));
        k.SetEncryption(QStringLiteral("Upper And Lower, 30 characters"));
        k.Save();
    }
    dialogs.passwords = {QStringLiteral("upper and lower, 30 characters"),
                         QStringLiteral("Upper And Lower, 30 characters")};
    // From the password on, the process is not dumpable (no core file, no
    // reading of its memory by others).
    ASSERT_EQ(prctl(PR_SET_DUMPABLE, 1, 0, 0, 0), 0);
    commands.OpenDatabase(path);
    EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
    EXPECT_EQ(dialogs.passwordAsked, 1);
    EXPECT_TRUE(dialogs.passwordAsTyped);
    ASSERT_TRUE(kernel.IsOpen());
    EXPECT_EQ(FirstTask(), QStringLiteral("sealed task"));
    EXPECT_TRUE(kernel.IsEncrypted());
    commands.SaveDatabase();
    EXPECT_TRUE(Encryption::IsEncrypted(ReadAll(path)));
    EXPECT_TRUE(prompt.errors.isEmpty());
}

TEST_F(CommandsTest, SaveAsAndSaveCopyAs)
{
    MakeDatabase(Path("main.qmdb"), QStringLiteral("main task"));
    commands.OpenDatabase(Path("main.qmdb"));
    dialogs.saveFile = {Path("main.qmdb")};
    commands.SaveAs(false);
    EXPECT_EQ(prompt.errors, QStringList{QStringLiteral("Database file has been locked")});

    dialogs.saveFile = {Path("copy.qmdb")};
    commands.SaveAs(true);
    EXPECT_EQ(commands.CurrentPath(), Path("main.qmdb"));
    EXPECT_EQ(props.LastOpened(), Path("main.qmdb"));
    EXPECT_TRUE(QFile::exists(Path("copy.qmdb")));

    dialogs.saveFile = {Path("renamed.qmdb")};
    commands.SaveAs(false);
    EXPECT_EQ(commands.CurrentPath(), Path("renamed.qmdb"));
    EXPECT_EQ(props.LastOpened(), Path("renamed.qmdb"));
    DatabaseFile check;
    EXPECT_TRUE(check.Open(Path("main.qmdb"), false)); // the old file was let go
}

// Save As and the first-start dialog replace a file that stands at the chosen
// path only by a save that succeeds, and only once its lock is theirs.
TEST_F(CommandsTest, AnExistingTargetSurvivesAFailedSaveAs)
{
    MakeDatabase(Path("main.qmdb"), QStringLiteral("main task"));
    commands.OpenDatabase(Path("main.qmdb"));
    ASSERT_TRUE(kernel.IsOpen());

    // A target open in another Quillmate is refused and left as it was.
    MakeDatabase(Path("busy.qmdb"), QStringLiteral("busy task"));
    const QByteArray busyBytes = ReadAll(Path("busy.qmdb"));
    {
        DatabaseFile other;
        ASSERT_TRUE(other.Open(Path("busy.qmdb"), false));
        dialogs.saveFile = {Path("busy.qmdb")};
        EXPECT_FALSE(commands.SaveAs(false));
        ASSERT_EQ(prompt.errors.size(), 1);
        EXPECT_TRUE(prompt.errors.last().contains(QStringLiteral("open in another Quillmate")))
            << prompt.errors.last().toStdString();
        EXPECT_EQ(ReadAll(Path("busy.qmdb")), busyBytes);
        EXPECT_EQ(commands.CurrentPath(), Path("main.qmdb"));
    }

    SmallDisk disk(64 * 1024);
    if (!disk.Mounted())
        GTEST_SKIP() << "a small tmpfs cannot be mounted here";
    const QString target = disk.Path(QStringLiteral("target.qmdb"));
    MakeDatabase(target, QStringLiteral("target task"));
    const QByteArray targetBytes = ReadAll(target);
    ASSERT_FALSE(targetBytes.isEmpty());
    disk.Fill();
    for (bool copy : {false, true}) {
        prompt.errors.clear();
        dialogs.saveFile = {target};
        EXPECT_FALSE(commands.SaveAs(copy));
        ASSERT_EQ(prompt.errors.size(), 1);
        EXPECT_TRUE(prompt.errors.last().contains(QStringLiteral("No space left on device")))
            << prompt.errors.last().toStdString();
        EXPECT_EQ(ReadAll(target), targetBytes);
        EXPECT_EQ(commands.CurrentPath(), Path("main.qmdb"));
    }
    // The database in the window still saves where it came from.
    kernel.Tasks()->CreateTask()->SetName(QStringLiteral("after"));
    prompt.errors.clear();
    commands.SaveDatabase();
    EXPECT_TRUE(prompt.errors.isEmpty()) << prompt.errors.join(u'\n').toStdString();

    // The first-start dialog pointed at that file does not empty it either.
    dialogs.newDatabase = {target};
    commands.CreateFirstDatabase(Path("new_database"));
    EXPECT_EQ(ReadAll(target), targetBytes);
}

TEST_F(CommandsTest, NewDatabaseAndAutoSave)
{
    MakeDatabase(Path("exists.qmdb"), QStringLiteral("x"));
    dialogs.newDatabase = {Path("exists.qmdb")};
    commands.NewDatabase();
    EXPECT_EQ(prompt.errors, QStringList{QStringLiteral("File already exists.")});

    dialogs.newDatabase = {Path("fresh.qmdb")};
    commands.NewDatabase();
    ASSERT_TRUE(kernel.IsOpen());
    EXPECT_EQ(kernel.Categories()->GetRoot()->Children(0)->GetName(), QStringLiteral("My Tasks"));
    // Written at once: a database file of no bytes is never left behind.
    const QByteArray fresh = ReadAll(Path("fresh.qmdb"));
    EXPECT_GT(fresh.size(), 0);

    kernel.Tasks()->CreateTask()->SetName(QStringLiteral("typed"));
    dialogs.mainActive = false; // a dialog is in front
    commands.AutoSaveTick();
    EXPECT_EQ(ReadAll(Path("fresh.qmdb")), fresh);
    dialogs.mainActive = true;
    commands.AutoSaveTick();
    EXPECT_NE(ReadAll(Path("fresh.qmdb")), fresh);
}

TEST_F(CommandsTest, FirstDatabaseAtStart)
{
    commands.CreateFirstDatabase(Path("new_database"));
    EXPECT_TRUE(props.LastOpened().isEmpty()); // cancelled: no database
    EXPECT_FALSE(commands.OpenAtStart());

    dialogs.newDatabase = {Path("first.qmdb")};
    commands.CreateFirstDatabase(Path("new_database"));
    EXPECT_EQ(props.LastOpened(), Path("first.qmdb"));
    ASSERT_TRUE(commands.OpenAtStart());
    EXPECT_EQ(kernel.Categories()->GetRoot()->Children(0)->GetName(), QStringLiteral("My Tasks"));
}

// Only a short password that is to encrypt is questioned: a protecting
// one encrypts nothing.
TEST(Commands, AShortEncryptionPasswordIsQuestioned)
{
    EXPECT_TRUE(DatabaseCommands::WeakPasswordQuestion(QStringLiteral("Se7en!x"), true)
                    .contains(QStringLiteral("fewer than 8 characters")));
    EXPECT_TRUE(DatabaseCommands::WeakPasswordQuestion(QStringLiteral("Eight!ch"), true).isEmpty());
    EXPECT_TRUE(DatabaseCommands::WeakPasswordQuestion(QStringLiteral("short"), false).isEmpty());
}

TEST(Commands, RecentCaptionsShortenLongPaths)
{
    const QString longPath = QStringLiteral("/home/someone/Documents/projects/2024/lists/") +
                             QString(16, QLatin1Char('x'));
    ASSERT_EQ(longPath.size(), 60);
    EXPECT_EQ(DatabaseCommands::RecentCaption(longPath),
              QStringLiteral("... ") + longPath.right(46));
    EXPECT_EQ(DatabaseCommands::RecentCaption(QStringLiteral("/short.qmdb")),
              QStringLiteral("/short.qmdb"));
}

TEST(Platform, OneInstancePerUserAndProgramFolder)
{
    QTemporaryDir runtime;
    QTemporaryDir home;
    const QString program = home.filePath(QStringLiteral("program"));
    QDir().mkpath(program);
    SingleInstance first(program, runtime.path());
    ASSERT_TRUE(first.Claim());
    EXPECT_TRUE(first.ServerName().startsWith(runtime.path()));
    int activations = 0;
    QStringList opened;
    QObject::connect(&first, &SingleInstance::ActivateRequested, &first, [&] { ++activations; });
    QObject::connect(&first, &SingleInstance::OpenRequested, &first,
                     [&](const QString& file) { opened << file; });

    // Another program folder is another instance, beside the first.
    QDir().mkpath(home.filePath(QStringLiteral("other")));
    SingleInstance other(home.filePath(QStringLiteral("other")), runtime.path());
    EXPECT_TRUE(other.Claim());

    // The same folder, however it is written, is the same instance: a second
    // start hands over its file as a full path, or only asks to come forward.
    SingleInstance second(program + QStringLiteral("/."), runtime.path());
    EXPECT_FALSE(second.Claim());
    const QString file = QStringLiteral("list with spaces\nand a line.qmdb");
    const QString relative = QDir::current().relativeFilePath(home.filePath(file));
    SingleInstance third(program, runtime.path());
    EXPECT_FALSE(third.Claim(relative));
    const QDeadlineTimer deadline(5000);
    while ((activations == 0 || opened.isEmpty()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(opened, QStringList{home.filePath(file)});
}

// Opening a handed-over file may show message boxes, whose event loops hear
// the next request and see the socket go: each request waits for the one
// before it to be done.
TEST(Platform, HandedOverFilesAreOpenedOneAtATime)
{
    QTemporaryDir runtime;
    QTemporaryDir home;
    SingleInstance first(home.path(), runtime.path());
    ASSERT_TRUE(first.Claim());
    QStringList opened;
    int depth = 0;
    int deepest = 0;
    QObject::connect(&first, &SingleInstance::OpenRequested, &first, [&](const QString& file) {
        ++depth;
        deepest = std::max(deepest, depth);
        opened << file;
        if (opened.size() == 1) {
            // As a message box would: a loop of its own, while the next
            // request arrives.
            SingleInstance(home.path(), runtime.path())
                .Claim(home.filePath(QStringLiteral("missing.qmdb")));
            QEventLoop box;
            QTimer::singleShot(300, &box, &QEventLoop::quit);
            box.exec();
        }
        --depth;
    });
    SingleInstance(home.path(), runtime.path())
        .Claim(home.filePath(QStringLiteral("damaged.qmdb")));
    const QDeadlineTimer deadline(5000);
    while (opened.size() < 2 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(opened, (QStringList{home.filePath(QStringLiteral("damaged.qmdb")),
                                   home.filePath(QStringLiteral("missing.qmdb"))}));
    EXPECT_EQ(deepest, 1) << "the second open ran inside the first one's message box";
}

// A flood of calls to come forward, from one program or many, comes forward
// once for each time the window gets to it, not once a line.
TEST(Platform, RepeatedCallsToComeForwardAreOne)
{
    QTemporaryDir runtime;
    QTemporaryDir home;
    SingleInstance first(home.path(), runtime.path());
    ASSERT_TRUE(first.Claim());
    int activations = 0;
    QObject::connect(&first, &SingleInstance::ActivateRequested, &first, [&] { ++activations; });
    QLocalSocket flood;
    flood.connectToServer(first.ServerName());
    ASSERT_TRUE(flood.waitForConnected(2000));
    flood.write(QByteArray("activate\n").repeated(5000));
    flood.flush();
    for (int i = 0; i < 5; ++i)
        SingleInstance(home.path(), runtime.path()).Claim();
    const QDeadlineTimer deadline(2000);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_GE(activations, 1);
    EXPECT_LE(activations, 10) << "one for each line";
}

TEST(Platform, ProgramFolders)
{
    QTemporaryDir dir;
    qputenv("QUILLMATE_HOME", dir.path().toUtf8());
    const ProgramFolders folders = ProgramFolders::Resolve(QStringLiteral("/usr/bin/quillmate"));
    qunsetenv("QUILLMATE_HOME");
    EXPECT_EQ(folders.Home(), dir.path());
    EXPECT_EQ(folders.SettingsFile(), dir.path() + QStringLiteral("/Dsk/quillmate.dsk"));
    folders.CreateMissing();
    EXPECT_TRUE(QFileInfo(folders.Data()).isDir());
    EXPECT_TRUE(QFileInfo(folders.Dsk()).isDir());
}

TEST_F(CommandsTest, AFailedSaveBeforeLeavingAsksAndNeverDropsChangesWithoutAWord)
{
    using Answer = DatabaseDialogs::FailedSave;
    MakeDatabase(Path("work.qmdb"), QStringLiteral("work task"));
    commands.OpenDatabase(Path("work.qmdb"));
    ASSERT_TRUE(kernel.IsOpen());
    const auto failing = [&](int failures) {
        kernel.TakeStream().reset();
        auto stream = std::make_unique<FailingStream>(Path("work.qmdb"), failures);
        FailingStream* raw = stream.get();
        kernel.SetStream(std::move(stream));
        return raw;
    };
    const QString full = QStringLiteral("The database could not be saved: No space left on device");

    // Trying again while the disk is still full, then staying.
    FailingStream* stream = failing(99);
    dialogs.failedSave = {Answer::Retry, Answer::Cancel};
    EXPECT_FALSE(commands.SaveBeforeLeaving());
    EXPECT_EQ(dialogs.failedSaveMessages, (QStringList{full, full}));
    EXPECT_EQ(stream->writes, 2);

    // Room again: trying again saves.
    stream = failing(1);
    dialogs.failedSave = {Answer::Retry};
    EXPECT_TRUE(commands.SaveBeforeLeaving());
    EXPECT_FALSE(stream->Bytes().isEmpty());

    // Quitting without saving is the user's choice, not a silent one.
    dialogs.failedSaveMessages.clear();
    stream = failing(99);
    dialogs.failedSave = {Answer::Discard};
    EXPECT_TRUE(commands.SaveBeforeLeaving());
    EXPECT_EQ(dialogs.failedSaveMessages.size(), 1);

    // Saving elsewhere keeps the changes in the new file.
    failing(99);
    kernel.Tasks()->CreateTask()->SetName(QStringLiteral("unsaved task"));
    dialogs.failedSave = {Answer::SaveElsewhere};
    dialogs.saveFile = {Path("rescued.qmdb")};
    EXPECT_TRUE(commands.SaveBeforeLeaving());
    EXPECT_EQ(props.LastOpened(), Path("rescued.qmdb"));
    Kernel check;
    auto file = std::make_unique<DatabaseFile>();
    kernel.TakeStream().reset(); // lets go of the lock
    ASSERT_TRUE(file->Open(Path("rescued.qmdb"), false));
    check.SetStream(std::move(file));
    ASSERT_TRUE(check.Load(false));
    EXPECT_EQ(check.Tasks()->Count(), 2);
}

TEST_F(CommandsTest, OpeningADatabaseWhoseFolderCannotBeWrittenSaysSoAtOnce)
{
    const QString folder = Path("locked");
    QDir().mkpath(folder);
    MakeDatabase(folder + QStringLiteral("/inside.qmdb"), QStringLiteral("task"));
    // Root writes anywhere: the folder is made immutable, where that can be done.
    if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), folder}) != 0)
        GTEST_SKIP() << "chattr +i is not available here, so no folder refuses root's writes";
    commands.OpenDatabase(folder + QStringLiteral("/inside.qmdb"));
    QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), folder});
    ASSERT_TRUE(kernel.IsOpen());
    ASSERT_EQ(prompt.errors.size(), 1);
    EXPECT_TRUE(prompt.errors[0].startsWith(
        QStringLiteral("Changes to inside.qmdb cannot be saved: its folder")))
        << prompt.errors[0].toStdString();

    // A writable folder says nothing.
    MakeDatabase(Path("free.qmdb"), QStringLiteral("task"));
    commands.OpenDatabase(Path("free.qmdb"));
    EXPECT_EQ(prompt.errors.size(), 1);
}

TEST_F(CommandsTest, FileDialogsStartInTheDatabasesFolderElseInData)
{
    QDir().mkpath(Path("Data"));
    QDir().mkpath(Path("lists"));
    props.SetDataFolder(Path("Data"));
    commands.OpenDatabaseCommand(); // cancelled
    MakeDatabase(Path("lists/work.qmdb"), QStringLiteral("task"));
    commands.OpenDatabase(Path("lists/work.qmdb"));
    commands.OpenDatabaseCommand();
    commands.SaveAs(true);
    EXPECT_EQ(dialogs.startFolders, (QStringList{Path("Data"), Path("lists"), Path("lists")}));
}

// Opening or creating another database saves this one first, and a save that
// fails asks before anything is dropped; staying keeps this one open.
TEST_F(CommandsTest, SwitchingDatabasesNeverDropsChangesWithoutAsking)
{
    using Answer = DatabaseDialogs::FailedSave;
    MakeDatabase(Path("work.qmdb"), QStringLiteral("work task"));
    MakeDatabase(Path("other.qmdb"), QStringLiteral("other task"));
    commands.OpenDatabase(Path("work.qmdb"));
    ASSERT_TRUE(kernel.IsOpen());
    kernel.TakeStream().reset();
    kernel.SetStream(std::make_unique<FailingStream>(Path("work.qmdb"), 99));
    kernel.Tasks()->CreateTask()->SetName(QStringLiteral("unsaved"));

    dialogs.failedSave = {Answer::Cancel};
    commands.OpenDatabase(Path("other.qmdb"));
    EXPECT_EQ(dialogs.failedSaveMessages.size(), 1);
    EXPECT_EQ(kernel.Tasks()->Count(), 2); // still the open database, changes and all
    dialogs.failedSave = {Answer::Cancel};
    dialogs.newDatabase = {Path("fresh.qmdb")};
    commands.NewDatabase();
    EXPECT_EQ(dialogs.failedSaveMessages.size(), 2);
    EXPECT_FALSE(QFile::exists(Path("fresh.qmdb")));
    EXPECT_EQ(kernel.Tasks()->Count(), 2);
    EXPECT_EQ(props.LastOpened(), Path("work.qmdb"));

    dialogs.failedSave = {Answer::Discard};
    commands.OpenDatabase(Path("other.qmdb"));
    EXPECT_EQ(FirstTask(), QStringLiteral("other task"));
    EXPECT_EQ(props.LastOpened(), Path("other.qmdb"));
}

TEST_F(CommandsTest, AFileChangedBehindOurBackIsNeverOverwrittenWithoutAsking)
{
    using Answer = DatabaseDialogs::ChangedFile;
    const QString path = Path("shared.qmdb");
    MakeDatabase(path, QStringLiteral("mine"));
    commands.OpenDatabase(path);
    ASSERT_TRUE(kernel.IsOpen());
    kernel.Tasks()->CreateTask()->SetName(QStringLiteral("added here"));
    // Another program (a sync tool, an editor) puts a new file in place.
    const auto changeOnDisk = [&](const QString& name) {
        Kernel other;
        other.SetStream(std::make_unique<MemoryDatabase>());
        other.Tasks()->CreateTask()->SetName(name);
        other.Save();
        const QByteArray bytes = static_cast<MemoryDatabase*>(other.GetStream())->Bytes();
        QFile file(path + QStringLiteral(".new"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        EXPECT_TRUE(QFile::remove(path) && QFile::rename(path + QStringLiteral(".new"), path));
        return bytes;
    };
    QByteArray theirs = changeOnDisk(QStringLiteral("theirs"));

    // Staying: nothing is written, and the next save asks again.
    commands.SaveDatabase();
    EXPECT_EQ(dialogs.changedFiles, QStringList{path});
    QFile check(path);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), theirs);
    check.close();

    // Saving over it is a choice.
    dialogs.changedFile = {Answer::Overwrite};
    commands.SaveDatabase();
    EXPECT_EQ(dialogs.changedFiles.size(), 2);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_NE(check.readAll(), theirs);
    check.close();
    commands.SaveDatabase(); // our own save is no change behind our back
    EXPECT_EQ(dialogs.changedFiles.size(), 2);

    // Reloading takes their file and drops ours.
    theirs = changeOnDisk(QStringLiteral("theirs again"));
    dialogs.changedFile = {Answer::Reload};
    commands.SaveDatabase();
    ASSERT_TRUE(kernel.IsOpen());
    EXPECT_EQ(FirstTask(), QStringLiteral("theirs again"));
    EXPECT_EQ(kernel.Tasks()->Count(), 1);

    // At exit, staying keeps the program open.
    changeOnDisk(QStringLiteral("once more"));
    dialogs.changedFile = {Answer::Cancel};
    EXPECT_FALSE(commands.SaveBeforeLeaving());
}

} // namespace quill

namespace quill {

namespace {

// The name of the first task in a database file, as another reader sees it.
QString FirstTaskIn(const QString& path)
{
    auto file = std::make_unique<DatabaseFile>();
    if (!file->OpenForReading(path))
        return QStringLiteral("(unreadable)");
    Kernel reader;
    reader.SetStream(std::move(file));
    if (!reader.Load(false) || reader.Tasks()->Count() == 0)
        return QStringLiteral("(no task)");
    return reader.Tasks()->Items(0)->GetName();
}

class BackgroundSaveTest : public CommandsTest
{
protected:
    void SetUp() override
    {
        CommandsTest::SetUp();
        path = Path("list.qmdb");
        MakeDatabase(path, QStringLiteral("as opened"));
        commands.SetBackgroundSaves(true);
        commands.OpenDatabase(path);
        ASSERT_TRUE(kernel.IsOpen());
        // Each background write waits for the test's word.
        gated = QObject::connect(
            &commands, &DatabaseCommands::backgroundWriteStarting, &commands,
            [this] {
                ++writes;
                gate.acquire();
            },
            Qt::DirectConnection);
    }
    void TearDown() override
    {
        gate.release(100); // nothing may stay blocked
        commands.WaitForSaves();
    }
    void Rename(const char* name) { kernel.Tasks()->Items(0)->SetName(QString::fromLatin1(name)); }

    QString path;
    QSemaphore gate;
    QMetaObject::Connection gated;
    std::atomic<int> writes{0};
};

} // namespace

TEST_F(BackgroundSaveTest, ASaveTakesItsPictureAtOnceAndTheNextWaitsBehindIt)
{
    Rename("saved first");
    commands.SaveDatabase(); // returns while the write waits
    Rename("saved second");  // an edit racing the running save
    commands.SaveDatabase(); // waits behind it with its own picture
    Rename("not saved");
    EXPECT_EQ(FirstTaskIn(path), QStringLiteral("as opened"));

    gate.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return FirstTaskIn(path) == QLatin1String("saved first"); }))
        << "the first save holds the task as it was when it was asked for";
    gate.release();
    commands.WaitForSaves();
    EXPECT_EQ(FirstTaskIn(path), QStringLiteral("saved second"));
    EXPECT_EQ(writes, 2);
    EXPECT_TRUE(prompt.errors.isEmpty()) << prompt.errors.join(u'\n').toStdString();

    // The file is ours again: the next save is no change behind our back.
    gate.release();
    commands.SaveDatabase();
    commands.WaitForSaves();
    EXPECT_EQ(FirstTaskIn(path), QStringLiteral("not saved"));
    EXPECT_TRUE(dialogs.changedFiles.isEmpty());
}

TEST_F(BackgroundSaveTest, LeavingWaitsForARunningSave)
{
    Rename("edited");
    commands.SaveDatabase();
    std::atomic<bool> released{false};
    std::thread later([&] {
        QThread::msleep(300);
        released = true;
        gate.release(2);
    });
    EXPECT_TRUE(commands.SaveBeforeLeaving());
    EXPECT_TRUE(released) << "the program went on while a save was still writing";
    later.join();
    EXPECT_EQ(FirstTaskIn(path), QStringLiteral("edited"));
    // No temporary file of the save is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("list.qmdb*")}, QDir::Files),
              QStringList{QStringLiteral("list.qmdb")});
}

TEST_F(BackgroundSaveTest, AFailedBackgroundSaveIsReportedAndTheFileKept)
{
    const QByteArray before = ReadAll(path);
    const QString aside = dir.filePath(QStringLiteral("aside"));
    // Between the checks and the write a folder takes the file's place, so
    // the new file cannot be put there.
    QObject::disconnect(gated);
    QObject::connect(
        &commands, &DatabaseCommands::backgroundWriteStarting, &commands,
        [&] {
            ++writes;
            QFile::rename(path, aside);
            QDir().mkpath(path);
        },
        Qt::DirectConnection);
    Rename("lost?");
    commands.SaveDatabase();
    commands.WaitForSaves();
    ASSERT_EQ(prompt.errors.size(), 1);
    EXPECT_TRUE(prompt.errors[0].startsWith(QStringLiteral("The database could not be saved: ")))
        << prompt.errors[0].toStdString();
    QDir().rmdir(path);
    QFile::rename(aside, path);
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(kernel.Tasks()->Items(0)->GetName(), QStringLiteral("lost?")) << "kept in memory";
}

} // namespace quill
