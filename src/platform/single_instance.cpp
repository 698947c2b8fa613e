#include "platform/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>

namespace quill {

SingleInstance::SingleInstance(const QString& executablePath, QObject* parent) : QObject(parent)
{
    const QByteArray hash =
        QCryptographicHash::hash(QDir::cleanPath(executablePath).toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(16);
    mName = QStringLiteral("quillmate-") + QString::fromLatin1(hash);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::Claim()
{
    mLock = std::make_unique<QLockFile>(QDir::tempPath() + QLatin1Char('/') + mName +
                                        QStringLiteral(".lock"));
    mLock->setStaleLockTime(0); // stale only when its process is gone
    if (!mLock->tryLock(0)) {
        QLocalSocket socket;
        socket.connectToServer(mName);
        if (socket.waitForConnected(2000)) {
            socket.write("activate\n");
            socket.waitForBytesWritten(2000);
            socket.disconnectFromServer();
        }
        return false;
    }
    // A server left behind by a crashed instance is removed first.
    QLocalServer::removeServer(mName);
    mServer = std::make_unique<QLocalServer>();
    mServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(mServer.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = mServer->nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->readAll().startsWith("activate"))
                    Q_EMIT ActivateRequested();
            });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    mServer->listen(mName);
    return true;
}

} // namespace quill
