/*
 * Keeps sync passwords in one JSON object, whose keys name a server and user and whose values are
 * texts protected by the secret store. Finding and keeping both read the file afresh, so no
 * entries are cached in the object. Keeping a password replaces the entry under the same key and
 * rewrites the whole file.
 */
#include "sync/sync_passwords.h"

#include "base/atomic_file.h"
#include "base/file_reading.h"
#include "base/secret_text.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QUrl>
#include <stdexcept>

namespace quill {

namespace {

constexpr qint64 kMaxFileBytes = 1 << 20;

// One key per server (scheme, host and port) and user.
QString KeyOf(const QString& server, const QString& user)
{
    // Path, query, fragment and user info are dropped, so two lists on one server share a password
    // while another port has its own. A fully encoded address holds no space, so the first space
    // ends the server part.
    const QUrl url(server);
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                        QUrl::RemoveUserInfo)
               .toString(QUrl::FullyEncoded) +
           QLatin1Char(' ') + user;
}

QJsonObject ReadAll(const QString& file)
{
    QByteArray bytes;
    if (!ReadRegularFile(file, kMaxFileBytes, bytes).isEmpty())
        return {};
    return QJsonDocument::fromJson(bytes).object();
}

} // namespace

SyncPasswords::SyncPasswords(QString file, QString keyFile)
    : mFile(std::move(file)), mStore(keyFile)
{
}

QString SyncPasswords::DefaultFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/quillmate/sync-passwords");
}

QString SyncPasswords::Find(const QString& server, const QString& user) const
{
    const QString stored = ReadAll(mFile).value(KeyOf(server, user)).toString();
    // Only what the store protected is taken: a text in clear was not put
    // there by this program.
    if (!SecretStore::LooksProtected(stored))
        return {};
    QString plain = mStore.Unprotect(stored);
    // A result that still looks protected counts as not opened; handed on, the caller would take
    // the sealed text for the password.
    if (SecretStore::LooksProtected(plain)) {
        WipeText(plain);
        return {};
    }
    return plain;
}

QString SyncPasswords::Keep(const QString& server, const QString& user, const QString& password)
{
    QJsonObject all = ReadAll(mFile);
    try {
        all.insert(KeyOf(server, user), mStore.Protect(password));
    } catch (const std::runtime_error& e) {
        // Leaves before the file is touched, so what was kept under this key stays.
        return QString::fromStdString(e.what());
    }
    QDir().mkpath(QFileInfo(mFile).absolutePath());
    return WritePrivateFileAtomically(mFile, QJsonDocument(all).toJson());
}

} // namespace quill
