#include "platform/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <sys/socket.h>
#include <unistd.h>

namespace quill {

namespace {

QString RuntimeFolder()
{
    // Qt checks that the folder is the user's own and private, and makes a
    // private one under the temporary folder when the variable is not set.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                 QStringLiteral("/quillmate");
    QDir().mkpath(folder);
    return folder;
}

// Only a process of the same user may talk to the instance; the folder is
// private already, this holds where it is not.
bool PeerIsThisUser(const QLocalSocket& socket)
{
    ucred peer = {};
    socklen_t size = sizeof peer;
    return ::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer,
                        &size) == 0 &&
           peer.uid == ::getuid();
}

constexpr char kActivate[] = "activate";
constexpr char kOpen[] = "open ";

} // namespace

SingleInstance::SingleInstance(const QString& programFolder, const QString& runtimeFolder,
                               QObject* parent)
    : QObject(parent)
{
    const QString folder = QFileInfo(programFolder).canonicalFilePath().isEmpty()
                               ? QDir::cleanPath(QFileInfo(programFolder).absoluteFilePath())
                               : QFileInfo(programFolder).canonicalFilePath();
    const QByteArray key = QByteArray::number(::getuid()) + ':' + folder.toUtf8();
    const QString name =
        QStringLiteral("quillmate-") +
        QString::fromLatin1(
            QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16));
    const QString dir = runtimeFolder.isEmpty() ? RuntimeFolder() : runtimeFolder;
    mLockPath = dir + QLatin1Char('/') + name + QStringLiteral(".lock");
    mServerName = dir + QLatin1Char('/') + name + QStringLiteral(".socket");
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::Claim(const QString& file)
{
    mLock = std::make_unique<QLockFile>(mLockPath);
    mLock->setStaleLockTime(0); // stale only when its process is gone
    if (!mLock->tryLock(0)) {
        const QByteArray message =
            file.isEmpty()
                ? QByteArray(kActivate) + '\n'
                : QByteArray(kOpen) + QFileInfo(file).absoluteFilePath().toUtf8().toBase64() + '\n';
        // The first instance may still be starting: its socket comes soon.
        const QDeadlineTimer deadline(5000);
        QLocalSocket socket;
        do {
            socket.connectToServer(mServerName);
            if (socket.waitForConnected(1000)) {
                socket.write(message);
                socket.waitForBytesWritten(2000);
                socket.disconnectFromServer();
                break;
            }
            QThread::msleep(100);
        } while (!deadline.hasExpired());
        return false;
    }
    // A socket left behind by a crashed instance is removed first.
    QLocalServer::removeServer(mServerName);
    mServer = std::make_unique<QLocalServer>();
    mServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(mServer.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = mServer->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            if (!PeerIsThisUser(*socket)) {
                socket->abort();
                continue;
            }
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Receive(socket); });
        }
    });
    mServer->listen(mServerName);
    return true;
}

void SingleInstance::Receive(QLocalSocket* socket)
{
    // A message is one line; a peer that sends more than a path's worth
    // without ending it is not heard further.
    const std::size_t before = mPending.size();
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine(64 * 1024).trimmed();
        if (line == kActivate) {
            // Repeated calls to come forward are one: a flood of them must
            // not keep the desktop busy.
            if (mPending.empty() || !mPending.back().isEmpty())
                mPending.emplace_back();
        } else if (line.startsWith(kOpen)) {
            const QString file = QString::fromUtf8(QByteArray::fromBase64(line.mid(5)));
            if (!file.isEmpty())
                mPending.push_back(file);
        }
    }
    if (socket->bytesAvailable() > 64 * 1024)
        socket->abort();
    if (mPending.size() > before)
        QMetaObject::invokeMethod(this, &SingleInstance::Deliver, Qt::QueuedConnection);
}

void SingleInstance::Deliver()
{
    // A request that comes while one is being handled waits for it.
    if (mDelivering)
        return;
    mDelivering = true;
    while (!mPending.empty()) {
        const QString file = std::move(mPending.front());
        mPending.pop_front();
        if (file.isEmpty())
            Q_EMIT ActivateRequested();
        else
            Q_EMIT OpenRequested(file);
    }
    mDelivering = false;
}

} // namespace quill
