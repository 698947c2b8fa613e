// Runs the real quillmate-cli executable on real files.
#include "base/clock.h"
#include "kernel/database_file.h"
#include "model/recurrence_rule_kinds.h"
#include "model/task.h"
#include "support/cli_runner.h"
#include "support/qt_print.h"
#include "support/small_disk.h"
#include "support/test_kernel.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace quill {

using DateUtil::Make;

namespace {

// Drives the command-line program as a child process and checks its exit codes, its output and the
// bytes of the files it leaves behind. The databases come either from the commands themselves or
// from Write, which fills one with the kernel inside the test process to reach states such as a
// saved filter or a weekly rule. Dump then reads a database back as JSON. The exit codes checked
// here have a fixed meaning: 0 for success, 1 for a command that was understood but failed, 2 for
// wrong usage. Where a command has to fail, a test often keeps the file's bytes from before and
// compares them afterwards.
class CliTest : public ::testing::Test
{
protected:
    // Only builds a name inside the test's folder and creates nothing, so it also serves for files
    // that must not exist, such as missing.csv. The name is read as Latin-1, so keep it to plain
    // ASCII.
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // A database written through the engine, for the commands to work on.
    void Write(const QString& path, const std::function<void(TestKernel&)>& fill)
    {
        // The file is opened first and then handed over to the kernel with std::move, so file is
        // empty from SetStream on. The kernel is a local, gone when Write returns; a caller that
        // needs an identifier has to copy it out inside fill.
        auto file = std::make_unique<DatabaseFile>();
        // An ASSERT leaves only the function it stands in. If the open fails here, Write returns
        // early but the calling test runs on, and its next commands fail for want of a database.
        ASSERT_TRUE(file->Open(path, true));
        TestKernel kernel;
        kernel.SetStream(std::move(file));
        ASSERT_TRUE(kernel.Load(true));
        // fill runs between Load and Save: before Load there is no loaded database to change, and
        // what is changed after Save would not reach the file.
        fill(kernel);
        kernel.Save();
    }
    // A new database with a password, set through the command line.
    void NewWithPassword(const QString& path, const QString& password)
    {
        ASSERT_EQ(Cli({QStringLiteral("new"), path}).code, 0);
        // Set without --encrypt, so the file is protected but not encrypted. The tests show the
        // difference: such a password is accepted in another letter case, while that of an
        // encrypted file must be given exactly.
        const Result r = Cli({QStringLiteral("password"), path, QStringLiteral("--set"), password});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
    }
    // The options in extra go before the command word, where global ones such as --password and
    // --now stand. The checks inside are EXPECT and not ASSERT because an ASSERT can't be used in
    // a function that returns a value.
    QJsonObject Dump(const QString& path, const QStringList& extra = {})
    {
        const Result r = Cli(extra + QStringList{QStringLiteral("dump"), path});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        // Text that is not JSON gives a null document and so an empty object, in which a missing
        // key reads as false, 0 or an empty array. The exit code check above tells a failed dump
        // apart from such default values.
        return QJsonDocument::fromJson(r.out.toUtf8()).object();
    }

    // Google Test builds a new fixture for each test, so each has a folder of its own and names
    // such as list.qmdb can be used again. The folder and its files go when the fixture is
    // destroyed.
    QTemporaryDir dir;
};

} // namespace

TEST_F(CliTest, NewAddListCountAndDump)
{
    const QString db = Path("list.qmdb");
    Result r = Cli({QStringLiteral("new"), db});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Creating over an existing file has to fail, or a repeated command would wipe a database.
    r = Cli({QStringLiteral("new"), db});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.trimmed(), QStringLiteral("File already exists."));

    // The text has four lines: "Buy milk", an empty one, one of three spaces and "  Call Bob ".
    // The empty and the blank line make no task, so two identifiers come back. The spaces around
    // "Call Bob" are kept, as the list below shows.
    r = Cli({QStringLiteral("add"), db, QStringLiteral("--category"), QStringLiteral("My Tasks"),
             QStringLiteral("Buy milk\n\n   \n  Call Bob ")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList ids = r.Lines();
    ASSERT_EQ(ids.size(), 2);
    // With no text argument the tasks are read from standard input, one per line.
    r = Cli({QStringLiteral("add"), db, QStringLiteral("--category"), QStringLiteral("My Tasks")},
            "From stdin\n");
    ASSERT_EQ(r.code, 0);

    r = Cli({QStringLiteral("list"), db});
    // The identifier of the third task was not kept, so its line is compared with itself. That
    // still fixes the number of lines at three and the order of the first two; the text of the
    // third is checked on its own below.
    EXPECT_EQ(r.Lines(),
              (QStringList{ids[0] + QStringLiteral("\tBuy milk"),
                           ids[1] + QStringLiteral("\t  Call Bob "), r.Lines().value(2)}));
    EXPECT_TRUE(r.Lines().value(2).endsWith(QStringLiteral("\tFrom stdin")));
    r = Cli({QStringLiteral("count"), db});
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("3"));

    const QJsonObject dump = Dump(db);
    // Written task by task, it reads as Qt writes the whole document.
    const QByteArray text = Cli({QStringLiteral("dump"), db}).out.toUtf8();
    // Parsing and writing again gives Qt's own form: keys in sorted order, Qt's indentation and a
    // newline at the end. The program's text must match it byte for byte, so a key written out of
    // order fails here even though the JSON would be valid.
    EXPECT_EQ(QJsonDocument(dump).toJson(QJsonDocument::Indented), text);
    EXPECT_EQ(dump.value(QStringLiteral("Version")).toInt(), 22);
    EXPECT_FALSE(dump.value(QStringLiteral("PasswordFlag")).toBool());
    const QJsonArray categories = dump.value(QStringLiteral("Categories")).toArray();
    ASSERT_EQ(categories.size(), 1);
    EXPECT_EQ(categories[0].toObject().value(QStringLiteral("Name")).toString(),
              QStringLiteral("My Tasks"));
    const QJsonArray tasks = dump.value(QStringLiteral("Tasks")).toArray();
    ASSERT_EQ(tasks.size(), 3);
    const QJsonObject first = tasks[0].toObject();
    // Tasks are dumped in the order they were added, so the first entry carries the first
    // identifier that add printed.
    EXPECT_EQ(first.value(QStringLiteral("Id")).toString(), ids[0]);
    // A task names its category by identifier and not by name, so the two must be matched through
    // Id.
    EXPECT_EQ(first.value(QStringLiteral("Category")).toString(),
              categories[0].toObject().value(QStringLiteral("Id")).toString());
    // A task added without any recurrence still carries six rules. The third has the weekdays as
    // an array of seven entries, although the engine takes them as a bit mask, as SetWeekdays(1 <<
    // 1) in the recurring test shows.
    EXPECT_EQ(first.value(QStringLiteral("RecurrenceRules")).toArray().size(), 6);
    EXPECT_EQ(first.value(QStringLiteral("RecurrenceRules"))
                  .toArray()[2]
                  .toObject()
                  .value(QStringLiteral("Weekdays"))
                  .toArray()
                  .size(),
              7);
    EXPECT_TRUE(
        dump.value(QStringLiteral("Filter")).toObject().contains(QStringLiteral("Current")));
    EXPECT_TRUE(
        dump.value(QStringLiteral("Layouts")).toObject().contains(QStringLiteral("Current0")));

    // An unknown category changes nothing.
    const QByteArray before = Bytes(db);
    r = Cli({QStringLiteral("add"), db, QStringLiteral("--category"), QStringLiteral("Nowhere"),
             QStringLiteral("x")});
    // Code 1 and not 2: the command line is well formed, but this database has no such category.
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Nowhere")));
    EXPECT_EQ(Bytes(db), before);
}

// A file marked read-only is read, never written: a command that would
// change it fails and leaves it as it was, read-only mark and all.
TEST_F(CliTest, AReadOnlyFileIsReadNeverWritten)
{
    const QString db = Path("kept.qmdb");
    ASSERT_EQ(Cli({QStringLiteral("new"), db}).code, 0);
    ASSERT_EQ(Cli({QStringLiteral("add"), db, QStringLiteral("--category"),
                   QStringLiteral("My Tasks"), QStringLiteral("Keep me")})
                  .code,
              0);
    // A save puts a new file in place by renaming, and a rename needs write access to the folder,
    // not to the old file. The mark alone would therefore not stop a save; the program has to look
    // at it and refuse.
    ASSERT_TRUE(QFile::setPermissions(db, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray before = Bytes(db);
    const Result r = Cli({QStringLiteral("add"), db, QStringLiteral("--category"),
                          QStringLiteral("My Tasks"), QStringLiteral("Not here")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("is read-only"))) << r.err.toStdString();
    EXPECT_EQ(Bytes(db), before);
    // Equal bytes do not prove that the file was left alone: a replaced file could have the same
    // content but new permissions. Hence the separate look at the write permission.
    EXPECT_FALSE(QFileInfo(db).permission(QFile::WriteOwner));
    const Result list = Cli({QStringLiteral("list"), db, QStringLiteral("--no-filter")});
    EXPECT_EQ(list.code, 0);
    EXPECT_TRUE(list.out.contains(QStringLiteral("Keep me")));
}

// The leak checker of a sanitizer build cannot run under ptrace; the traced
// program runs without it.
namespace {
QProcessEnvironment TracedEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    // Settings in ASAN_OPTIONS are separated by colons and a later one wins, so the new one is
    // appended: "verbosity=1" becomes "verbosity=1:detect_leaks=0". Putting it first would let a
    // detect_leaks=1 already in the variable override it.
    env.insert(QStringLiteral("ASAN_OPTIONS"), asan.isEmpty()
                                                   ? QStringLiteral("detect_leaks=0")
                                                   : asan + QStringLiteral(":detect_leaks=0"));
    return env;
}
} // namespace

// A save survives a power cut: the new file is synced before it takes the
// database's place, and the folder after, so that the rename is on the disk
// too. Watched with strace.
TEST_F(CliTest, ASaveSyncsTheFileThenRenamesThenSyncsTheFolder)
{
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
        GTEST_SKIP() << "strace is not installed";
    const QString db = Path("synced.qmdb");
    ASSERT_EQ(Cli({QStringLiteral("new"), db}).code, 0);
    const QString log = Path("calls.log");
    // strace is the program started here, and the command-line program with its arguments follows
    // strace's own options. -f follows child processes and threads too. The three rename calls are
    // all traced because a C library may use any of them for a rename.
    const Result r =
        Cli({QStringLiteral("-f"), QStringLiteral("-e"),
             QStringLiteral("trace=openat,fsync,fdatasync,rename,renameat,renameat2"),
             QStringLiteral("-o"), log, QStringLiteral(QUILLMATE_CLI), QStringLiteral("add"), db,
             QStringLiteral("--category"), QStringLiteral("My Tasks"), QStringLiteral("Call Ann")},
            {}, TracedEnvironment(), QStringLiteral("strace"));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QFile calls(log);
    ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(calls.readAll()).split(QLatin1Char('\n'));
    // The rename that puts the new file in place of the database.
    int renamed = -1;
    // The quotes around the path make it match as a whole, so a name that merely begins like the
    // database, such as a temporary file beside it, does not count. If several lines match, the
    // last one is kept.
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].contains(QStringLiteral("rename")) &&
            lines[i].contains(QLatin1Char('"') + db + QLatin1Char('"')))
            renamed = i;
    ASSERT_GE(renamed, 0) << lines.join(QLatin1Char('\n')).toStdString();
    bool fileSynced = false;
    // Looks only at the lines before the rename, since a later sync would come too late: after a
    // power cut the new name could point to a file whose content never reached the disk.
    // "fdatasync(" does not contain "fsync(", so it does not count here.
    for (int i = 0; i < renamed; ++i)
        fileSynced = fileSynced || lines[i].contains(QStringLiteral("fsync("));
    EXPECT_TRUE(fileSynced) << "the new file was not synced before the rename";
    // After it: the folder opened as a directory, and synced.
    static const QRegularExpression opened(QStringLiteral("O_DIRECTORY.*= (\\d+)$"));
    QString folderFd;
    bool folderSynced = false;
    // Quoted on both sides like the database path above, so that the opening of a file inside the
    // folder is not taken for the opening of the folder itself.
    const QString folder = QLatin1Char('"') + QFileInfo(db).absolutePath() + QLatin1Char('"');
    for (int i = renamed + 1; i < lines.size(); ++i) {
        // The sync call shows a descriptor and no path, so the number has to come from the open
        // call first. A line ending in "O_DIRECTORY) = 7" gives "7", and the search is then for
        // "fsync(7)". A failed open ends in "= -1" and an error text, which the pattern does not
        // match.
        if (lines[i].contains(folder))
            if (const QRegularExpressionMatch m = opened.match(lines[i].trimmed()); m.hasMatch())
                folderFd = m.captured(1);
        if (!folderFd.isEmpty() && lines[i].contains(QStringLiteral("fsync(%1)").arg(folderFd)))
            folderSynced = true;
    }
    EXPECT_TRUE(folderSynced) << "the folder was not synced after the rename:\n"
                              << lines.mid(renamed).join(QLatin1Char('\n')).toStdString();
}

// An import reads only a regular file: a pipe is refused at once, not
// waited on; /dev/zero is refused, not read until the memory runs out.
TEST_F(CliTest, ImportsReadOnlyRegularFiles)
{
    const QString db = Path("list.qmdb");
    ASSERT_EQ(Cli({QStringLiteral("new"), db}).code, 0);
    const QString fifo = Path("pipe.ics");
    // Nobody ever writes to this pipe. Opening it for reading would block until a writer came, so
    // an import that did not look at the kind of file first would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = Path("zero.json");
    // A symbolic link, so the name ends in .json like an ordinary export while what is read behind
    // it is a device without an end.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const QByteArray before = Bytes(db);
    for (const auto& [command, file] :
         {std::pair{"import-ics", fifo}, std::pair{"import-taskwarrior", zero},
          std::pair{"import-csv", fifo}}) {
        const Result r = Cli({QLatin1String(command), db, file});
        EXPECT_EQ(r.code, 1) << command;
        EXPECT_TRUE(r.err.contains(QStringLiteral("not a regular file"))) << r.err.toStdString();
    }
    // Compared once after the three imports, as none of them may change the database.
    EXPECT_EQ(Bytes(db), before);
}

TEST_F(CliTest, FiltersPresetsScopesAndFind)
{
    const QString db = Path("filtered.qmdb");
    Write(db, [](TestKernel& k) {
        // Three tasks with different statuses: stOk counts as done, stOpen and stCreated as
        // undone. "report" is in two names, but for "Garden" only in the note, which lets the
        // checks below tell a search in names from one in notes.
        auto add = [&](const char* name, std::uint8_t status, const char* note = nullptr) {
            Task* t = k.tasks->CreateTask();
            t->SetName(QString::fromLatin1(name));
            t->SetStatus(status);
            if (note)
                t->SetNotePlainText({QString::fromLatin1(note)});
        };
        add("Write report", stOpen);
        add("Report done", stOk);
        add("Garden", stCreated, "remember the report");
        // The work item is the filter in use, saved with the database and applied by list and
        // count unless an option says otherwise. Its text is "garden" when the preset is saved and
        // "report" afterwards, so the preset must hold a copy of its own; if it shared the field,
        // it would find the report tasks too.
        FilterItem* current = k.Filters()->WorkItem();
        auto* name = static_cast<FilterItemField_String*>(
            current->AddField(kKindString, QStringLiteral("FTaskName")));
        name->SetText(QStringLiteral("garden"));
        k.Filters()->SavePreset(QStringLiteral("Gardening"));
        name->SetText(QStringLiteral("report"));
    });
    // Cuts the identifier off: section from index 1 gives everything after the first tab, so a
    // further tab inside a name would be kept.
    auto names = [](const Result& r) {
        QStringList n;
        for (const QString& line : r.Lines())
            n << line.section(QLatin1Char('\t'), 1);
        return n;
    };
    // The saved filter on the name applies without any option, and letter case does not matter:
    // "report" finds "Report done". "Garden" is left out although its note has the word.
    EXPECT_EQ(names(Cli({QStringLiteral("list"), db})),
              (QStringList{QStringLiteral("Write report"), QStringLiteral("Report done")}));
    // The scope narrows the filter and does not replace it. Of the two report tasks one is done,
    // so one is left.
    EXPECT_EQ(names(Cli({QStringLiteral("list"), db, QStringLiteral("--scope"),
                         QStringLiteral("undone")})),
              QStringList{QStringLiteral("Write report")});
    // A preset takes the place of the saved filter, otherwise no task could match both "report"
    // and "garden". Its name is found in any letter case.
    EXPECT_EQ(names(Cli({QStringLiteral("list"), db, QStringLiteral("--preset"),
                         QStringLiteral("gardening")})),
              QStringList{QStringLiteral("Garden")});
    EXPECT_EQ(Cli({QStringLiteral("count"), db, QStringLiteral("--no-filter")}).out.trimmed(),
              QStringLiteral("3"));
    EXPECT_EQ(Cli({QStringLiteral("count"), db, QStringLiteral("--no-filter"),
                   QStringLiteral("--scope"), QStringLiteral("done")})
                  .out.trimmed(),
              QStringLiteral("1"));
    // An unknown preset is code 1, since only the database can tell which presets exist. The
    // unknown scope after it is code 2, since the words allowed there do not depend on the file.
    EXPECT_EQ(
        Cli({QStringLiteral("list"), db, QStringLiteral("--preset"), QStringLiteral("None")}).code,
        1);
    EXPECT_EQ(
        Cli({QStringLiteral("list"), db, QStringLiteral("--scope"), QStringLiteral("some")}).code,
        2);

    EXPECT_EQ(names(Cli({QStringLiteral("find"), db, QStringLiteral("REPORT")})),
              (QStringList{QStringLiteral("Write report"), QStringLiteral("Report done")}));
    // "Garden" is found through its note, although the saved filter asks for "report" in the name.
    // So find does not apply that filter, while it does respect the scope: "Report done" is left
    // out.
    EXPECT_EQ(
        names(Cli({QStringLiteral("find"), db, QStringLiteral("report"), QStringLiteral("--notes"),
                   QStringLiteral("--scope"), QStringLiteral("undone")})),
        (QStringList{QStringLiteral("Write report"), QStringLiteral("Garden")}));
}

TEST_F(CliTest, DoneMovesARecurringTaskOnAndRemindersFire)
{
    const QString db = Path("recurring.qmdb");
    // Declared outside the lambda because the kernel and its tasks are gone once Write returns,
    // while the commands below need the identifiers.
    QString weeklyId;
    QString reminderId;
    Write(db, [&](TestKernel& k) {
        Task* weekly = k.tasks->CreateTask();
        weekly->SetName(QStringLiteral("Standup"));
        auto* rule =
            static_cast<RecurrenceRuleWeekly*>(weekly->GetRecurrenceRules()->FindByKind(rkWeekly));
        rule->SetStartDate(Make(2024, 3, 4, 9, 0));
        // Bit 1 is Monday. The rule starts on Monday, 4 March 2024 at 9:00, so the next date after
        // it is 11 March at 9:00, which the test expects further down.
        rule->SetWeekdays(1 << 1);
        weekly->SetRecurrenceKind(rkWeekly);
        weekly->SetIsDueDate(true);
        weeklyId = weekly->GetId();
        Task* remind = k.tasks->CreateTask();
        remind->SetName(QStringLiteral("Dentist"));
        remind->SetIsReminder(true);
        remind->SetReminderDate(Make(2024, 3, 5));
        remind->SetReminderTime(Make(2024, 3, 5, 8, 0));
        // Called once the reminder's date and time are both set, as the alarm is derived from
        // them. The time is given as a full moment on the same day, 8:00 on 5 March.
        remind->UpdateAlarmTime();
        reminderId = remind->GetId();
    });
    // A fixed moment makes the completion date and the due reminders independent of the real
    // clock. As a global option it stands before the command.
    const QStringList now{QStringLiteral("--now"), QStringLiteral("2024-03-05 12:00:00")};
    Result r = Cli(now + QStringList{QStringLiteral("done"), db, weeklyId});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QJsonArray tasks = Dump(db).value(QStringLiteral("Tasks")).toArray();
    // Two tasks became three. Marking a recurring task done keeps the task itself, undone and
    // moved on from 4 to 11 March, and appends a finished copy at the end with the old due date
    // and the given moment as its completion date. Index 1 is the reminder task.
    ASSERT_EQ(tasks.size(), 3);
    EXPECT_EQ(tasks[0].toObject().value(QStringLiteral("DueDate")).toDouble(),
              Make(2024, 3, 11, 9, 0));
    EXPECT_FALSE(tasks[0].toObject().value(QStringLiteral("Done")).toBool());
    EXPECT_TRUE(tasks[2].toObject().value(QStringLiteral("Done")).toBool());
    EXPECT_EQ(tasks[2].toObject().value(QStringLiteral("DueDate")).toDouble(),
              Make(2024, 3, 4, 9, 0));
    EXPECT_EQ(tasks[2].toObject().value(QStringLiteral("DateCompleted")).toDouble(),
              Make(2024, 3, 5, 12, 0));

    // At 7:00 the alarm of 8:00 is still ahead: nothing is printed, and having nothing to tell is
    // a success.
    r = Cli(QStringList{QStringLiteral("--now"), QStringLiteral("2024-03-05 07:00:00"),
                        QStringLiteral("reminders"), db});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.isEmpty());
    // A reminder that fires is printed and also switched off in the file, so this command writes
    // to the database. That is why the same call at the same moment prints nothing the second
    // time.
    r = Cli(now + QStringList{QStringLiteral("reminders"), db});
    EXPECT_EQ(r.out, reminderId + QStringLiteral("\tDentist\n"));
    r = Cli(now + QStringList{QStringLiteral("reminders"), db});
    EXPECT_TRUE(r.out.isEmpty()); // fired once, then off

    const QString copyId = tasks[2].toObject().value(QStringLiteral("Id")).toString();
    // The copy is the only finished task in the database, so taking its mark away brings the count
    // of done tasks to 0.
    EXPECT_EQ(Cli({QStringLiteral("undone"), db, copyId}).code, 0);
    EXPECT_EQ(Cli({QStringLiteral("count"), db, QStringLiteral("--scope"), QStringLiteral("done")})
                  .out.trimmed(),
              QStringLiteral("0"));
}

TEST_F(CliTest, CsvExportAndImport)
{
    const QString a = Path("a.qmdb");
    const QString b = Path("b.qmdb");
    const QString csv = Path("tasks.csv");
    ASSERT_EQ(Cli({QStringLiteral("new"), a}).code, 0);
    // The first name has quotes and a comma, the two characters that a CSV field must protect. If
    // either were written wrongly, the lists compared below would differ.
    ASSERT_EQ(Cli({QStringLiteral("add"), a, QStringLiteral("--category"),
                   QStringLiteral("My Tasks"), QStringLiteral("Quote \"this\", please\nSecond")})
                  .code,
              0);
    ASSERT_EQ(Cli({QStringLiteral("export-csv"), a, csv}).code, 0);
    EXPECT_TRUE(Bytes(csv).startsWith("\"id\",\"name\""));
    ASSERT_EQ(Cli({QStringLiteral("new"), b}).code, 0);
    Result r = Cli({QStringLiteral("import-csv"), b, csv});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The lists hold identifiers as well as names, so equal output means that the import kept the
    // identifiers from the file and the order of the tasks.
    EXPECT_EQ(Cli({QStringLiteral("list"), b}).out, Cli({QStringLiteral("list"), a}).out);
    EXPECT_EQ(Cli({QStringLiteral("import-csv"), b, Path("missing.csv")}).code, 1);

    // An import that fails half-way leaves the database as it was.
    const QString broken = Path("broken.csv");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Two good rows come first, so there is something to take in before the bad bytes are reached,
    // and the 100000 spaces put these far behind the start, where a look at the first bytes alone
    // would not find them. The length 8 must be given because the text would otherwise end at its
    // first zero byte.
    file.write("\"name\"\r\"first\"\r\"second\"\r" + QByteArray(100000, ' ') +
               QByteArray("\x01\x00\x00\x00\"x\"", 8));
    // Closing writes out what QFile still holds in its buffer. The object lives until the end of
    // the test, so without this the program could read a file that is still empty or cut short.
    file.close();
    const QByteArray before = Bytes(b);
    r = Cli({QStringLiteral("import-csv"), b, broken});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.trimmed(),
              QStringLiteral("%1 could not be imported: it is not a text file. The database is "
                             "unchanged.")
                  .arg(broken));
    EXPECT_EQ(Bytes(b), before);
}

// UTF-16 and UTF-32 text names itself with its byte order mark and comes in
// whole; a file with no task in the form read says "0 tasks imported"; a
// database of no bytes (an encrypted one cut short too) is refused.
TEST_F(CliTest, WideTextCsvNothingImportedAndEmptyDatabases)
{
    const QString db = Path("list.qmdb");
    ASSERT_EQ(Cli({QStringLiteral("new"), db}).code, 0);
    // The letters outside ASCII show whether the decoding is right, since a wrong encoding would
    // change them. There is no identifier column, so nothing ties a row to an existing task.
    const QString text = QStringLiteral("\"name\",\"priority\"\r\"Grüße an Ann\",\"3\"\r");
    const struct
    {
        const char* name;
        QStringConverter::Encoding encoding;
    } wide[] = {{"utf32le.csv", QStringConverter::Utf32LE},
                {"utf32be.csv", QStringConverter::Utf32BE},
                {"utf16le.csv", QStringConverter::Utf16LE}};
    for (const auto& w : wide) {
        const QString csv = Path(w.name);
        QFile file(csv);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The encoder writes a byte order mark only when asked, and only at the start of its
        // output, so each file needs an encoder of its own. The UTF-32LE mark, FF FE 00 00, begins
        // with the UTF-16LE mark FF FE; a reader that tried the shorter one first would take the
        // wrong encoding.
        QStringEncoder encode(w.encoding, QStringEncoder::Flag::WriteBom);
        file.write(encode(text));
        file.close();
        const Result r = Cli({QStringLiteral("import-csv"), db, csv});
        EXPECT_EQ(r.code, 0) << w.name << r.err.toStdString();
        // The same row makes a new task each time, as it carries no identifier. After three files
        // the name is therefore found three times in the list below.
        EXPECT_EQ(r.out.trimmed(), QStringLiteral("Imported 1 new and 0 updated task(s)."))
            << w.name;
    }
    const QString names = Cli({QStringLiteral("list"), db, QStringLiteral("--no-filter")}).out;
    EXPECT_EQ(names.count(QStringLiteral("Grüße an Ann")), 3) << names.toStdString();

    const QString unquoted = Path("unquoted.csv");
    {
        // The block destroys the QFile at its end, which closes it and writes its buffer before
        // the program reads the file.
        QFile file(unquoted);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("name,priority\nCall Bob,3\n");
    }
    Result r = Cli({QStringLiteral("import-csv"), db, unquoted});
    // A file with fields outside quotes is readable text, only without a task in the form
    // expected, so it is no error. The message is what tells the user that nothing came in.
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("0 tasks imported"))) << r.out.toStdString();

    for (const bool encrypted : {false, true}) {
        const QString cut = Path(encrypted ? "sealed.qmdb" : "plain.qmdb");
        ASSERT_EQ(Cli({QStringLiteral("new"), cut}).code, 0);
        if (encrypted) {
            ASSERT_EQ(Cli({QStringLiteral("password"), cut, QStringLiteral("--set"),
                           QStringLiteral("Long enough 1"), QStringLiteral("--encrypt")})
                          .code,
                      0);
        }
        QFile::resize(cut, 0);
        // No password is given, not even for the file that was encrypted: at a length of zero
        // nothing is left in it to show that it needs one. Both files must therefore fail with the
        // same reading error and not pass as an empty database.
        r = Cli({QStringLiteral("count"), cut, QStringLiteral("--no-filter")});
        EXPECT_EQ(r.code, 1) << encrypted;
        EXPECT_TRUE(r.err.contains(QStringLiteral("Error while reading file")))
            << r.err.toStdString();
    }
}

TEST_F(CliTest, PasswordProtection)
{
    const QString db = Path("secret.qmdb");
    NewWithPassword(db, QStringLiteral("Hidden"));
    // The password is given as "Hidden" but accepted as "hidden" below, so it is the lower-case
    // form that is looked for in the file.
    EXPECT_FALSE(Bytes(db).contains("hidden"));

    Result r = Cli({QStringLiteral("count"), db});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.trimmed(), QStringLiteral("Invalid Password"));
    EXPECT_EQ(
        Cli({QStringLiteral("--password"), QStringLiteral("nope"), QStringLiteral("count"), db})
            .code,
        1);
    r = Cli({QStringLiteral("--password"), QStringLiteral("hidden"), QStringLiteral("count"), db});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("0"));

    // Taking the password off needs the current one, like any other use of the file. Afterwards
    // the plain count works and the dump shows the flag cleared.
    EXPECT_EQ(Cli({QStringLiteral("--password"), QStringLiteral("hidden"),
                   QStringLiteral("password"), db, QStringLiteral("--off")})
                  .code,
              0);
    EXPECT_EQ(Cli({QStringLiteral("count"), db}).code, 0);
    EXPECT_FALSE(Dump(db).value(QStringLiteral("PasswordFlag")).toBool());
    // Without --encrypt a password of 16 characters is refused as wrong usage. With --encrypt
    // longer ones are accepted, such as the one of 22 characters in the next test.
    EXPECT_EQ(Cli({QStringLiteral("password"), db, QStringLiteral("--set"),
                   QStringLiteral("sixteen-letters!")})
                  .code,
              2);
}

TEST_F(CliTest, EncryptionWithAPasswordAsTyped)
{
    const QString db = Path("sealed.qmdb");
    ASSERT_EQ(Cli({QStringLiteral("new"), db}).code, 0);
    ASSERT_EQ(Cli({QStringLiteral("add"), db, QStringLiteral("--category"),
                   QStringLiteral("My Tasks"), QStringLiteral("Pay the rent quietly")})
                  .code,
              0);
    const QString password = QStringLiteral("Hidden Words, 20+ long");
    ASSERT_EQ(Cli({QStringLiteral("password"), db, QStringLiteral("--set"), password,
                   QStringLiteral("--encrypt")})
                  .code,
              0);
    EXPECT_FALSE(Bytes(db).contains("rent"));

    // Same letters, other case: an encrypted file must not open with it, unlike one that is only
    // protected by a password.
    Result r = Cli({QStringLiteral("--password"), password.toLower(), QStringLiteral("count"), db});
    EXPECT_EQ(r.code, 1);
    // A wrong password and a damaged header cannot be told apart: both named.
    EXPECT_EQ(r.err.trimmed(), QStringLiteral("Invalid Password, or the file's header is damaged"));
    r = Cli({QStringLiteral("--password"), password, QStringLiteral("list"), db});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.contains(QStringLiteral("Pay the rent quietly")));
    // A writing command keeps the file encrypted.
    EXPECT_EQ(Cli({QStringLiteral("--password"), password, QStringLiteral("add"), db,
                   QStringLiteral("--category"), QStringLiteral("My Tasks"),
                   QStringLiteral("Second secret")})
                  .code,
              0);
    EXPECT_FALSE(Bytes(db).contains("Second"));
    EXPECT_EQ(Cli({QStringLiteral("--password"), password, QStringLiteral("password"), db,
                   QStringLiteral("--off")})
                  .code,
              0);
    // With encryption off the task text can be read in the file again. Finding the second task
    // there also shows that what was added while the file was encrypted came through.
    EXPECT_TRUE(Bytes(db).contains("Second secret"));
    EXPECT_EQ(Cli({QStringLiteral("count"), db}).out.trimmed(), QStringLiteral("2"));
    // --off and --encrypt contradict each other, so the pair is refused as wrong usage.
    EXPECT_EQ(
        Cli({QStringLiteral("password"), db, QStringLiteral("--off"), QStringLiteral("--encrypt")})
            .code,
        2);
}

// The new password of an encrypted file need not be on the command line:
// it comes from a file, standard input or the terminal (asked twice, not
// echoed). A short one needs --weak; composed and decomposed accents are one
// password.
TEST_F(CliTest, ANewPasswordComesFromAFileStandardInputOrTheTerminal)
{
    const QString db = Path("sealed.qmdb");
    ASSERT_EQ(Cli({QStringLiteral("new"), db}).code, 0);
    ASSERT_EQ(Cli({QStringLiteral("add"), db, QStringLiteral("--category"),
                   QStringLiteral("My Tasks"), QStringLiteral("Pay the rent")})
                  .code,
              0);
    // True only if the password opens the file and the one task added above is still counted, so
    // each use also checks that changing the password did not lose the content.
    const auto opensWith = [&](const QString& password) {
        const Result r = Cli({QStringLiteral("--password"), password, QStringLiteral("count"), db,
                              QStringLiteral("--no-filter")});
        return r.code == 0 && r.out.trimmed() == QStringLiteral("1");
    };
    const QString file = Path("new-password.txt");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // Only the first line is the password. If the whole text were taken, the check with "From
        // a file 1" would fail.
        out.write("From a file 1\nnot this line\n");
    }
    Result r = Cli({QStringLiteral("password"), db, QStringLiteral("--new-password-file"), file,
                    QStringLiteral("--encrypt")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(opensWith(QStringLiteral("From a file 1")));

    // With neither --set nor --new-password-file, the new password is read from standard input,
    // while --password gives the current one.
    r = Cli({QStringLiteral("--password"), QStringLiteral("From a file 1"),
             QStringLiteral("password"), db, QStringLiteral("--encrypt")},
            "From standard input 2\n");
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(opensWith(QStringLiteral("From standard input 2")));
    EXPECT_FALSE(opensWith(QStringLiteral("From a file 1")));

    // Wrong usage changes nothing.
    const QByteArray before = Bytes(db);
    const QString current = QStringLiteral("From standard input 2");
    // Each case has the arguments, the standard input and a word the error must contain. In order:
    // a password of seven characters as an argument and then from input, an empty line, standard
    // input asked to supply both the current and the new password, two sources for the new one,
    // and --weak without --encrypt.
    const struct
    {
        QStringList args;
        QByteArray input;
        const char* says;
    } refused[] = {
        {{QStringLiteral("--password"), current, QStringLiteral("password"), db,
          QStringLiteral("--set"), QStringLiteral("Se7en!x"), QStringLiteral("--encrypt")},
         {},
         "--weak"},
        {{QStringLiteral("--password"), current, QStringLiteral("password"), db,
          QStringLiteral("--encrypt")},
         "Se7en!x\n",
         "--weak"},
        {{QStringLiteral("--password"), current, QStringLiteral("password"), db,
          QStringLiteral("--encrypt")},
         "\n",
         "empty"},
        {{QStringLiteral("--password-stdin"), QStringLiteral("password"), db,
          QStringLiteral("--encrypt")},
         "From standard input 2\nLong enough 3\n",
         "--new-password-file"},
        {{QStringLiteral("--password"), current, QStringLiteral("password"), db,
          QStringLiteral("--set"), QStringLiteral("Long enough 3"),
          QStringLiteral("--new-password-file"), file, QStringLiteral("--encrypt")},
         {},
         "Usage"},
        {{QStringLiteral("--password"), current, QStringLiteral("password"), db,
          QStringLiteral("--set"), QStringLiteral("short"), QStringLiteral("--weak")},
         {},
         "Usage"},
    };
    for (const auto& c : refused) {
        r = Cli(c.args, c.input);
        EXPECT_EQ(r.code, 2) << c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.says))) << r.err.toStdString();
        // Checked after each case and not once at the end. It shows which case wrote to the file,
        // and the later cases rely on the current password still being valid.
        EXPECT_EQ(Bytes(db), before) << c.args.join(QLatin1Char(' ')).toStdString();
    }

    // Asked for and given.
    r = Cli({QStringLiteral("--password"), current, QStringLiteral("password"), db,
             QStringLiteral("--set"), QStringLiteral("Se7en!x"), QStringLiteral("--encrypt"),
             QStringLiteral("--weak")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(opensWith(QStringLiteral("Se7en!x")));
    // One string has ä and ö as single characters, the other as a letter followed by the combining
    // mark U+0308, so 9 characters stand against 11. Keyboards and systems differ in which they
    // send; both must be brought to one form before use, or the file would not open on another
    // machine.
    const QString composed = QStringLiteral("P\u00e4ssw\u00f6rd1");
    const QString decomposed = QStringLiteral("Pa\u0308sswo\u0308rd1");
    r = Cli({QStringLiteral("--password"), QStringLiteral("Se7en!x"), QStringLiteral("password"),
             db, QStringLiteral("--set"), composed, QStringLiteral("--encrypt")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(opensWith(decomposed));

    // On a terminal: asked twice, never echoed; two different answers
    // change nothing.
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    // A child started by QProcess gets pipes and no terminal, so it would read the new password
    // from standard input. The script starts the program on a pseudo-terminal instead. It takes
    // the two answers, then the program and its arguments.
    const QString driver = Path("terminal.py");
    {
        QFile out(driver);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // Each answer is sent only after its prompt has appeared. Exit code 99 means 30 seconds
        // without output, 98 that the program ended before a prompt. Reading a pseudo-terminal
        // whose other side is closed raises OSError, which is treated as the end. At the end the
        // script prints all the terminal showed and passes on the program's exit code.
        out.write(R"(import os, pty, select, sys
answers = sys.argv[1:3]
pid, fd = pty.fork()
if pid == 0:
    os.execv(sys.argv[3], sys.argv[3:])
seen = b''
def read_some():
    global seen
    ready, _, _ = select.select([fd], [], [], 30)
    if not ready:
        raise SystemExit(99)
    try:
        chunk = os.read(fd, 4096)
    except OSError:
        chunk = b''
    seen += chunk
    return chunk
for prompt, answer in ((b'New password: ', answers[0]), (b'Confirm the new password: ', answers[1])):
    while prompt not in seen:
        if not read_some():
            raise SystemExit(98)
    os.write(fd, answer.encode() + b'\n')
while read_some():
    pass
_, status = os.waitpid(pid, 0)
sys.stdout.buffer.write(seen)
sys.exit(os.waitstatus_to_exitcode(status))
)");
    }
    const QByteArray unchanged = Bytes(db);
    r = Cli({driver, QStringLiteral("On a terminal 4"), QStringLiteral("Mistyped 4"),
             QStringLiteral(QUILLMATE_CLI), QStringLiteral("--password"), composed,
             QStringLiteral("password"), db, QStringLiteral("--encrypt")},
            {}, QProcessEnvironment::systemEnvironment(), QStringLiteral("python3"));
    EXPECT_EQ(r.code, 1) << r.out.toStdString();
    // Looked for in the output and not in the error text, since on the terminal both arrive in one
    // stream, which the script writes to its standard output.
    EXPECT_TRUE(r.out.contains(QStringLiteral("do not match"))) << r.out.toStdString();
    EXPECT_EQ(Bytes(db), unchanged);
    r = Cli({driver, QStringLiteral("On a terminal 4"), QStringLiteral("On a terminal 4"),
             QStringLiteral(QUILLMATE_CLI), QStringLiteral("--password"), composed,
             QStringLiteral("password"), db, QStringLiteral("--encrypt")},
            {}, QProcessEnvironment::systemEnvironment(), QStringLiteral("python3"));
    EXPECT_EQ(r.code, 0) << r.out.toStdString();
    // The output holds all that appeared on the terminal, so an echoed answer would be found in
    // it.
    EXPECT_FALSE(r.out.contains(QStringLiteral("On a terminal")))
        << "echoed: " << r.out.toStdString();
    EXPECT_TRUE(opensWith(QStringLiteral("On a terminal 4")));
}

// A password given as an argument leaves the process list as soon as it is
// read, while the program still runs; from the first password on, the
// process is not dumpable.
TEST_F(CliTest, PasswordsLeaveTheProcessListAndTheProcessIsNotDumpable)
{
    const QString db = Path("sealed.qmdb");
    ASSERT_EQ(Cli({QStringLiteral("new"), db}).code, 0);
    ASSERT_EQ(Cli({QStringLiteral("password"), db, QStringLiteral("--set"),
                   QStringLiteral("First secret 1"), QStringLiteral("--encrypt")})
                  .code,
              0);
    const QString fifo = Path("password.fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    // The program blocks on the pipe after it has read its arguments.
    const auto runBlocked = [&](const QStringList& args, const QByteArray& secret,
                                const QByteArray& fed) {
        QProcess process;
        process.start(QStringLiteral(QUILLMATE_CLI), args);
        ASSERT_TRUE(process.waitForStarted());
        // Linux gives the arguments of a running process here, separated by zero bytes; they are
        // turned into spaces for the message below.
        const QString cmdline = QStringLiteral("/proc/%1/cmdline").arg(process.processId());
        QByteArray shown;
        bool hidden = false;
        // The program hides its arguments a moment after it starts, so the test looks again every
        // 25 ms, at most 400 times, which makes 10 seconds.
        for (int i = 0; i < 400 && !hidden; ++i) {
            QThread::msleep(25);
            shown = Bytes(cmdline);
            // The secret being absent is not enough, as an empty read would pass too. The word
            // "password" from the command and the options must still be there, which shows that
            // real arguments were read.
            hidden = shown.contains("password") && !shown.contains(secret);
        }
        EXPECT_TRUE(hidden) << "the process list shows: " << shown.replace('\0', ' ').toStdString();
        // The secret must vanish while the program is at work. Had it already ended, the list
        // entry would say nothing about the time it ran.
        EXPECT_EQ(process.state(), QProcess::Running) << "it must still be waiting on the pipe";
        // Opening a pipe for writing waits for a reader, which is the blocked program. Closing it
        // then gives the program the end of its input, so it can go on and finish.
        QFile pipe(fifo);
        ASSERT_TRUE(pipe.open(QIODevice::WriteOnly));
        pipe.write(fed);
        pipe.close();
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    };
    // The two runs cover both places a secret can stand on the command line: first the new
    // password after --set, then the current one after --password. The other password comes
    // through the pipe each time. They build on each other, from the first secret to the second to
    // the third, so the order matters.
    runBlocked({QStringLiteral("--password-file"), fifo, QStringLiteral("password"), db,
                QStringLiteral("--set"), QStringLiteral("Second secret 2"),
                QStringLiteral("--encrypt")},
               "Second secret 2", "First secret 1\n");
    runBlocked({QStringLiteral("--password"), QStringLiteral("Second secret 2"),
                QStringLiteral("password"), db, QStringLiteral("--new-password-file"), fifo,
                QStringLiteral("--encrypt")},
               "Second secret 2", "Third secret 3\n");
    EXPECT_EQ(Cli({QStringLiteral("--password"), QStringLiteral("Third secret 3"),
                   QStringLiteral("count"), db})
                  .code,
              0);

    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
        GTEST_SKIP() << "strace is not installed";
    const QString plain = Path("plain.qmdb");
    ASSERT_EQ(Cli({QStringLiteral("new"), plain}).code, 0);
    const auto dumpableCleared = [&](const QStringList& args) {
        const QString log = Path("prctl.log");
        // Removed first, so that the answer can't come from the log of the call before.
        QFile::remove(log);
        const Result r = Cli(QStringList{QStringLiteral("-f"), QStringLiteral("-e"),
                                         QStringLiteral("trace=prctl"), QStringLiteral("-o"), log,
                                         QStringLiteral(QUILLMATE_CLI)} +
                                 args,
                             {}, TracedEnvironment(), QStringLiteral("strace"));
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        const QByteArray calls = Bytes(log);
        // strace may print the value as a name or as a number, so both spellings are accepted.
        return calls.contains("PR_SET_DUMPABLE, SUID_DUMP_DISABLE") ||
               calls.contains("PR_SET_DUMPABLE, 0");
    };
    EXPECT_TRUE(dumpableCleared({QStringLiteral("--password"), QStringLiteral("Third secret 3"),
                                 QStringLiteral("count"), db}));
    EXPECT_FALSE(dumpableCleared({QStringLiteral("count"), plain})) << "no secret, no change";
}

TEST_F(CliTest, ImportFromTaskwarrior)
{
    const QString db = Path("from-taskwarrior.qmdb");
    ASSERT_EQ(Cli({QStringLiteral("new"), db}).code, 0);
    const QString json = QStringLiteral(QUILL_FIXTURES_DIR "/taskwarrior/export.json");
    Result r = Cli({QStringLiteral("import-taskwarrior"), db, json});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The deleted task is reported on a line of its own and is not part of the 7, which the count
    // in the database confirms.
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("Imported 7 task(s).\n"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("1 deleted task(s) left out")));
    EXPECT_EQ(Cli({QStringLiteral("count"), db, QStringLiteral("--no-filter")}).out.trimmed(),
              QStringLiteral("7"));

    const QString broken = Path("broken.json");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The text stops after a key, so it can't be parsed as JSON, and the import must refuse it
    // before it changes the database.
    file.write("[{\"description\": ");
    file.close();
    const QByteArray before = Bytes(db);
    r = Cli({QStringLiteral("import-taskwarrior"), db, broken});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("could not be imported: it is not JSON")))
        << r.err.toStdString();
    EXPECT_EQ(Bytes(db), before);
}

TEST_F(CliTest, AddWithADueDatePhrase)
{
    const QString db = Path("due.qmdb");
    ASSERT_EQ(Cli({QStringLiteral("new"), db}).code, 0);
    // Wednesday, 13 January 2027.
    const QString now = QStringLiteral("2027-01-13 10:00:00");
    // Counted from Wednesday, 13 January, "fri 9:00" is the coming Friday, 15 January at 9:00. One
    // --due holds for all the tasks of the call, so both lines get the same date.
    Result r =
        Cli({QStringLiteral("--now"), now, QStringLiteral("add"), db, QStringLiteral("--category"),
             QStringLiteral("My Tasks"), QStringLiteral("--due"), QStringLiteral("fri 9:00"),
             QStringLiteral("Send the report\nCall Ann")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QJsonArray tasks = Dump(db).value(QStringLiteral("Tasks")).toArray();
    ASSERT_EQ(tasks.size(), 2);
    for (const QJsonValue& task : tasks) {
        EXPECT_TRUE(task.toObject().value(QStringLiteral("IsDueDate")).toBool());
        EXPECT_DOUBLE_EQ(task.toObject().value(QStringLiteral("DueDate")).toDouble(),
                         DateUtil::Make(2027, 1, 15, 9, 0));
    }
    const QByteArray before = Bytes(db);
    // A phrase that is not understood is wrong usage, code 2, and nothing is added: a task without
    // the date asked for could easily be missed.
    r = Cli({QStringLiteral("add"), db, QStringLiteral("--category"), QStringLiteral("My Tasks"),
             QStringLiteral("--due"), QStringLiteral("someday"), QStringLiteral("Later")});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("The due date \"someday\" is not understood.")))
        << r.err.toStdString();
    EXPECT_EQ(Bytes(db), before);
}

TEST_F(CliTest, CalendarExportAndImport)
{
    const QString db = Path("calendar.qmdb");
    ASSERT_EQ(Cli({QStringLiteral("new"), db}).code, 0);
    Result r = Cli({QStringLiteral("add"), db, QStringLiteral("--category"),
                    QStringLiteral("My Tasks"), QStringLiteral("Water the plants\nCall Ann")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList ids = r.out.trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(ids.size(), 2);
    // One done and one undone task make the exports below differ: the whole database and the
    // category give two entries, the view with the undone scope gives one.
    ASSERT_EQ(Cli({QStringLiteral("done"), db, ids[1]}).code, 0);

    // All tasks, one category, and the filtered view (undone only).
    const QString all = Path("all.ics");
    ASSERT_EQ(Cli({QStringLiteral("export-ics"), db, all}).code, 0);
    EXPECT_EQ(Bytes(all).count("BEGIN:VTODO"), 2);
    const QString mine = Path("mine.ics");
    r = Cli({QStringLiteral("export-ics"), db, mine, QStringLiteral("--category"),
             QStringLiteral("My Tasks")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(Bytes(mine).count("BEGIN:VTODO"), 2);
    const QString view = Path("view.ics");
    r = Cli({QStringLiteral("export-ics"), db, view, QStringLiteral("--view"),
             QStringLiteral("--no-filter"), QStringLiteral("--scope"), QStringLiteral("undone")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(Bytes(view).count("BEGIN:VTODO"), 1);
    EXPECT_TRUE(Bytes(view).contains("SUMMARY:Water the plants"));
    // The category does not exist in this database, so the export fails with code 1 instead of
    // writing an empty calendar.
    EXPECT_EQ(Cli({QStringLiteral("export-ics"), db, view, QStringLiteral("--category"),
                   QStringLiteral("Nowhere")})
                  .code,
              1);

    // Into a new database, and once more: the UIDs find the same tasks.
    const QString other = Path("other.qmdb");
    ASSERT_EQ(Cli({QStringLiteral("new"), other}).code, 0);
    r = Cli({QStringLiteral("import-ics"), other, all});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("Imported 2 new and 0 updated task(s).")))
        << r.out.toStdString();
    r = Cli({QStringLiteral("import-ics"), other, all});
    // The second import finds the two tasks by their UIDs, so the counts turn round: none new, two
    // updated. Without that match each import would double the tasks.
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("Imported 0 new and 2 updated task(s).")))
        << r.out.toStdString();
    r = Cli({QStringLiteral("list"), other, QStringLiteral("--no-filter"),
             QStringLiteral("--scope"), QStringLiteral("done")});
    // The identifier is the one from the first database, so it travels in the calendar file
    // together with the done mark.
    EXPECT_EQ(r.out, ids[1] + QStringLiteral("\tCall Ann\n"));

    // A calendar cut short changes nothing.
    const QString cut = Path("cut.ics");
    QFile file(cut);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Half of the bytes leaves the calendar without its end. Taking in the entries before the cut
    // would pass for a complete import.
    file.write(Bytes(all).left(Bytes(all).size() / 2));
    file.close();
    const QByteArray before = Bytes(other);
    r = Cli({QStringLiteral("import-ics"), other, cut});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(
        r.err.contains(QStringLiteral("could not be imported: it is not an iCalendar file")))
        << r.err.toStdString();
    EXPECT_EQ(Bytes(other), before);
}

// The password need not stand on the command line, where every user of the
// machine can read it.
TEST_F(CliTest, PasswordFromAFileStandardInputOrTheEnvironment)
{
    const QString db = Path("secret.qmdb");
    NewWithPassword(db, QStringLiteral("hidden"));
    const QString good = Path("good.txt");
    const QString bad = Path("bad.txt");
    // The good file ends its first line with a carriage return and a line feed and has a second
    // line. Only "hidden" may be taken, so both the line ending and the rest must be dropped.
    for (const auto& [path, text] :
         {std::pair{good, "hidden\r\nsecond line\n"}, std::pair{bad, "wrong\n"}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QProcessEnvironment withEnv = QProcessEnvironment::systemEnvironment();
    withEnv.insert(QStringLiteral("QUILLMATE_PASSWORD"), QStringLiteral("hidden"));
    QProcessEnvironment wrongEnv = withEnv;
    wrongEnv.insert(QStringLiteral("QUILLMATE_PASSWORD"), QStringLiteral("wrong"));
    // Takes the variable out, so that a value set on the machine running the tests can't change
    // the cases that should work without it.
    QProcessEnvironment noEnv = QProcessEnvironment::systemEnvironment();
    noEnv.remove(QStringLiteral("QUILLMATE_PASSWORD"));
    const QString passwordFile = QStringLiteral("--password-file");
    const QString passwordStdin = QStringLiteral("--password-stdin");
    const QString count = QStringLiteral("count");
    // Two rules stand behind the later cases. A password option wins over the environment, so a
    // good file works beside a wrong variable. And standard input can serve one purpose only: add
    // would need it for its tasks as well as for the password, so that is refused with code 2,
    // like two password options together.
    struct Case
    {
        const char* what;
        QStringList args;
        QByteArray input;
        QProcessEnvironment env;
        int code;
    } cases[] = {
        {"file", {passwordFile, good, count, db}, {}, noEnv, 0},
        {"wrong file", {passwordFile, bad, count, db}, {}, noEnv, 1},
        {"missing file", {passwordFile, Path("none.txt"), count, db}, {}, noEnv, 1},
        {"standard input", {passwordStdin, count, db}, "hidden\nmore\n", noEnv, 0},
        {"wrong standard input", {passwordStdin, count, db}, "HIDDEN!\n", noEnv, 1},
        {"environment", {count, db}, {}, withEnv, 0},
        {"wrong environment", {count, db}, {}, wrongEnv, 1},
        {"an option wins over the environment", {passwordFile, good, count, db}, {}, wrongEnv, 0},
        {"two options", {passwordFile, good, passwordStdin, count, db}, "hidden\n", noEnv, 2},
        {"add reading its tasks from standard input",
         {passwordStdin, QStringLiteral("add"), db, QStringLiteral("--category"),
          QStringLiteral("My Tasks")},
         "hidden\n",
         noEnv,
         2},
    };
    for (const Case& c : cases) {
        const Result r = Cli(c.args, c.input, c.env);
        EXPECT_EQ(r.code, c.code) << c.what << ": " << r.err.toStdString();
        // The database has no tasks, so a successful count prints 0. For the failing cases the
        // exit code alone is checked.
        if (c.code == 0) {
            EXPECT_EQ(r.out.trimmed(), QStringLiteral("0")) << c.what;
        }
    }
    EXPECT_TRUE(Cli({QStringLiteral("--help")}).out.contains(QStringLiteral("process list (ps)")));
}

TEST_F(CliTest, APlainPasswordOfAnOlderFileIsUpgradedByTheFirstWritingCommand)
{
    const QString db = Path("old.qmdb");
    // Writes the password field directly through the kernel, because the password command would
    // not store it as plain text.
    Write(db, [](TestKernel& k) { k.SetPasswordFields(true, QStringLiteral("plainword")); });
    // The later checks that the text is gone mean something only if it was there to begin with, so
    // the test stops here otherwise.
    ASSERT_TRUE(Bytes(db).contains("plainword"));
    const QStringList password{QStringLiteral("--password"), QStringLiteral("plainword")};

    // Reading takes no lock, so it writes nothing.
    EXPECT_EQ(Cli(password + QStringList{QStringLiteral("count"), db}).code, 0);
    EXPECT_TRUE(Bytes(db).contains("plainword"));

    const Result r =
        Cli(password + QStringList{QStringLiteral("add"), db, QStringLiteral("--category"),
                                   QStringLiteral("My Tasks"), QStringLiteral("task")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_FALSE(Bytes(db).contains("plainword"));
    // "$argon2id$" is the start of an encoded Argon2id hash, which now stands in place of the
    // text. The count after it shows that the same password still opens the file.
    EXPECT_TRUE(Bytes(db).contains("$argon2id$"));
    EXPECT_EQ(Cli(password + QStringList{QStringLiteral("count"), db}).out.trimmed(),
              QStringLiteral("1"));
}

TEST_F(CliTest, BadInputFailsCleanlyAndLeavesTheFileAlone)
{
    const QString db = Path("good.qmdb");
    ASSERT_EQ(Cli({QStringLiteral("new"), db}).code, 0);
    const QByteArray good = Bytes(db);
    const QString damaged = Path("damaged.qmdb");
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Half of a good database: it starts like a real one and then breaks off.
        f.write(good.left(good.size() / 2));
    }
    const QByteArray damagedBytes = Bytes(damaged);

    // The cases with code 1 name a file or a task that can't be used, those with code 2 are
    // written wrongly. The damaged file is given to done, a command that writes, so the comparison
    // of its bytes below has a meaning.
    struct Case
    {
        const char* what;
        QStringList args;
        int code;
        const char* message;
    } cases[] = {
        {"missing file", {QStringLiteral("list"), Path("missing.qmdb")}, 1, "does not exist"},
        {"a folder", {QStringLiteral("count"), dir.path()}, 1, "folder"},
        {"damaged file",
         {QStringLiteral("done"), damaged,
          QStringLiteral("{00000000-0000-0000-0000-000000000001}")},
         1,
         "Error while reading file."},
        {"unknown task",
         {QStringLiteral("done"), db, QStringLiteral("{00000000-0000-0000-0000-000000000001}")},
         1,
         "No task"},
        {"no command", {}, 2, "Usage"},
        {"unknown command", {QStringLiteral("frobnicate"), db}, 2, "Unknown command"},
        {"missing argument", {QStringLiteral("done"), db}, 2, "Usage"},
        {"bad moment",
         {QStringLiteral("--now"), QStringLiteral("tomorrow"), QStringLiteral("list"), db},
         2,
         "--now"},
    };
    for (const auto& c : cases) {
        const Result r = Cli(c.args);
        EXPECT_EQ(r.code, c.code) << c.what;
        // Both streams are searched, as the case only fixes what is said and not on which of them
        // it appears.
        EXPECT_TRUE((r.err + r.out).contains(QString::fromLatin1(c.message)))
            << c.what << ": " << r.err.toStdString();
    }
    EXPECT_EQ(Bytes(db), good);
    EXPECT_EQ(Bytes(damaged), damagedBytes);
    // Help is given even though the argument that list needs is absent, so it has to be handled
    // before the arguments are checked.
    EXPECT_EQ(Cli({QStringLiteral("list"), QStringLiteral("--help")}).code, 0);
    EXPECT_TRUE(Cli({QStringLiteral("--help")}).out.contains(QStringLiteral("import-csv")));
}

TEST_F(CliTest, ReadingCommandsReadADatabaseThatIsOpenElsewhere)
{
    const QString db = Path("shared.qmdb");
    QString dentist;
    Write(db, [&](TestKernel& k) {
        Task* task = k.tasks->CreateTask();
        task->SetName(QStringLiteral("Dentist"));
        task->SetIsReminder(true);
        task->SetReminderDate(Make(2024, 3, 5));
        task->SetReminderTime(Make(2024, 3, 5, 8, 0));
        task->UpdateAlarmTime();
        dentist = task->GetId();
    });
    const QString csv = Path("out.csv");
    const QStringList early{QStringLiteral("--now"), QStringLiteral("2024-03-05 07:00:00")};
    const QStringList late{QStringLiteral("--now"), QStringLiteral("2024-03-05 12:00:00")};
    {
        // Held until the end of the block, in the test's own process, so to the commands it is a
        // database open in another program.
        DatabaseFile window; // as the window program holds it
        ASSERT_TRUE(window.Open(db, false));
        const QByteArray before = Bytes(db);
        const QList<QStringList> reading = {
            {QStringLiteral("dump"), db},
            {QStringLiteral("list"), db},
            {QStringLiteral("count"), db},
            {QStringLiteral("find"), db, QStringLiteral("dent")},
            {QStringLiteral("export-csv"), db, csv},
            early + QStringList{QStringLiteral("reminders"), db}, // nothing due: nothing to save
        };
        for (const QStringList& args : reading) {
            const Result r = Cli(args);
            EXPECT_EQ(r.code, 0) << args.join(QLatin1Char(' ')).toStdString() << ": "
                                 << r.err.toStdString();
        }
        EXPECT_EQ(Cli({QStringLiteral("find"), db, QStringLiteral("dent")}).Lines(),
                  QStringList{dentist + QStringLiteral("\tDentist")});

        // Writing commands still keep out of a database open elsewhere.
        Result r = Cli({QStringLiteral("done"), db, dentist});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral("is open in another Quillmate program")))
            << r.err.toStdString();
        // A due reminder is told, but its use cannot be saved meanwhile.
        r = Cli(late + QStringList{QStringLiteral("reminders"), db});
        // The reminder is printed and the command still ends with code 1: the user learns of it,
        // and the code says that switching it off was not saved.
        EXPECT_EQ(r.out, dentist + QStringLiteral("\tDentist\n"));
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral("is open in another Quillmate program")))
            << r.err.toStdString();
        EXPECT_EQ(Bytes(db), before);
    }
    // The object that held the database is gone with the block, and its lock file must have gone
    // too, or the next command would be refused.
    EXPECT_FALSE(QFile::exists(DatabaseFile::LockPathFor(db)));
    // The failed run could not switch the reminder off, so it is still due here. This run saves
    // it, and the next one prints nothing.
    const Result r = Cli(late + QStringList{QStringLiteral("reminders"), db});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(Cli(late + QStringList{QStringLiteral("reminders"), db}).out.isEmpty());
}

TEST_F(CliTest, AClosedPipeEndsQuietlyAndLeavesNoLock)
{
    const QString db = Path("long.qmdb");
    Write(db, [](TestKernel& k) {
        // The list must be much larger than a pipe can hold. A line has about 75 bytes, which
        // makes about 300 KB against the usual 64 KB on Linux, so the program is still writing
        // when head leaves after one line.
        for (int i = 0; i < 4000; ++i)
            k.tasks->CreateTask()->SetName(
                QStringLiteral("A task with a long enough name %1").arg(i));
    });
    const auto shell = [](const QString& line) {
        QProcess process;
        process.start(QStringLiteral("bash"),
                      {QStringLiteral("-c"), QStringLiteral("set -o pipefail; ") + line});
        process.waitForFinished(60000);
        return Result{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                      QString::fromUtf8(process.readAllStandardError())};
    };
    const QString cli = QStringLiteral("'" QUILLMATE_CLI "'");
    Result r = shell(cli + QStringLiteral(" list '%1' | head -n 1").arg(db));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.Lines().size(), 1);
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(DatabaseFile::LockPathFor(db)));

    // A writing command whose reader goes away still saves and unlocks.
    QString lines;
    // Here the output is the identifiers, about 39 bytes each with the line end. 3000 of them come
    // to some 117 KB, again more than the pipe holds.
    for (int i = 0; i < 3000; ++i)
        lines += QStringLiteral("New task %1\n").arg(i);
    QFile text(Path("lines.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(lines.toUtf8());
    text.close();
    r = shell(cli + QStringLiteral(" add '%1' --category 'My Tasks' < '%2' | head -n 1")
                        .arg(db, text.fileName()));
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(DatabaseFile::LockPathFor(db)));
    // The 4000 tasks from the start and the 3000 new ones: the loss of the output did not stop the
    // save.
    EXPECT_EQ(Cli({QStringLiteral("count"), db, QStringLiteral("--no-filter")}).out.trimmed(),
              QStringLiteral("7000"));

    // Output that cannot be written to a file is a failure.
    if (QFile::exists(QStringLiteral("/dev/full"))) {
        // Writing to /dev/full always fails with "no space left". Unlike a reader that has seen
        // enough, this is lost output, so it must be reported.
        r = shell(cli + QStringLiteral(" list '%1' > /dev/full").arg(db));
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral("could not be written"))) << r.err.toStdString();
    }
}

TEST_F(CliTest, AFullDiskFailsCleanlyAndChangesNothing)
{
    SmallDisk disk(256 * 1024);
    // Skipped and not failed, as the missing right to mount says nothing about the program.
    if (!disk.Mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here (mounting needs root)";
    const QString db = disk.Path(QStringLiteral("small.qmdb"));
    ASSERT_EQ(Cli({QStringLiteral("new"), db}).code, 0);
    ASSERT_EQ(Cli({QStringLiteral("add"), db, QStringLiteral("--category"),
                   QStringLiteral("My Tasks"), QStringLiteral("kept")})
                  .code,
              0);
    const QByteArray before = Bytes(db);
    // Filled only after the database and its first task are saved and the bytes are kept, since
    // those saves need the room.
    disk.Fill();

    // Adding prints no identifier and leaves the file as it was.
    Result r = Cli({QStringLiteral("add"), db, QStringLiteral("--category"),
                    QStringLiteral("My Tasks"), QStringLiteral("does not fit")});
    EXPECT_EQ(r.code, 1);
    // The identifier may be printed only after the save has succeeded. A script that reads it
    // would otherwise go on with a task that is in no file.
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("No space left on device"))) << r.err.toStdString();
    EXPECT_EQ(Bytes(db), before);

    // An export writes nothing; a new database leaves no file behind.
    const QString csv = disk.Path(QStringLiteral("out.csv"));
    r = Cli({QStringLiteral("export-csv"), db, csv});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("No space left on device"))) << r.err.toStdString();
    // Not even an empty or partly written file may stay, as it could be taken for a finished
    // export.
    EXPECT_FALSE(QFile::exists(csv));
    const QString fresh = disk.Path(QStringLiteral("fresh.qmdb"));
    r = Cli({QStringLiteral("new"), fresh});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("No space left on device"))) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(fresh));
}

} // namespace quill
