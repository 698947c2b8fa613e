#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <deque>
#include <memory>

namespace quill {

// One running instance per user and program folder. The first instance holds
// a lock and listens on a local socket, both in the user's runtime folder; a
// second start hands over its database file (or only asks the first to come
// forward) and ends. A crashed instance leaves a lock whose process is gone,
// which the next start takes over.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // programFolder: the folder that holds the program's data and settings.
    // runtimeFolder: where the lock and the socket live; empty for the
    // user's runtime folder ($XDG_RUNTIME_DIR, else a private folder of the
    // user's own).
    explicit SingleInstance(const QString& programFolder, const QString& runtimeFolder = {},
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // True for the first instance. A second one asks the first to open
    // `file` (when not empty) or to come forward, and returns false.
    bool Claim(const QString& file = {});
    // The full path of the local socket.
    const QString& ServerName() const { return mServerName; }

Q_SIGNALS:
    void ActivateRequested();
    void OpenRequested(const QString& file);

private:
    void Receive(QLocalSocket* socket);
    void Deliver();

    // A request as received: a file to open, or none to come forward. It
    // is handed on once its socket is done with, one at a time: an open
    // that shows a message box runs an event loop of its own, in which the
    // socket may go and the next request may come.
    std::deque<QString> mPending;
    bool mDelivering = false;

    QString mLockPath;
    QString mServerName;
    std::unique_ptr<QLockFile> mLock;
    std::unique_ptr<QLocalServer> mServer;
};

} // namespace quill
