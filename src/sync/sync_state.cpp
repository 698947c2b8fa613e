/*
 * Stores what a sync knows between runs as a JSON file beside the database and reads it back.
 * Write has three forms: with a database key the whole JSON is sealed, with only a password just
 * the agreed texts are, and with neither it is all in clear. Read tells the form from the file
 * itself and takes the matching key or password from `protection`. The key made from a password
 * stays in the object, so writing after a read under the same password needs no new derivation.
 */
#include "sync/sync_state.h"

#include "base/atomic_file.h"
#include "base/file_reading.h"
#include "base/secret_text.h"
#include "kernel/encryption.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace quill {

namespace {

constexpr int kFormat = 1;

// Empty hashes are left out; Read turns an absent key back into an empty hash, so nothing is lost
// on the way.
QJsonObject FieldsObject(const std::array<QByteArray, kSyncFieldCount>& fields)
{
    QJsonObject object;
    for (int i = 0; i < kSyncFieldCount; ++i)
        if (!fields[static_cast<std::size_t>(i)].isEmpty())
            object.insert(SyncFieldKey(static_cast<SyncField>(i)),
                          QString::fromLatin1(fields[static_cast<std::size_t>(i)]));
    return object;
}

} // namespace

QString SyncState::PathFor(const QString& database)
{
    // For a database named tasks.qmdb this gives .tasks.qmdb.sync in the same folder.
    const QFileInfo info(database);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".sync");
}

bool SyncState::Exists(const QString& database)
{
    return QFileInfo::exists(PathFor(database));
}

QByteArray SyncState::HashOf(const QByteArray& text)
{
    // Keeps the first 16 of the 32 bytes of SHA-256, which base64 makes into 24 ASCII characters
    // that JSON holds as they are. Hashes in existing state files are compared with fresh ones, so
    // another length or encoding would make unchanged fields look changed.
    return QCryptographicHash::hash(text, QCryptographicHash::Sha256).left(16).toBase64();
}

bool SyncState::Read(const QString& path, const Protection& protection, QString& error)
{
    *this = SyncState();
    QByteArray bytes;
    if (const QString failure = ReadRegularFile(path, kMaxFileBytes, bytes); !failure.isEmpty()) {
        error = failure;
        return false;
    }
    const auto damaged = [&error, &path](const QString& why) {
        error = QStringLiteral("The sync state %1 is damaged (%2).").arg(path, why);
        return false;
    };
    QByteArray plain;
    // The bytes decide, not `protection`: a state written before the database was encrypted still
    // reads, and the next Write with the key seals it.
    if (Encryption::IsEncrypted(bytes)) {
        if (!protection.databaseKey) {
            error = QStringLiteral("The sync state %1 is sealed, but the database is not "
                                   "encrypted.")
                        .arg(path);
            return false;
        }
        Encryption::Opener opener(bytes);
        if (opener.OpenWith(*protection.databaseKey) != Encryption::Outcome::Opened) {
            error = QStringLiteral("The sync state %1 does not open with this database's key.")
                        .arg(path);
            return false;
        }
        plain = opener.Plain();
    } else {
        plain = bytes;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(plain, &parseError);
    WipeBytes(plain);
    if (!document.isObject())
        return damaged(parseError.errorString());
    const QJsonObject root = document.object();
    // A missing or non-numeric format reads as 0 and is refused here as well.
    if (root.value(QLatin1String("format")).toInt() != kFormat)
        return damaged(QStringLiteral("a format this version does not know"));
    server = root.value(QLatin1String("server")).toString();
    user = root.value(QLatin1String("user")).toString();
    list = root.value(QLatin1String("list")).toString();
    token = root.value(QLatin1String("token")).toString();
    caFile = root.value(QLatin1String("caFile")).toString();
    allowHttp = root.value(QLatin1String("allowHttp")).toBool();
    pinnedKey = root.value(QLatin1String("pinnedKey")).toString();
    fingerprint = root.value(QLatin1String("fingerprint")).toString();
    // A missing or negative interval becomes 0, which means not by the clock: -5 gives 0.
    interval = std::max(0, root.value(QLatin1String("interval")).toInt());
    afterSave = root.value(QLatin1String("afterSave")).toBool();
    afterOpen = root.value(QLatin1String("afterOpen")).toBool();
    const QString categoryText = root.value(QLatin1String("category")).toString();
    category = categoryText.isEmpty() ? QUuid() : QUuid::fromString(categoryText);
    // An unreadable identifier parses to null, and null means the whole database. Refusing the
    // file keeps a damaged category from widening the sync to all tasks.
    if (list.isEmpty() || (!categoryText.isEmpty() && category.isNull()))
        return damaged(QStringLiteral("no list, or a category that is no identifier"));

    QHash<QString, QByteArray> sealedTexts;
    // Holds, in base64, a sealed JSON object that maps each resource's address to its agreed text.
    if (root.contains(QLatin1String("sealed"))) {
        if (protection.password.isEmpty()) {
            error = QStringLiteral("The sync state %1 keeps its texts sealed with the database's "
                                   "password.")
                        .arg(path);
            return false;
        }
        const QByteArray box =
            QByteArray::fromBase64(root.value(QLatin1String("sealed")).toString().toLatin1());
        Encryption::Opener opener(box);
        if (opener.OpenWith(protection.password) != Encryption::Outcome::Opened) {
            error = QStringLiteral("The sync state %1 does not open with the database's password.")
                        .arg(path);
            return false;
        }
        // Kept together with its password, so that Write can tell whether the key still fits the
        // password it is given.
        mPasswordKey = opener.TakeKey();
        mKeyPassword = protection.password;
        const QJsonDocument texts = QJsonDocument::fromJson(opener.Plain());
        if (!texts.isObject())
            return damaged(QStringLiteral("its sealed part"));
        const QJsonObject object = texts.object();
        for (auto it = object.begin(); it != object.end(); ++it)
            sealedTexts.insert(it.key(), it.value().toString().toUtf8());
    }

    const QJsonArray items = root.value(QLatin1String("resources")).toArray();
    resources.reserve(static_cast<std::size_t>(items.size()));
    for (const QJsonValue& item : items) {
        const QJsonObject object = item.toObject();
        SyncedResource resource;
        resource.url = object.value(QLatin1String("url")).toString();
        resource.uid = object.value(QLatin1String("uid")).toString();
        resource.etag = object.value(QLatin1String("etag")).toString().toUtf8();
        resource.task = QUuid::fromString(object.value(QLatin1String("task")).toString());
        // fromString gives null for a text that is no identifier, so one unreadable task refuses
        // the whole file instead of dropping the entry.
        if (resource.url.isEmpty() || resource.task.isNull())
            return damaged(QStringLiteral("a resource without address or task"));
        // A text in the entry itself comes first; otherwise it is looked up by address among the
        // sealed ones, and is empty when neither has it.
        resource.agreed = object.contains(QLatin1String("agreed"))
                              ? object.value(QLatin1String("agreed")).toString().toUtf8()
                              : sealedTexts.value(resource.url);
        resource.record = object.value(QLatin1String("record")).toString().toLatin1();
        const QJsonObject fields = object.value(QLatin1String("fields")).toObject();
        for (int i = 0; i < kSyncFieldCount; ++i)
            resource.fields[static_cast<std::size_t>(i)] =
                fields.value(SyncFieldKey(static_cast<SyncField>(i))).toString().toLatin1();
        resources.push_back(std::move(resource));
    }
    return true;
}

// Covers the token and, in list order, the address, etag, record hash and task of each resource.
// Settings such as `interval` or `category` do not show in it, so a change to them has to be
// written whatever the digest says.
QByteArray SyncState::Digest() const
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(token.toUtf8());
    for (const SyncedResource& resource : resources) {
        hash.addData(resource.url.toUtf8());
        hash.addData(resource.etag);
        hash.addData(resource.record);
        hash.addData(resource.task.toRfc4122());
    }
    return hash.result();
}

QString SyncState::Write(const QString& path, const Protection& protection)
{
    // With a database key the whole file is sealed at the end, so the texts need no box of their
    // own.
    const bool sealTexts = !protection.databaseKey && !protection.password.isEmpty();
    QJsonObject root;
    root.insert(QLatin1String("format"), kFormat);
    root.insert(QLatin1String("server"), server);
    root.insert(QLatin1String("user"), user);
    root.insert(QLatin1String("list"), list);
    root.insert(QLatin1String("token"), token);
    // From here on, settings at their default are left out, since Read gives a missing key that
    // same default.
    if (!caFile.isEmpty())
        root.insert(QLatin1String("caFile"), caFile);
    if (allowHttp)
        root.insert(QLatin1String("allowHttp"), true);
    if (!pinnedKey.isEmpty()) {
        root.insert(QLatin1String("pinnedKey"), pinnedKey);
        root.insert(QLatin1String("fingerprint"), fingerprint);
    }
    if (interval > 0)
        root.insert(QLatin1String("interval"), interval);
    if (afterSave)
        root.insert(QLatin1String("afterSave"), true);
    if (afterOpen)
        root.insert(QLatin1String("afterOpen"), true);
    // A null category is written as empty text, not as the zeros toString would give: Read refuses
    // a text that is not empty but parses to null.
    root.insert(QLatin1String("category"),
                category.isNull() ? QString() : category.toString(QUuid::WithBraces));
    QJsonArray items;
    QJsonObject texts;
    for (const SyncedResource& resource : resources) {
        QJsonObject object;
        object.insert(QLatin1String("url"), resource.url);
        object.insert(QLatin1String("uid"), resource.uid);
        object.insert(QLatin1String("etag"), QString::fromUtf8(resource.etag));
        object.insert(QLatin1String("task"), resource.task.toString(QUuid::WithBraces));
        object.insert(QLatin1String("fields"), FieldsObject(resource.fields));
        if (!resource.record.isEmpty())
            object.insert(QLatin1String("record"), QString::fromLatin1(resource.record));
        // Sealed texts are filed by address, the only link back to their resource, so addresses
        // must be unique within the list.
        if (sealTexts)
            texts.insert(resource.url, QString::fromUtf8(resource.agreed));
        else
            object.insert(QLatin1String("agreed"), QString::fromUtf8(resource.agreed));
        items.append(object);
    }
    root.insert(QLatin1String("resources"), items);
    if (sealTexts) {
        // Derives a key only when there is none yet or the password has changed since. This cache
        // is why Write is not const.
        if (!mPasswordKey || mKeyPassword != protection.password) {
            mPasswordKey = Encryption::Key::Derive(protection.password);
            mKeyPassword = protection.password;
        }
        QByteArray plain = QJsonDocument(texts).toJson(QJsonDocument::Compact);
        root.insert(QLatin1String("sealed"),
                    QString::fromLatin1(mPasswordKey->Seal(plain).toBase64()));
        WipeBytes(plain);
    }
    QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Compact);
    // Seals the finished JSON as a whole, addresses and hashes included; Read recognises the
    // result by IsEncrypted before it parses anything.
    if (protection.databaseKey) {
        QByteArray sealed = protection.databaseKey->Seal(bytes);
        WipeBytes(bytes);
        bytes = std::move(sealed);
    }
    return WritePrivateFileAtomically(path, bytes);
}

SyncState::~SyncState()
{
    WipeText(mKeyPassword);
}

} // namespace quill
