#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QTextStream;

namespace quill {

class Kernel;

// What `quillmate-cli sync` was asked for.
struct SyncRequest
{
    // Set up (or set up again) the account: the server's address and user.
    QString setupUrl;
    QString user;
    QString list;       // a task list's name or address
    QString createList; // the name of a new task list
    QString category;   // the category to sync, with its sub-categories
    QString caFile;
    QString serverPasswordFile;
    bool allowHttp = false;
    bool storePassword = true;
    bool yes = false; // deletions beyond the usual allowed
};

// Takes the sync options out of `args`; throws UsageError.
SyncRequest TakeSyncRequest(QStringList& args);

struct SyncServices
{
    // Saves the database (throws Failure).
    std::function<void()> save;
    // Asks on the terminal without echo; none when there is no terminal.
    std::function<std::optional<QString>(const QString& label)> askPassword;
    // The password that opened a protected database (empty otherwise).
    QString databasePassword;
};

// Syncs the open database at `path` and prints the report. Returns the
// exit status; throws Failure with the reason.
int RunSync(Kernel& kernel, const QString& path, const SyncRequest& request,
            const SyncServices& services, QTextStream& out);

// Seals the sync state of `path` again after the database's protection
// changed: `read` opens it as it was, the kernel's protection now writes it.
// The reason when it could not be done (the state is then left as it was).
class SyncStateCarrier
{
public:
    SyncStateCarrier(const QString& path, Kernel& kernel, const QString& databasePassword);
    ~SyncStateCarrier();
    QString WriteAgain(Kernel& kernel, const QString& databasePassword);

private:
    struct Held;
    QString mPath;
    std::unique_ptr<Held> mHeld;
    QString mProblem;
};

} // namespace quill
