#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <memory>

namespace quill {

// One running instance per installed executable. The first instance holds a
// lock named after the executable's path and listens on a local socket; a
// second start sends "activate" and ends. A crashed instance leaves a lock
// whose process is gone, which the next start takes over.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(const QString& executablePath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True for the first instance. For a second one it asks the first to come
    // forward and returns false.
    bool Claim();
    // The name of the local socket (from a hash of the executable's path).
    const QString& ServerName() const { return mName; }

Q_SIGNALS:
    void ActivateRequested();

private:
    QString mName;
    std::unique_ptr<QLockFile> mLock;
    std::unique_ptr<QLocalServer> mServer;
};

} // namespace quill
