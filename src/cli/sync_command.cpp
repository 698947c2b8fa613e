/*
 * Links a local task database to one task list on a CalDAV server and syncs the two on request.
 * TakeSyncRequest turns the arguments into a request, and RunSync reads the stored sync state,
 * finds a password, opens the connection and hands the work to SyncEngine. Setting up also picks
 * the remote list and writes the account into the state, where a later plain sync finds its
 * server, user and list. The database is saved before the state that describes it.
 * SyncStateCarrier stands apart from a run: it is built before the database's protection changes,
 * and its WriteAgain is called afterwards.
 */
#include "cli/sync_command.h"

#include "base/file_reading.h"
#include "base/process_privacy.h"
#include "base/secret_text.h"
#include "cli/cli_errors.h"
#include "kernel/kernel.h"
#include "model/category.h"
#include "model/category_manager.h"
#include "sync/caldav_client.h"
#include "sync/sync_engine.h"
#include "sync/sync_passwords.h"
#include "sync/sync_state.h"

#include <QFileInfo>
#include <QTextStream>
#include <QUrl>

namespace quill {

namespace {

// Removes the option and the argument after it, whatever that looks like: from "--user ann --yes"
// it returns "ann" and leaves "--yes", but from "--user --yes" it returns "--yes". An absent
// option gives an empty string, just as an option with an empty value does. Only the first
// occurrence is taken.
QString TakeValue(QStringList& args, const QString& name)
{
    const int at = args.indexOf(name);
    if (at < 0)
        return {};
    if (at + 1 >= args.size())
        throw UsageError{QStringLiteral("%1 needs a value.").arg(name)};
    QString value = args.at(at + 1);
    args.remove(at, 2);
    return value;
}

// Takes out every occurrence, so a repeated switch is no error.
bool TakeSwitch(QStringList& args, const QString& name)
{
    return args.removeAll(name) > 0;
}

// The encryption key goes first; the password is filled in only when there is no key and the
// kernel's password flag is on. With neither, both members stay unset. The result reflects the
// kernel at the moment of the call.
SyncState::Protection ProtectionOf(const Kernel& kernel, const QString& databasePassword)
{
    SyncState::Protection protection;
    protection.databaseKey = kernel.EncryptionKey();
    if (!protection.databaseKey && kernel.PasswordFlag())
        protection.password = databasePassword;
    return protection;
}

// The first line of a file given for a password.
QString PasswordFromFile(const QString& path)
{
    QByteArray bytes;
    if (const QString failure = ReadRegularFile(path, 64 * 1024, bytes); !failure.isEmpty())
        throw Failure{QStringLiteral("%1: %2").arg(path, failure)};
    KeepSecretsOutOfCoreDumps();
    // A file without a line break is used whole: indexOf then gives -1, which must not reach
    // left() as a length.
    QString text =
        QString::fromUtf8(bytes.left(bytes.indexOf('\n') < 0 ? bytes.size() : bytes.indexOf('\n')));
    // The text is a separate, decoded string by now, so the raw bytes can go.
    WipeBytes(bytes);
    // A file with Windows line ends leaves a carriage return: "abc\r\n" must give "abc". Spaces
    // are kept as part of the password.
    if (text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text;
}

// Never an argument: other users see those in the process list.
QString ServerPassword(const SyncRequest& request, const QString& server, const QString& user,
                       const SyncServices& services)
{
    // The sources are tried in a fixed order: file, environment, kept password, terminal. A file
    // that was named settles it, even when its first line is empty.
    if (!request.serverPasswordFile.isEmpty())
        return PasswordFromFile(request.serverPasswordFile);
    // Being set is what counts here: an empty variable also ends the search, while an empty kept
    // password below does not.
    if (qEnvironmentVariableIsSet("QUILLMATE_SYNC_PASSWORD")) {
        KeepSecretsOutOfCoreDumps();
        return qEnvironmentVariable("QUILLMATE_SYNC_PASSWORD");
    }
    if (QString kept = SyncPasswords().Find(server, user); !kept.isEmpty())
        return kept;
    // No answer from the terminal falls through to the failure, but an empty answer is returned as
    // the password.
    if (services.askPassword)
        if (std::optional<QString> typed = services.askPassword(
                QStringLiteral("Password for %1 at %2: ").arg(user, QUrl(server).host())))
            return *typed;
    throw Failure{QStringLiteral("The password for %1 at %2 is needed: give it with "
                                 "--server-password-file, in QUILLMATE_SYNC_PASSWORD, or on a "
                                 "terminal.")
                      .arg(user, QUrl(server).host())};
}

// Tries the text as an identifier, then as a path, then as a plain name, and the first hit wins.
// Never returns null, which RunSync relies on when it asks the result for its identifier.
Category* FindCategory(Kernel& kernel, const QString& text)
{
    CategoryManager& categories = *kernel.Categories();
    if (Category* byId = categories.FindById(text))
        return byId;
    // "Work/Home" is looked up as the two steps "Work" and "Home"; text without a slash is a path
    // of one step.
    CategoryFinder finder(categories);
    if (Category* byPath = finder.FindPath(text.split(QLatin1Char('/'))))
        return byPath;
    if (Category* byName = categories.FindByName(text))
        return byName;
    throw Failure{QStringLiteral("No category is named \"%1\".").arg(text)};
}

// The list the setup names, or the only one there is. Returns false after
// printing the choice when there are several.
bool ChooseList(CalDavClient& client, const SyncRequest& request, QString& chosen, QTextStream& out)
{
    // A list to be created is made at once, without looking at the lists already there.
    if (!request.createList.isEmpty()) {
        chosen = client.MakeTaskList(client.CalendarHome(request.setupUrl), request.createList);
        return true;
    }
    const std::vector<RemoteList> lists = client.FindTaskLists(request.setupUrl);
    if (!request.list.isEmpty()) {
        // The text may be a name or an address, so it is also resolved against the setup address
        // and compared by resource key. If two lists share the name, the first one found is taken.
        const QString asUrl = ResolvedUrl(request.setupUrl, request.list);
        for (const RemoteList& list : lists)
            if (list.name == request.list || ResourceKey(list.url) == ResourceKey(asUrl)) {
                chosen = list.url;
                return true;
            }
        // An address may point to a list that the search did not return, so it is checked
        // directly. Text without a slash can only have been a name, and fails.
        if (request.list.contains(QLatin1Char('/'))) {
            client.CheckTaskList(asUrl);
            chosen = asUrl;
            return true;
        }
        throw Failure{QStringLiteral("No task list named \"%1\" was found at %2.")
                          .arg(request.list, request.setupUrl)};
    }
    if (lists.empty())
        throw Failure{QStringLiteral("No task list was found at %1; make one with --create-list "
                                     "NAME.")
                          .arg(request.setupUrl)};
    if (lists.size() > 1) {
        out << "Several task lists were found; choose one with --list NAME_OR_URL:\n";
        for (const RemoteList& list : lists)
            out << "  " << (list.name.isEmpty() ? QStringLiteral("(no name)") : list.name) << '\t'
                << list.url << '\n';
        // RunSync then ends with status 2, before the state or the database is touched.
        return false;
    }
    chosen = lists.front().url;
    return true;
}

} // namespace

SyncRequest TakeSyncRequest(QStringList& args)
{
    SyncRequest request;
    request.setupUrl = TakeValue(args, QStringLiteral("--setup"));
    request.user = TakeValue(args, QStringLiteral("--user"));
    request.list = TakeValue(args, QStringLiteral("--list"));
    request.createList = TakeValue(args, QStringLiteral("--create-list"));
    request.category = TakeValue(args, QStringLiteral("--category"));
    request.caFile = TakeValue(args, QStringLiteral("--ca-file"));
    request.serverPasswordFile = TakeValue(args, QStringLiteral("--server-password-file"));
    request.allowHttp = TakeSwitch(args, QStringLiteral("--allow-http"));
    // Stored inverted: the password is kept unless the switch is given.
    request.storePassword = !TakeSwitch(args, QStringLiteral("--no-store-password"));
    request.yes = TakeSwitch(args, QStringLiteral("--yes"));
    // Must come after all the options are taken out. It also catches the second copy of an option
    // with a value, which TakeValue leaves behind.
    if (!args.isEmpty())
        throw UsageError{QStringLiteral("Unexpected argument: %1").arg(args.first())};
    const bool setup = !request.setupUrl.isEmpty();
    if (setup && request.user.isEmpty())
        throw UsageError{QStringLiteral("--setup needs --user NAME.")};
    // Without --setup these values come from the stored state, so giving them would have no
    // effect. --yes and --server-password-file are missing here because they serve a plain sync
    // too.
    if (!setup && (!request.user.isEmpty() || !request.list.isEmpty() ||
                   !request.createList.isEmpty() || !request.category.isEmpty() ||
                   !request.caFile.isEmpty() || request.allowHttp || !request.storePassword))
        throw UsageError{QStringLiteral("--user, --list, --create-list, --category, --ca-file, "
                                        "--allow-http and --no-store-password go with --setup.")};
    if (!request.list.isEmpty() && !request.createList.isEmpty())
        throw UsageError{QStringLiteral("--list and --create-list exclude each other.")};
    if (!QUrl(request.setupUrl).userInfo().isEmpty())
        throw UsageError{QStringLiteral("Give the user name with --user, never in the address.")};
    return request;
}

// Returns 0 after a finished sync and 2 when the user still has to choose a list.
int RunSync(Kernel& kernel, const QString& path, const SyncRequest& request,
            const SyncServices& services, QTextStream& out)
{
    const QString statePath = SyncState::PathFor(path);
    const SyncState::Protection protection = ProtectionOf(kernel, services.databasePassword);
    SyncState state;
    const bool setup = !request.setupUrl.isEmpty();
    if (SyncState::Exists(path)) {
        QString error;
        // An unreadable state stops a plain sync only; setting up supplies the account afresh.
        if (!state.Read(statePath, protection, error) && !setup)
            throw Failure{error + QStringLiteral(" Set the sync up again with --setup.")};
    } else if (!setup) {
        throw Failure{QStringLiteral("%1 is not set up to sync: run quillmate-cli sync %1 --setup "
                                     "URL --user NAME first.")
                          .arg(path)};
    }

    const QString server = setup ? request.setupUrl : state.server;
    const QString user = setup ? request.user : state.user;
    QString password = ServerPassword(request, server, user, services);
    // Covers every way out of the function, exceptions included. The password has to last until
    // Keep below.
    WipedOnExit wiped(password);
    ServerAccess access;
    access.user = user;
    access.password = password;
    // Made absolute because the path is stored in the state, and a later sync may start from
    // another directory.
    access.caFile =
        setup
            ? (request.caFile.isEmpty() ? QString() : QFileInfo(request.caFile).absoluteFilePath())
            : state.caFile;
    access.allowHttp = setup ? request.allowHttp : state.allowHttp;
    // The pinned key belongs to one server: setting up again at the same address keeps it, another
    // address starts without one.
    if (!setup || ResourceKey(server) == ResourceKey(state.server))
        access.pinnedKey = state.pinnedKey;
    // How long a server that stops answering is waited for.
    if (const int seconds = qEnvironmentVariableIntValue("QUILLMATE_SYNC_TIMEOUT"); seconds > 0)
        access.stallSeconds = seconds;
    CurlHttpTransport transport(access);
    // Only after the transport has been built from it.
    WipeText(access.password);
    CalDavClient client(transport);

    try {
        if (setup) {
            QString list;
            if (!ChooseList(client, request, list, out))
                return 2;
            // Stays null when no category was asked for, and is compared and stored as such.
            QUuid category;
            if (!request.category.isEmpty())
                category = FindCategory(kernel, request.category)->GetUuid();
            // Another list, or another part of the database: nothing agreed
            // before holds for it.
            if (ResourceKey(list) != ResourceKey(state.list) || category != state.category)
                state = SyncState();
            state.server = request.setupUrl;
            state.user = request.user;
            state.list = list;
            state.category = category;
            state.caFile = access.caFile;
            state.allowHttp = access.allowHttp;
            // The account is kept before the first sync: one cut off then
            // is finished by the next plain 'sync'.
            if (const QString failure = state.Write(statePath, protection); !failure.isEmpty())
                throw Failure{QStringLiteral("The sync state %1 could not be written: %2")
                                  .arg(statePath, failure)};
            // The server took it: the password is right.
            if (request.storePassword)
                if (const QString failure = SyncPasswords().Keep(server, user, password);
                    !failure.isEmpty())
                    out << "The password could not be kept: " << failure << '\n';
        }
        // A list gone since the last sync shows in the first answer: no
        // request of its own for it.

        SyncOptions options;
        // The details of the deletions are ignored; --yes alone decides.
        options.allowDeletions = [&request](int, bool) { return request.yes; };
        // Taken before the run, so that comparing afterwards shows whether the state needs
        // writing.
        const QByteArray before = setup ? QByteArray() : state.Digest();
        SyncEngine engine(kernel, client, state);
        SyncReport report;
        try {
            report = engine.Run(options);
        } catch (const SyncError& e) {
            // Caught inside the outer handler to add the hint about --yes; other sync errors pass
            // on to it unchanged.
            if (e.GetKind() == SyncError::Kind::NotAllowed && !request.yes)
                throw Failure{e.Message() +
                              QStringLiteral(" Run it again with --yes to allow it.")};
            throw;
        }
        // The database goes first: if saving throws, the state on disk does not yet claim an
        // agreement about tasks that were never stored.
        if (report.received > 0 || report.conflicts > 0)
            services.save();
        if (state.Digest() != before)
            if (const QString failure = state.Write(statePath, protection); !failure.isEmpty())
                throw Failure{QStringLiteral("The sync state %1 could not be written: %2. The "
                                             "next sync matches the tasks again.")
                                  .arg(statePath, failure)};
        out << report.Summary() << '\n';
        for (const QString& note : report.notes)
            out << note << '\n';
    } catch (const SyncError& e) {
        throw Failure{e.Message()};
    }
    return 0;
}

struct SyncStateCarrier::Held
{
    SyncState state;
};

// Reads the state with the protection the kernel has now, so it must run before that changes. A
// missing state is no problem, while a failed read leaves its reason in mProblem.
SyncStateCarrier::SyncStateCarrier(const QString& path, Kernel& kernel,
                                   const QString& databasePassword)
    : mPath(SyncState::PathFor(path))
{
    if (!SyncState::Exists(path))
        return;
    mHeld = std::make_unique<Held>();
    if (!mHeld->state.Read(mPath, ProtectionOf(kernel, databasePassword), mProblem))
        mHeld.reset();
}

// Defined here because the unique_ptr needs the complete Held, which the header only declares.
SyncStateCarrier::~SyncStateCarrier() = default;

QString SyncStateCarrier::WriteAgain(Kernel& kernel, const QString& databasePassword)
{
    // Checked before mHeld, which is null in both cases: otherwise a failed read would pass for
    // having no state, and so for success.
    if (!mProblem.isEmpty())
        return mProblem;
    if (!mHeld)
        return {};
    // The protection is worked out again, so the write uses the kernel's new one.
    return mHeld->state.Write(mPath, ProtectionOf(kernel, databasePassword));
}

} // namespace quill
