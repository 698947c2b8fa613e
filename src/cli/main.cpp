// quillmate-cli: scripting access to Quillmate databases through the same
// engine as the window program.
#include "base/archive.h"
#include "base/atomic_file.h"
#include "base/clock.h"
#include "base/errors.h"
#include "base/file_reading.h"
#include "base/prompt.h"
#include "base/secret_text.h"
#include "base/text_format.h"
#include "cli/cli_errors.h"
#include "cli/json_dump.h"
#include "cli/sync_command.h"
#include "kernel/csv.h"
#include "kernel/database_file.h"
#include "kernel/encryption.h"
#include "kernel/icalendar.h"
#include "kernel/kernel.h"
#include "kernel/quick_entry.h"
#include "kernel/taskwarrior_import.h"
#include "model/listeners.h"
#include "model/task.h"
#include "model/task_search.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTextStream>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace quill {

namespace {

// Run returns one of these, or for sync what RunSync returns. What Run throws is turned into one
// by main: UsageError into 2, Failure and ProgrammingError into 1. Scripts depend on the numbers,
// and kUsage prints them.
enum ExitCode
{
    ExitOk = 0,
    ExitFailure = 1,
    ExitUsage = 2
};

// One buffered stream that the commands share. Text reaches standard output when the buffer is
// flushed, at the latest at the end of main. Code that writes to stdout by another way, as dump
// does, must flush this stream first, or the output comes out of order.
QTextStream& Out()
{
    static QTextStream out(stdout);
    return out;
}

// Messages and password prompts go here, so that they do not mix with results that a script reads
// from standard output. This stream is buffered too: a text the user must see at once needs a
// flush.
QTextStream& Err()
{
    static QTextStream err(stderr);
    return err;
}

// Printed for --help and when no command is given. It repeats facts that are settled elsewhere,
// such as the names in kCommandHelp, the options Run takes and the numbers of ExitCode, and has to
// be changed along with them.
const char* const kUsage =
    "Usage: quillmate-cli [--now \"YYYY-MM-DD HH:MM:SS\"] [PASSWORD OPTION] COMMAND FILE [ARGS]\n"
    "\n"
    "Works on Quillmate to-do list files (.qmdb).\n"
    "\n"
    "The password of a protected file comes from one of:\n"
    "  --password-file FILE              the first line of FILE\n"
    "  --password-stdin                  the first line of standard input\n"
    "  QUILLMATE_PASSWORD                this environment variable, when no option is given\n"
    "  --password TEXT                   the text itself; other users of this computer can\n"
    "                                    see it in the process list (ps), so prefer the above\n"
    "and is asked for on the terminal otherwise.\n"
    "\n"
    "Commands:\n"
    "  new FILE                          create a new, empty database\n"
    "  dump FILE                         print the whole database as JSON\n"
    "  list FILE [OPTIONS]               print the tasks that pass the current filter\n"
    "  count FILE [OPTIONS]              print how many tasks pass the current filter\n"
    "  find FILE TEXT [--scope S] [--notes]\n"
    "                                    print the tasks whose name (or note) holds TEXT\n"
    "  add FILE --category ID_OR_NAME [--due WHEN] [TEXT]\n"
    "                                    add one task per line of TEXT (or standard input)\n"
    "  done FILE TASK_ID                 mark a task done (a recurring task moves on)\n"
    "  undone FILE TASK_ID               mark a task not done\n"
    "  reminders FILE                    print the tasks whose reminder is due now\n"
    "  import-csv FILE CSVFILE           import tasks from a CSV file\n"
    "  import-taskwarrior FILE JSONFILE  import the tasks of Taskwarrior's 'task export'\n"
    "  export-csv FILE CSVFILE           export all tasks to a CSV file\n"
    "  import-ics FILE ICSFILE           import the to-dos of an iCalendar file\n"
    "  export-ics FILE ICSFILE [--category ID_OR_NAME | --view [OPTIONS]]\n"
    "                                    export tasks as iCalendar to-dos\n"
    "  password FILE [NEW PASSWORD OPTION] [--encrypt [--weak]] | --off\n"
    "                                    protect the database, or switch protection off\n"
    "  sync FILE [--setup URL --user NAME [OPTIONS]] [--yes]\n"
    "                                    sync both ways with a CalDAV task list\n"
    "\n"
    "list and count take: --preset NAME, --no-filter, --scope all|done|undone\n"
    "Run 'quillmate-cli COMMAND --help' for one command.\n"
    "Exit status: 0 success, 1 failure (message on standard error), 2 wrong usage.\n";

// `name` is compared exactly with what the user typed. `text` ends with a line break of its own,
// because it is printed as it is and also serves as the message of a UsageError.
struct CommandHelp
{
    const char* name;
    const char* text;
};

// This table also decides which commands exist: Run refuses a name that HelpOf does not find here.
// A new command needs an entry here, its branches in Run, and a place in Run's `reading` if it
// should open the file without a lock.
const CommandHelp kCommandHelp[] = {
    {"new", "Usage: quillmate-cli new FILE\nCreates a new database with the category \"My Tasks\". "
            "Refuses an existing file.\n"},
    {"dump", "Usage: quillmate-cli dump FILE\nPrints the whole database as one JSON object.\n"},
    {"list",
     "Usage: quillmate-cli list FILE [--preset NAME] [--no-filter] [--scope all|done|undone]\n"
     "Prints identifier, a tab and the name of each task that passes the stored current filter\n"
     "(or that filter after applying the preset NAME; every task with --no-filter).\n"},
    {"count",
     "Usage: quillmate-cli count FILE [--preset NAME] [--no-filter] [--scope all|done|undone]\n"
     "Prints the number of tasks that 'list' would print.\n"},
    {"find",
     "Usage: quillmate-cli find FILE TEXT [--scope all|done|undone] [--notes]\n"
     "Prints the tasks whose name holds TEXT (letters a to z in any case); with --notes also\n"
     "those whose plain note holds it.\n"},
    {"add",
     "Usage: quillmate-cli add FILE --category ID_OR_NAME [--due WHEN] [TEXT]\n"
     "Adds one task per non-blank line of TEXT, or of standard input when TEXT is not given,\n"
     "to the category with that identifier or else the first with that exact name.\n"
     "--due gives them a due date: tomorrow, fri 9:00, in 3 days, next week,\n"
     "2027-01-15 14:30, 15 jan, or a date as this computer's language writes it.\n"
     "Prints the identifiers of the new tasks and saves.\n"},
    {"done", "Usage: quillmate-cli done FILE TASK_ID\nMarks the task done and saves. A recurring "
             "task moves on to its "
             "next occurrence and leaves a done copy.\n"},
    {"undone", "Usage: quillmate-cli undone FILE TASK_ID\nMarks the task not done and saves.\n"},
    {"reminders", "Usage: quillmate-cli reminders FILE\nChecks the reminders at the current "
                  "moment, prints each task "
                  "reminded (identifier, a tab, the name) and saves.\n"},
    {"import-csv",
     "Usage: quillmate-cli import-csv FILE CSVFILE\nImports the tasks of a CSV file (UTF-8, "
     "ANSI or UTF-16) and saves.\nA file that cannot be read to its end changes nothing.\n"},
    {"import-taskwarrior",
     "Usage: quillmate-cli import-taskwarrior FILE JSONFILE\n"
     "Imports the tasks that Taskwarrior's 'task export' wrote to JSONFILE and saves: projects\n"
     "become categories (each dot a sub-category), annotations and tags the note, and\n"
     "recurrences recur where they have a match. Prints what was imported and what was left\n"
     "out. A file that cannot be read changes nothing.\n"},
    {"export-csv",
     "Usage: quillmate-cli export-csv FILE CSVFILE\nWrites all tasks to a CSV file.\n"},
    {"import-ics",
     "Usage: quillmate-cli import-ics FILE ICSFILE\n"
     "Imports the to-dos (VTODO) of an iCalendar file and saves. A to-do whose UID is a task's\n"
     "identifier updates that task. Prints what was imported and what was changed on the way.\n"
     "A file that cannot be read to its end changes nothing.\n"},
    {"export-ics",
     "Usage: quillmate-cli export-ics FILE ICSFILE [--category ID_OR_NAME | --view [OPTIONS]]\n"
     "Writes the tasks as iCalendar to-dos (VTODO): all of them, those of the category (the\n"
     "identifier, or else the first with that exact name) and its sub-categories, or with\n"
     "--view those that 'list' prints with the same OPTIONS.\n"},
    {"password",
     "Usage: quillmate-cli password FILE [NEW PASSWORD OPTION] [--encrypt [--weak]] | --off\n"
     "Protects the database with a new password (lower case, at most 15 characters), or switches\n"
     "protection and encryption off, and saves.\n"
     "With --encrypt the database is encrypted with the password instead (any case, at most 256\n"
     "characters); without the password nothing in it can be read. An encryption password of\n"
     "fewer than 8 characters is easily guessed and needs --weak.\n"
     "The new password comes from one of:\n"
     "  --new-password-file FILE   the first line of FILE\n"
     "  the terminal               asked twice, without echo, when standard input is one\n"
     "  standard input             its first line, when it is not a terminal\n"
     "  --set NEW                  the text itself; other users of this computer can see it\n"
     "                             in the process list (ps) and it stays in the shell's\n"
     "                             history, so prefer the above\n"},
    {"sync",
     "Usage: quillmate-cli sync FILE --setup URL --user NAME [--list NAME_OR_URL |\n"
     "                          --create-list NAME] [--category PATH] [--ca-file FILE]\n"
     "                          [--allow-http] [--no-store-password]\n"
     "       quillmate-cli sync FILE [--yes]\n"
     "Syncs the database both ways with a task list of a CalDAV server (Nextcloud, Radicale,\n"
     "a mail provider's calendar): the whole database, or with --category one category and\n"
     "its sub-categories. --setup keeps the account beside the database (and the password in\n"
     "this user's secret store, unless --no-store-password) and syncs; afterwards 'sync FILE'\n"
     "syncs with it. URL is the server's address or a task list's; when it leads to several\n"
     "lists, they are printed and --list chooses one. --create-list makes a new list.\n"
     "HTTPS checks the server's certificate against the system's authorities, or those of\n"
     "--ca-file; plain HTTP is refused beyond this computer unless --allow-http.\n"
     "The server's password comes from one of:\n"
     "  --server-password-file FILE   the first line of FILE\n"
     "  QUILLMATE_SYNC_PASSWORD       this environment variable\n"
     "  the password kept at --setup\n"
     "  the terminal                  asked without echo\n"
     "A server that sends nothing for 60 seconds (QUILLMATE_SYNC_TIMEOUT, in seconds) has gone.\n"
     "A task changed on both sides is merged field by field; where both changed the same\n"
     "field the later change wins and the other value is added to the task's note.\n"
     "A sync that would delete more than 50 tasks on the server, or all of them, needs --yes.\n"
     "Prints what was received and sent, and each conflict. Exit status 0 (conflicts\n"
     "included), 1 when the sync failed (nothing that was not agreed is changed), 2 when a\n"
     "list must be chosen.\n"},
};

// Null means that there is no such command. Case counts: "List" is not found.
const char* HelpOf(const QString& command)
{
    for (const auto& h : kCommandHelp)
        if (command == QLatin1String(h.name))
            return h.text;
    return nullptr;
}

// Messages of the core go to standard error; questions are answered yes.
class TerminalPrompt final : public Prompt
{
public:
    // Nobody is asked, so a script never hangs on a question from the core. AskText is not
    // overridden either: the base class answers with an empty text, which counts as Cancel.
    bool Confirm(const QString&) override { return true; }
    // ErrorAbout of the base class ends up here as well, with the file's name on a second line.
    void Error(const QString& text) override
    {
        Err() << text << '\n';
        Err().flush();
        reported = true;
    }
    void Information(const QString& text) override { Out() << text << '\n'; }
    bool reported = false;
};

// Prints each reminded task as the output of the reminders command. Run registers it for a single
// CheckReminders call and then reads `reminded` to decide whether anything has to be saved.
class PrintingReminders final : public ReminderListener
{
public:
    void RemindersChecked() override {}
    void Remind(Task* task) override
    {
        Out() << task->GetId() << '\t' << task->GetName() << '\n';
        ++reminded;
    }
    int reminded = 0;
};

// A file to import, whole: only a regular file, and not beyond what any
// to-do list holds.
QByteArray ReadImport(const QString& path)
{
    QByteArray bytes;
    // The limit is 2 to the power of 30 bytes, so a longer file ends with "PATH: it is larger than
    // 1024 MB". The imports call this before they start, so a file that cannot be read has not
    // touched the database.
    if (const QString failure = ReadRegularFile(path, kMaxImportBytes, bytes); !failure.isEmpty())
        throw Failure{QStringLiteral("%1: %2").arg(path, failure)};
    return bytes;
}

// From the first password on, no core file and no reading of this
// process's memory by others of the same user.
void KeepSecretsOutOfCoreDumps()
{
    // The initialiser of a local static runs on the first call only. Later calls cost next to
    // nothing, so this can be called wherever a password comes in.
    static const bool done = [] {
        prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
        return true;
    }();
    (void)done;
}

// Reads a line from the terminal without echo; none when standard input is
// not a terminal.
std::optional<QString> AskPassword(const char* label = "Password: ")
{
    // No value means that there is nobody to ask. It differs from an empty line, or an end of
    // input at the prompt, which come back as an empty password and are then checked like any
    // other.
    if (!isatty(STDIN_FILENO))
        return std::nullopt;
    KeepSecretsOutOfCoreDumps();
    // Echo goes off before the prompt shows: what is typed after it never
    // appears.
    termios old{};
    tcgetattr(STDIN_FILENO, &old);
    termios silent = old;
    // Only the echo is cleared. The terminal still collects a whole line, so Backspace works and
    // the text arrives with Enter.
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &silent);
    Err() << label;
    Err().flush();
    QTextStream in(stdin);
    const QString line = in.readLine(4096);
    // The saved settings go back before anything else happens. The terminal outlives this program,
    // and the shell would otherwise go on without echo.
    tcsetattr(STDIN_FILENO, TCSANOW, &old);
    // The user's Enter was not echoed either, so the prompt's line is ended here.
    Err() << '\n';
    return line;
}

// A new password must be one the file can keep and the user can type again.
void CheckNewPassword(const QString& text, bool encrypt, bool weakAllowed)
{
    // Run calls this before the file is opened for a password given with --set, and again for
    // every new password just before it is set. Each refusal is a UsageError, so the exit status
    // is 2.
    if (text.isEmpty())
        throw UsageError{QStringLiteral("The new password is empty; nothing was changed.")};
    if (encrypt && text.size() > Encryption::kMaxPasswordLength)
        throw UsageError{QStringLiteral("An encryption password has at most %1 characters.")
                             .arg(Encryption::kMaxPasswordLength)};
    // The length counts UTF-16 units: 15 pass, 16 are refused. This limit holds for protection
    // without encryption only; with --encrypt the larger one above applies.
    if (!encrypt && text.size() > 15)
        throw UsageError{QStringLiteral("A password has at most 15 characters.")};
    // --weak lifts this check alone. An empty or too long password stays refused with it.
    if (encrypt && !weakAllowed && Encryption::IsWeakPassword(text))
        throw UsageError{QStringLiteral("An encryption password of fewer than %1 characters is "
                                        "easily guessed: give --weak to use it anyway.")
                             .arg(Encryption::kMinStrongPasswordLength)};
}

// The first line of a file given for a password.
QString FirstLineOf(const QString& path)
{
    // Text mode turns CR LF into LF while reading, so "secret" followed by either line end gives
    // the same password. Nothing else is trimmed: a space at the end of the line belongs to the
    // password. An empty file gives an empty text, which is left to the caller to judge.
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
        throw Failure{QStringLiteral("%1: %2").arg(path, in.errorString())};
    KeepSecretsOutOfCoreDumps();
    QByteArray line = in.readLine(4096);
    QString text = QString::fromUtf8(line).remove(QLatin1Char('\n'));
    // The text has its own UTF-16 copy by now, so the bytes read can be wiped.
    WipeBytes(line);
    return text;
}

// One run of the program: Run takes the options off the argument list, checks what remains, opens
// the database into mKernel, does the command's work and saves if the command changes anything.
// Helpers report trouble by throwing UsageError or Failure, which main turns into a message and an
// exit status, so the code after a call can rely on its success.
class Cli
{
public:
    ~Cli();
    int Run(QStringList args);

private:
    // Commands that only read take no lock: a database open in the window
    // can be read meanwhile.
    void Open(const QString& path, bool forWriting);
    void Save();
    std::vector<Task*> Selected(const QStringList& options);
    int ScopeOf(const QString& text) const;
    static QString TakeOption(QStringList& args, const QString& name);
    // The password options, or QUILLMATE_PASSWORD when none is given.
    void TakePassword(QStringList& args);
    static bool TakeFlag(QStringList& args, const QString& name);
    static void NoMoreArguments(const QStringList& args);
    // The new password of the 'password' command, from where it was asked.
    QString NewPassword(const QString& fromFile);
    void PrintTasks(const std::vector<Task*>& tasks);
    // The password that opened a protected database as the file checks it;
    // empty for one in clear.
    QString DatabasePassword() const;
    // The category with that identifier, or else the first with that exact
    // name in tree order.
    Category* FindCategory(const QString& idOrName);

    // Declared before mKernel, which is given its address: members are built in this order and
    // destroyed in reverse, so the prompt is there for the kernel's whole life.
    TerminalPrompt mPrompt;
    Kernel mKernel{&mPrompt};
    // The current password of the database, from an option, the environment or the terminal. No
    // value means that none was given yet, and the open callback then asks. An empty text is a
    // password that was given, so nothing is asked.
    std::optional<QString> mPassword;
    // Standard input has been used for the current password, so add and password must not expect
    // their own text there.
    bool mPasswordFromStdin = false;
    // Set by --encrypt of the password command: the new password encrypts the database instead of
    // only protecting it.
    bool mEncrypt = false;
};

// Removes the option and its value from `args` and returns the value, or a null text when the
// option is absent. From "f.qmdb --scope done" it takes "done" and leaves "f.qmdb". Only the first
// occurrence is taken; a second one stays in the list and meets the later checks. The word after
// the name is the value whatever it looks like, even if it starts with two dashes.
QString Cli::TakeOption(QStringList& args, const QString& name)
{
    const int at = args.indexOf(name);
    if (at < 0)
        return {};
    if (at + 1 >= args.size())
        throw UsageError{QStringLiteral("%1 needs a value.").arg(name)};
    const QString value = args.at(at + 1);
    args.remove(at, 2);
    return value;
}

void Cli::TakePassword(QStringList& args)
{
    // Looked up before TakeOption removes the option, and by its name, not its value: an empty
    // text after --password still counts as given.
    const bool given = args.contains(QStringLiteral("--password"));
    const QString inlineText = TakeOption(args, QStringLiteral("--password"));
    const QString file = TakeOption(args, QStringLiteral("--password-file"));
    const bool fromStdin = TakeFlag(args, QStringLiteral("--password-stdin"));
    // Each way counts as 1, so --password together with --password-stdin makes 2 and is refused
    // before any file or input is read.
    if (int(given) + int(!file.isEmpty()) + int(fromStdin) > 1)
        throw UsageError{QStringLiteral(
            "Give the password one way only: --password-file, --password-stdin or --password.")};
    mPasswordFromStdin = fromStdin;
    if (given) {
        mPassword = inlineText;
    } else if (!file.isEmpty()) {
        mPassword = FirstLineOf(file);
    } else if (fromStdin) {
        mPassword = QTextStream(stdin).readLine(4096);
    } else if (qEnvironmentVariableIsSet("QUILLMATE_PASSWORD")) {
        mPassword = qEnvironmentVariable("QUILLMATE_PASSWORD");
    }
    if (mPassword)
        KeepSecretsOutOfCoreDumps();
}

Cli::~Cli()
{
    // The destructor's body runs before the members go. As WipeText works, characters that another
    // string still shares are let go here, not overwritten.
    if (mPassword)
        WipeText(*mPassword);
}

// Used when the new password was not given with --set. It returns the text unchecked: the caller
// passes it to CheckNewPassword.
QString Cli::NewPassword(const QString& fromFile)
{
    if (!fromFile.isEmpty())
        return FirstLineOf(fromFile);
    if (isatty(STDIN_FILENO)) {
        QString first = AskPassword("New password: ").value_or(QString());
        QString second = AskPassword("Confirm the new password: ").value_or(QString());
        // Compared before either is wiped, since WipeText empties the string. The second copy is
        // not needed after this in either case; the first is wiped too when the two differ.
        const bool same = first == second;
        WipeText(second);
        if (!same) {
            WipeText(first);
            throw Failure{QStringLiteral("The passwords do not match; nothing was changed.")};
        }
        return first;
    }
    // Standard input is a file or a pipe here, so there is no prompt and no second entry to
    // compare. Run has already refused the case where the current password came from the same
    // input.
    KeepSecretsOutOfCoreDumps();
    return QTextStream(stdin).readLine(4096);
}

bool Cli::TakeFlag(QStringList& args, const QString& name)
{
    // All occurrences go, so a flag given twice works like one given once and does not turn up
    // later as an unexpected argument.
    return args.removeAll(name) > 0;
}

// Called once a command has taken all it knows, so that a mistyped option ends with a message
// instead of being passed over.
void Cli::NoMoreArguments(const QStringList& args)
{
    if (!args.isEmpty())
        throw UsageError{QStringLiteral("Unexpected argument: %1").arg(args.first())};
}

// Turns the word after --scope into the value that Selected and TaskSearch::FindTasks work with.
// Without the option the text is empty and all tasks count. The words are compared exactly, so
// "Done" is refused.
int Cli::ScopeOf(const QString& text) const
{
    if (text.isEmpty() || text == QStringLiteral("all"))
        return ssAll;
    if (text == QStringLiteral("done"))
        return ssDone;
    if (text == QStringLiteral("undone"))
        return ssUndone;
    throw UsageError{QStringLiteral("--scope takes all, done or undone.")};
}

// On return the database is loaded and its password, if it has one, was accepted; otherwise this
// throws. `forWriting` chooses how the file is opened. A command that opened for reading may still
// call Save, which takes the lock then.
void Cli::Open(const QString& path, bool forWriting)
{
    auto file = std::make_unique<DatabaseFile>();
    QString error;
    const bool opened =
        forWriting ? file->Open(path, false, &error) : file->OpenForReading(path, &error);
    if (!opened)
        throw Failure{error};
    bool encrypted = false;
    // Set before Load, which needs it for a protected database. The callback leaves the password
    // in mPassword for DatabasePassword to use later. It reports "cancelled" both when no password
    // can be had and when the check fails, so the two end in the same message below.
    mKernel.SetOpenCallback([this, &encrypted](bool& cancelled) {
        KeepSecretsOutOfCoreDumps();
        encrypted = mKernel.OpeningEncrypted();
        if (!mPassword)
            mPassword = AskPassword();
        // The password dialogs take lower-case letters only; an encryption
        // password is taken as typed.
        cancelled =
            !mPassword ||
            !mKernel.CheckPassword(mKernel.OpeningEncrypted() ? *mPassword : mPassword->toLower());
    });
    mKernel.SetStream(std::move(file));
    // Two different outcomes: Load returning false is a failure that was already reported, hence
    // the empty message that main does not print. A Load that succeeds with the kernel not open
    // means that the password was not accepted.
    if (!mKernel.Load(false))
        throw Failure{}; // the kernel has said why
    // For an encrypted file a wrong password and a damaged header look the
    // same: both are named.
    if (!mKernel.IsOpen())
        throw Failure{encrypted
                          ? QStringLiteral("Invalid Password, or the file's header is damaged")
                          : QStringLiteral("Invalid Password")};
}

// Each command saves through here, so each write is preceded by the lock and each ArchWriteError
// becomes a Failure. The "new" command relies on that: it catches Failure alone to remove its
// file.
void Cli::Save()
{
    // A file opened for reading is locked before it is written.
    if (auto* file = dynamic_cast<DatabaseFile*>(mKernel.GetStream())) {
        // The reminders command needs this: it opens the file for reading and writes only when a
        // reminder was due. If the lock cannot be had, nothing is written.
        QString error;
        if (!file->LockForWriting(&error))
            throw Failure{error};
    }
    try {
        mKernel.Save();
    } catch (const ArchWriteError& e) {
        throw Failure{QStringLiteral("The database could not be saved: %1")
                          .arg(QString::fromStdString(e.what()))};
    }
}

// Mirrors the choice made in Open: as typed for an encrypted database, in lower case for one that
// is only protected. "Secret1" therefore comes back as "secret1" in the second case. A password
// supplied for a database in clear, through the environment for instance, is ignored and gives an
// empty text.
QString Cli::DatabasePassword() const
{
    if (!mPassword || (!mKernel.PasswordFlag() && !mKernel.IsEncrypted()))
        return {};
    return mKernel.IsEncrypted() ? *mPassword : mPassword->toLower();
}

// One line per task, identifier and name parted by a tab. Scripts can cut at the first tab and
// pass the identifier on to done or undone.
void Cli::PrintTasks(const std::vector<Task*>& tasks)
{
    for (Task* task : tasks)
        Out() << task->GetId() << '\t' << task->GetName() << '\n';
}

Category* Cli::FindCategory(const QString& idOrName)
{
    CategoryManager* categories = mKernel.Categories();
    // The identifier is tried first, so a category whose name equals another one's identifier is
    // reached only by its own identifier. Not finding any throws, so callers use the result
    // without a null check.
    if (Category* byId = categories->FindById(idOrName))
        return byId;
    if (Category* byName = categories->FindByName(idOrName))
        return byName;
    throw Failure{QStringLiteral("No category is named \"%1\".").arg(idOrName)};
}

// The tasks that list and count report, and export-ics with --view writes. Works on a copy of the
// options and refuses whatever it does not know. A task must pass the scope and then, unless
// --no-filter is given, the filter.
std::vector<Task*> Cli::Selected(const QStringList& options)
{
    QStringList args = options;
    const QString preset = TakeOption(args, QStringLiteral("--preset"));
    const bool noFilter = TakeFlag(args, QStringLiteral("--no-filter"));
    const int scope = ScopeOf(TakeOption(args, QStringLiteral("--scope")));
    NoMoreArguments(args);
    if (!preset.isEmpty() && noFilter)
        throw UsageError{QStringLiteral("--preset and --no-filter exclude each other.")};

    FilterManager* filters = mKernel.Filters();
    if (!preset.isEmpty()) {
        int index = -1;
        // The loop does not stop at a match, so among names that differ only in case the last
        // preset is the one applied.
        for (int i = 0; i < filters->PresetCount(); ++i)
            if (filters->Preset(i)->GetName().compare(preset, Qt::CaseInsensitive) == 0)
                index = i;
        if (index < 0)
            throw Failure{QStringLiteral("No filter preset is named \"%1\".").arg(preset)};
        // Changes the current filter of the loaded kernel. It stays out of the file because the
        // commands that come through here do not save.
        filters->ApplyPreset(index);
    }
    std::vector<Task*> selected;
    TaskManager* tasks = mKernel.Tasks();
    for (int i = 0; i < tasks->Count(); ++i) {
        Task* task = tasks->Items(i);
        if ((scope == ssDone && !task->GetDone()) || (scope == ssUndone && task->GetDone()))
            continue;
        // Evaluate gives its verdict through this reference. With --no-filter it is not called and
        // the task stays in.
        bool pass = true;
        if (!noFilter)
            filters->WorkItem()->Evaluate(task, pass);
        if (pass)
            selected.push_back(task);
    }
    return selected;
}

// The order matters: the options that hold for all commands come off first, wherever they stand;
// then the command and the file are taken from the front; then the command's own arguments are
// checked; only then is the database opened and the work done.
int Cli::Run(QStringList args)
{
    const QString now = TakeOption(args, QStringLiteral("--now"));
    if (!now.isEmpty()) {
        bool ok = false;
        const DateTime moment = DateUtil::Parse(now, &ok);
        if (!ok)
            throw UsageError{QStringLiteral("--now takes a moment as \"YYYY-MM-DD HH:MM:SS\".")};
        // Fixed before anything asks for the time. With --now "2027-01-14 10:00:00", add reads
        // "--due tomorrow" from 14 January, reminders are checked at that moment, and export-ics
        // hands the same moment to the exporter.
        Clock::SetFixed(moment);
    }
    TakePassword(args);

    // The same text with two outcomes: asked for with --help it is a success, but for a call
    // without a command it exits with 2.
    if (args.isEmpty() || args.first() == QStringLiteral("--help") ||
        args.first() == QStringLiteral("-h")) {
        Out() << kUsage;
        return args.isEmpty() ? ExitUsage : ExitOk;
    }
    const QString command = args.takeFirst();
    const char* help = HelpOf(command);
    if (!help)
        throw UsageError{QStringLiteral("Unknown command: %1").arg(command)};
    // Looked for anywhere after the command and before the file name is required, so "list --help"
    // needs no database.
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        Out() << help;
        return ExitOk;
    }
    if (args.isEmpty())
        throw UsageError{QString::fromLatin1(help)};
    const QString path = args.takeFirst();

    // Handled apart from the other commands: the file must not exist yet, so there is nothing to
    // unlock or to load from it.
    if (command == QStringLiteral("new")) {
        NoMoreArguments(args);
        if (QFileInfo::exists(path))
            throw Failure{QStringLiteral("File already exists.")};
        auto file = std::make_unique<DatabaseFile>();
        QString error;
        if (!file->Open(path, true, &error))
            throw Failure{error};
        mKernel.SetStream(std::move(file));
        mKernel.Load(true);
        try {
            Save();
        } catch (const Failure&) {
            // The stream goes first, which closes the file, and then the name is removed. The path
            // was checked above to be unused, so the file removed is the one this command made.
            mKernel.TakeStream().reset();
            QFile::remove(path); // a failed "new" leaves no file behind
            throw;
        }
        return ExitOk;
    }

    // Check the arguments before the file is touched.
    QString text;
    // Holds a reference to `text`, so it wipes whatever the variable contains when Run ends, by
    // return or by exception. That is why a password asked for later is stored in `text` as well.
    WipedOnExit wiped(text); // a new password, for one
    QString category;
    // Means different things by command: the file to import or export, the task's identifier for
    // done and undone, and the file with the new password for password.
    QString secondFile;
    bool exportView = false;
    bool switchOff = false;
    bool newPasswordGiven = false;
    bool weakAllowed = false;
    std::optional<DateTime> due;
    SyncRequest syncRequest;
    if (command == QStringLiteral("find")) {
        if (args.isEmpty())
            throw UsageError{QString::fromLatin1(help)};
        // TEXT is the first argument after the file, so options have to follow it. They are left
        // in `args` and taken after the database is open.
        text = args.takeFirst();
    } else if (command == QStringLiteral("add")) {
        category = TakeOption(args, QStringLiteral("--category"));
        if (category.isEmpty())
            throw UsageError{QString::fromLatin1(help)};
        if (const QString when = TakeOption(args, QStringLiteral("--due")); !when.isEmpty()) {
            // Parsed here so that a phrase that is not understood ends the command before the
            // database is opened and any task is added.
            due = ParseDuePhrase(when, Clock::Now());
            if (!due)
                throw UsageError{
                    QStringLiteral("The due date \"%1\" is not understood.").arg(when)};
        }
        if (!args.isEmpty())
            text = args.takeFirst();
        // TEXT is a single argument, so several words need quotes in the shell; the second word
        // would be refused here.
        NoMoreArguments(args);
        // A null text means that the tasks are to come from standard input. The stream that read
        // the password buffers its input and may have taken more than the first line, so the rest
        // could not be relied on.
        if (text.isNull() && mPasswordFromStdin)
            throw UsageError{QStringLiteral("add reads its tasks from standard input: give TEXT, "
                                            "or the password another way.")};
    } else if (command == QStringLiteral("done") || command == QStringLiteral("undone") ||
               command == QStringLiteral("import-csv") || command == QStringLiteral("export-csv") ||
               command == QStringLiteral("import-taskwarrior") ||
               command == QStringLiteral("import-ics")) {
        // Exactly one argument besides the file. None or two show the help text of the command
        // with exit status 2.
        if (args.size() != 1)
            throw UsageError{QString::fromLatin1(help)};
        secondFile = args.takeFirst();
    } else if (command == QStringLiteral("export-ics")) {
        category = TakeOption(args, QStringLiteral("--category"));
        exportView = TakeFlag(args, QStringLiteral("--view"));
        // The output file must come before the view's options: from "out.ics --view --scope done"
        // the flag is taken out, "out.ics" comes off the front, and "--scope done" stays for
        // Selected. Without --view nothing may remain.
        if (args.isEmpty() || (exportView && !category.isEmpty()))
            throw UsageError{QString::fromLatin1(help)};
        secondFile = args.takeFirst();
        if (!exportView)
            NoMoreArguments(args);
    } else if (command == QStringLiteral("dump") || command == QStringLiteral("reminders")) {
        NoMoreArguments(args);
    } else if (command == QStringLiteral("sync")) {
        syncRequest = TakeSyncRequest(args);
        // The window keeps its database in step itself, and holds it.
        if (DatabaseFile::InUse(path))
            throw Failure{QStringLiteral("%1 is open in the Quillmate window, which syncs it: "
                                         "sync it there, or close it first.")
                              .arg(path)};
    } else if (command == QStringLiteral("password")) {
        const bool off = TakeFlag(args, QStringLiteral("--off"));
        // Asked by name, as with --password, so that an empty text after --set counts as given and
        // gets CheckNewPassword's message instead of a prompt.
        newPasswordGiven = args.contains(QStringLiteral("--set"));
        text = TakeOption(args, QStringLiteral("--set"));
        secondFile = TakeOption(args, QStringLiteral("--new-password-file"));
        mEncrypt = TakeFlag(args, QStringLiteral("--encrypt"));
        weakAllowed = TakeFlag(args, QStringLiteral("--weak"));
        NoMoreArguments(args);
        const bool fromFile = !secondFile.isEmpty();
        // --off stands alone, the new password comes from --set or from a file but not both, and
        // --weak has a meaning only with --encrypt. So "--off --weak" and "--set x --weak" both
        // show the help.
        if ((off && (newPasswordGiven || fromFile || mEncrypt || weakAllowed)) ||
            (newPasswordGiven && fromFile) || (weakAllowed && !mEncrypt))
            throw UsageError{QString::fromLatin1(help)};
        if (!off && !newPasswordGiven && !fromFile && mPasswordFromStdin && !isatty(STDIN_FILENO))
            throw UsageError{
                QStringLiteral("Standard input gives the current password: give the new one "
                               "with --new-password-file, or the current one another way.")};
        switchOff = off;
        if (newPasswordGiven)
            CheckNewPassword(text, mEncrypt, weakAllowed);
    }

    // The commands that open without a lock. One missing from this list is opened for writing.
    // reminders is here although it may save: it takes the lock only if a reminder was due.
    const bool reading = command == QStringLiteral("dump") || command == QStringLiteral("list") ||
                         command == QStringLiteral("count") || command == QStringLiteral("find") ||
                         command == QStringLiteral("reminders") ||
                         command == QStringLiteral("export-csv") ||
                         command == QStringLiteral("export-ics");
    Open(path, !reading);

    if (command == QStringLiteral("dump")) {
        // The dump goes straight to stdout through a QFile, past the buffer of Out(). Anything
        // already in that buffer must leave first to stay in front.
        Out().flush();
        QFile out;
        if (!out.open(stdout, QIODevice::WriteOnly) || !WriteDump(mKernel, out))
            throw Failure{
                QStringLiteral("The dump could not be written: %1").arg(out.errorString())};
    } else if (command == QStringLiteral("list")) {
        PrintTasks(Selected(args));
    } else if (command == QStringLiteral("count")) {
        Out() << Selected(args).size() << '\n';
    } else if (command == QStringLiteral("find")) {
        const int scope = ScopeOf(TakeOption(args, QStringLiteral("--scope")));
        const bool notes = TakeFlag(args, QStringLiteral("--notes"));
        NoMoreArguments(args);
        PrintTasks(TaskSearch::FindTasks(*mKernel.Tasks(), text, scope, notes));
    } else if (command == QStringLiteral("add")) {
        // Looked up before standard input is read, so a wrong category is reported without waiting
        // for the tasks.
        Category* target = FindCategory(category);
        if (text.isNull())
            text = QTextStream(stdin).readAll();
        TaskManager* tasks = mKernel.Tasks();
        // The new tasks are told apart by position: with 10 tasks before and 3 added, the loops
        // below cover the indexes 10 to 12. This holds as long as new tasks are put at the end of
        // the list.
        const int before = tasks->Count();
        tasks->AddTasksFromText(target->GetId(), text);
        if (due) {
            UpdateBatch batch(&mKernel);
            for (int i = before; i < tasks->Count(); ++i) {
                Task* task = tasks->Items(i);
                task->SetIsDueDate(true);
                task->SetDueDate(*due);
            }
        }
        Save(); // the identifiers are told once the tasks are on disk
        for (int i = before; i < tasks->Count(); ++i)
            Out() << tasks->Items(i)->GetId() << '\n';
    } else if (command == QStringLiteral("done") || command == QStringLiteral("undone")) {
        Task* task = mKernel.Tasks()->FindById(secondFile);
        if (!task)
            throw Failure{QStringLiteral("No task has the identifier %1.").arg(secondFile)};
        {
            // The batch lives in its own block, so it has ended before Save writes the database.
            UpdateBatch batch(&mKernel);
            task->SetDone(command == QStringLiteral("done"));
        }
        Save();
    } else if (command == QStringLiteral("reminders")) {
        PrintingReminders printer;
        mKernel.Tasks()->SetReminderListener(&printer);
        mKernel.Tasks()->CheckReminders();
        // The printer is a local object, so the kernel must not keep its address beyond this
        // branch.
        mKernel.Tasks()->SetReminderListener(nullptr);
        if (printer.reminded > 0)
            Save(); // the reminded tasks' alarms are used up

    } else if (command == QStringLiteral("import-csv")) {
        CSVImport import(&mKernel);
        {
            // The file's bytes are let go before the save needs its memory.
            QByteArray bytes = ReadImport(secondFile);
            QBuffer csv(&bytes);
            csv.open(QIODevice::ReadOnly);
            QString error;
            // A failed import leaves the file as it was.
            if (!import.Import(&csv, &error))
                throw Failure{
                    QStringLiteral("%1 could not be imported: %2. The database is unchanged.")
                        .arg(secondFile, error)};
        }
        // Reached only after a complete import: a failure has thrown above, before anything was
        // written to the database file.
        Save();
        if (import.Imported() + import.Updated() == 0)
            Out() << CSVImport::NothingImportedText() << '\n';
        else
            Out() << QStringLiteral("Imported %1 new and %2 updated task(s).")
                         .arg(import.Imported())
                         .arg(import.Updated())
                  << '\n';
    } else if (command == QStringLiteral("import-taskwarrior")) {
        TaskwarriorImport::Report report;
        QString error;
        // The bytes are a temporary of this condition, so they are gone before the save, as with
        // the CSV import. ReadImport's own Failure passes through with its own message.
        if (!TaskwarriorImport(mKernel).Import(ReadImport(secondFile), report, error))
            throw Failure{QStringLiteral("%1 could not be imported: %2. The database is unchanged.")
                              .arg(secondFile, error)};
        Save();
        Out() << QStringLiteral("Imported %1 task(s).").arg(report.imported) << '\n';
        for (const QString& note : report.notes)
            Out() << note << '\n';
    } else if (command == QStringLiteral("import-ics")) {
        ICalendar::Report report;
        QString error;
        if (!ICalendar::Import(mKernel, ReadImport(secondFile), report, error))
            throw Failure{QStringLiteral("%1 could not be imported: %2. The database is unchanged.")
                              .arg(secondFile, error)};
        Save();
        Out() << QStringLiteral("Imported %1 new and %2 updated task(s).")
                     .arg(report.added)
                     .arg(report.updated)
              << '\n';
        for (const QString& note : report.notes)
            Out() << note << '\n';
    } else if (command == QStringLiteral("export-ics")) {
        std::vector<const Task*> tasks;
        if (exportView) {
            // Copied one by one because a vector of Task pointers does not convert to a vector of
            // const Task pointers.
            for (const Task* task : Selected(args))
                tasks.push_back(task);
        } else if (!category.isEmpty()) {
            // An unknown category throws here, before the output file is touched.
            tasks = ICalendar::TasksIn(mKernel, FindCategory(category));
        } else {
            tasks = ICalendar::AllTasks(mKernel);
        }
        const QString failure =
            WriteFileAtomically(secondFile, ICalendar::Export(tasks, Clock::Now()));
        if (!failure.isEmpty())
            throw Failure{QStringLiteral("%1: %2").arg(secondFile, failure)};
    } else if (command == QStringLiteral("export-csv")) {
        QString failure;
        try {
            // The exporter writes into the temporary file as it goes. An ArchWriteError it throws
            // passes through WriteFileAtomically, which leaves the old file in place, and becomes
            // the reason told below.
            failure = WriteFileAtomically(
                secondFile, [this](QIODevice& csv) { CSVExport(&mKernel).Export(&csv); });
        } catch (const ArchWriteError& e) {
            failure = QString::fromStdString(e.what());
        }
        if (!failure.isEmpty())
            throw Failure{QStringLiteral("%1: %2").arg(secondFile, failure)};
    } else if (command == QStringLiteral("sync")) {
        SyncServices services;
        // The sync saves through Save, so it gets the same locking and the same Failure as the
        // other commands.
        services.save = [this] { Save(); };
        services.askPassword = [](const QString& label) {
            return AskPassword(label.toUtf8().constData());
        };
        services.databasePassword = DatabasePassword();
        // RunSync settles the exit status itself, so its result is returned instead of ExitOk: 2,
        // for one, when a list must be chosen.
        return RunSync(mKernel, path, syncRequest, services, Out());
    } else if (command == QStringLiteral("password")) {
        // The sync state follows the database's protection.
        SyncStateCarrier syncState(path, mKernel, DatabasePassword());
        if (switchOff) {
            mKernel.SwitchPasswordOff();
        } else {
            if (!newPasswordGiven)
                text = NewPassword(secondFile);
            KeepSecretsOutOfCoreDumps();
            CheckNewPassword(text, mEncrypt, weakAllowed);
            if (mEncrypt) {
                mKernel.SetEncryption(text);
            } else {
                // Lower case here matches Open, which lowers what the user types before the check:
                // a password set as "Secret1" opens with "secret1" and "SECRET1" alike. An
                // encryption password keeps its case in both places.
                QString lower = text.toLower();
                mKernel.SetNewPassword(lower);
                WipeText(lower);
            }
        }
        Save();
        const QString newPassword = switchOff ? QString() : (mEncrypt ? text : text.toLower());
        // The database is already saved with its new protection at this point, so a failure here
        // is told as a message and the command still ends with ExitOk.
        if (const QString failure = syncState.WriteAgain(mKernel, newPassword); !failure.isEmpty())
            Err() << "The sync state could not be sealed again (" << failure
                  << "); set the sync up again with --setup.\n";
    }
    return ExitOk;
}

} // namespace

} // namespace quill

using namespace quill;

int main(int argc, char* argv[])
{
    // A reader that goes away (`| head`) makes writes fail instead of
    // killing the program half-way: a writing command still saves and lets
    // go of its lock.
    std::signal(SIGPIPE, SIG_IGN);
    // Without TZ the C library looks at /etc/localtime again for every local
    // time it works out (an import of a million tasks: millions of stat
    // calls). A run is short: the zone is read once.
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillmate-cli"));
    TextFormat::SetSettings(FormatSettings::FromSystem());
    // Qt makes this list from argv, so it has to be taken before the loop below overwrites the
    // passwords there.
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    // Passwords given as arguments are taken; the process list (ps, /proc)
    // shows blanks from here on.
    for (int i = 1; i + 1 < argc; ++i) {
        // The bound of the loop makes sure that a next argument exists. For "--password abc list"
        // the three bytes of "abc" become zeros, and the argument keeps its place, so the others
        // stay where they are.
        if (std::strcmp(argv[i], "--password") == 0 || std::strcmp(argv[i], "--set") == 0) {
            KeepSecretsOutOfCoreDumps();
            explicit_bzero(argv[i + 1], std::strlen(argv[i + 1]));
        }
    }
    int code = ExitOk;
    {
        // The block ends the life of Cli, with its kernel and its password, before the output is
        // flushed and the exit status settled. The exceptions are caught inside it.
        Cli cli;
        try {
            code = cli.Run(std::move(args));
        } catch (const UsageError& e) {
            // A help text used as the message ends with a line break already; the short messages
            // do not.
            Err() << e.message << (e.message.endsWith(QLatin1Char('\n')) ? "" : "\n");
            code = ExitUsage;
        } catch (const Failure& e) {
            // An empty message means that the reason was already printed through TerminalPrompt,
            // as after a failed Load. Only the exit status is left to give.
            if (!e.message.isEmpty())
                Err() << e.message << '\n';
            code = ExitFailure;
        } catch (const ProgrammingError& e) {
            Err() << "Internal error: " << e.what() << '\n';
            code = ExitFailure;
        }
    }
    // Flushed before the status is looked at: text still in the buffer has not been written, so a
    // full disk would not show yet.
    Out().flush();
    Err().flush();
    if (Out().status() != QTextStream::Ok) {
        // A pipe whose reader has gone ends the program quietly; a file that
        // could not be written is a failure.
        struct stat info = {};
        // With "list FILE | head" the command did its work, so its own exit status is kept. With
        // output sent to a file on a full disk the status becomes 1, even if the command itself
        // succeeded.
        if (fstat(STDOUT_FILENO, &info) == 0 && S_ISFIFO(info.st_mode))
            return code;
        Err() << "The output could not be written.\n";
        Err().flush();
        return ExitFailure;
    }
    return code;
}
