#pragma once

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace quill {

// tests/support/fault_proxy.py in front of a real server: it passes every
// request on until SetFault names a fault, and again after Clear.
class FaultProxy
{
public:
    explicit FaultProxy(const QString& upstream)
    {
        mControl = mDir.filePath(QStringLiteral("control.json"));
        mProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mProcess.start(
            QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(QUILL_TEST_SUPPORT_DIR "/fault_proxy.py"), upstream, mControl});
        // A loaded machine can take a while to start Python; wait for whole
        // lines only, and say why when it never gets ready.
        QDeadlineTimer deadline(60000);
        while (mPort == 0 && !deadline.hasExpired()) {
            while (mProcess.canReadLine()) {
                const QByteArray line = mProcess.readLine().trimmed();
                if (line.startsWith("READY "))
                    mPort = line.mid(6).toInt();
            }
            if (mPort == 0 && !mProcess.waitForReadyRead(1000) &&
                mProcess.state() == QProcess::NotRunning) {
                mWhy = QStringLiteral("the proxy ended (%1, exit code %2)")
                           .arg(mProcess.errorString())
                           .arg(mProcess.exitCode());
                return;
            }
        }
        if (mPort == 0)
            mWhy = QStringLiteral("the proxy did not get ready in a minute");
    }
    ~FaultProxy()
    {
        mProcess.terminate();
        if (!mProcess.waitForFinished(5000))
            mProcess.kill();
    }
    FaultProxy(const FaultProxy&) = delete;
    FaultProxy& operator=(const FaultProxy&) = delete;

    bool Started() const { return mPort > 0; }
    QString Why() const { return mWhy; }
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(mPort); }
    void SetFault(const QJsonObject& fault)
    {
        QFile file(mControl);
        if (file.open(QIODevice::WriteOnly))
            file.write(QJsonDocument(fault).toJson());
    }
    void Clear() { QFile::remove(mControl); }

private:
    QTemporaryDir mDir;
    QString mControl;
    QProcess mProcess;
    int mPort = 0;
    QString mWhy;
};

} // namespace quill
