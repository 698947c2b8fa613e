#pragma once

#include "sync/todo_resource.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUuid>
#include <array>
#include <memory>
#include <vector>

namespace quill {

namespace Encryption {
class Key;
}

// One resource of the list as last agreed with the server: where it is,
// which task it is, the server's version of it, and a hash of each of our
// fields as they were then (so that a change here shows without the
// agreed values).
struct SyncedResource
{
    QString url;
    QString uid;
    QByteArray etag;
    QUuid task;
    QByteArray agreed; // the resource's text as the server has it
    std::array<QByteArray, kSyncFieldCount> fields;
    // A hash of the task's record then: a task whose record is the same
    // needs no closer look.
    QByteArray record;
};

// What a database's sync knows between runs, in a file beside it
// (".<name>.qmdb.sync", JSON). The file follows the database's protection:
// an encrypted database's state is sealed with the database's key; a
// protected one keeps the agreed texts sealed with a key from its password,
// the rest (addresses, versions, hashes) in clear.
class SyncState
{
public:
    SyncState() = default;
    ~SyncState();
    SyncState(const SyncState&) = default;
    SyncState& operator=(const SyncState&) = default;
    SyncState(SyncState&&) = default;
    SyncState& operator=(SyncState&&) = default;

    QString server;
    QString user;
    QString list;
    QString caFile;         // authorities to trust instead of the system's
    bool allowHttp = false; // plain HTTP beyond this computer
    QUuid category;         // null: the whole database
    // A certificate no authority vouches for that the user accepted: its
    // key (ServerAccess::pinnedKey) and its fingerprint, as shown then.
    QString pinnedKey;
    QString fingerprint;
    // When the window syncs by itself: every `interval` minutes (0: not by
    // the clock), after each save, after opening.
    int interval = 0;
    bool afterSave = false;
    bool afterOpen = false;
    QString token;
    std::vector<SyncedResource> resources;

    // How the file is protected: the key of an encrypted database, or the
    // password of a protected one; neither for a database in clear.
    struct Protection
    {
        std::shared_ptr<const Encryption::Key> databaseKey;
        QString password;
    };

    static QString PathFor(const QString& database);
    static bool Exists(const QString& database);

    // False with the reason when the file is damaged or cannot be opened
    // with `protection`; the state is then empty.
    bool Read(const QString& path, const Protection& protection, QString& error);
    // Writes atomically (the folder synced after); the reason of a failure.
    QString Write(const QString& path, const Protection& protection);

    // Equal for two states that would write the same resources and token:
    // a run that leaves it as it was needs no write.
    QByteArray Digest() const;
    // The hash kept for a field's text.
    static QByteArray HashOf(const QByteArray& text);

    static constexpr qint64 kMaxFileBytes = qint64{1} << 30;

private:
    // The key that sealed the agreed texts of a protected database, kept to
    // seal them again without deriving it anew.
    std::shared_ptr<const Encryption::Key> mPasswordKey;
    QString mKeyPassword;
};

} // namespace quill
