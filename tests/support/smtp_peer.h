/*
 * Runs helper scripts for mail tests: a Python SMTP server as a child process, and a shell script
 * that makes certificates. The server reports its port on standard output and writes the mail it
 * receives to a log in a temporary folder, which is how the test gets both back. A test calls
 * Available first, then starts the peer and connects to its port.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVector>

namespace quill {

// The loopback SMTP server of tests/support/smtp_server.py, for one test.
class SmtpPeer
{
public:
    // False (with `why`) where python3-aiosmtpd is missing.
    static bool Available(QString* why)
    {
        // Importing the module in a real interpreter tests the same python3 that later runs the
        // server. The reason is written only on failure, and its pointer must not be null.
        if (QProcess::execute(QStringLiteral("/usr/bin/python3"),
                              {QStringLiteral("-c"), QStringLiteral("import aiosmtpd")}) == 0)
            return true;
        *why = QStringLiteral("python3-aiosmtpd is not installed");
        return false;
    }

    explicit SmtpPeer(const QStringList& options = {})
    {
        mLog = mDir.filePath(QStringLiteral("mail.jsonl"));
        // Standard error goes straight to the test's own output, which leaves standard output for
        // the READY line alone.
        mProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mProcess.start(QStringLiteral("/usr/bin/python3"),
                       QStringList{QStringLiteral(QUILL_TEST_SUPPORT_DIR "/smtp_server.py"),
                                   QStringLiteral("--log"), mLog} +
                           options);
        // Lines before the READY line are skipped; "READY 2525" gives port 2525. When the server
        // exits or stays silent for 15 seconds the loop ends and the port remains 0.
        while (mProcess.waitForReadyRead(15000)) {
            const QByteArray line = mProcess.readLine().trimmed();
            if (line.startsWith("READY ")) {
                mPort = line.mid(6).toInt();
                break;
            }
        }
    }
    ~SmtpPeer()
    {
        mProcess.terminate();
        if (!mProcess.waitForFinished(5000))
            mProcess.kill();
    }

    int Port() const { return mPort; }
    // Every message received so far, in order.
    QVector<QJsonObject> Messages() const
    {
        // The log is read afresh on each call, one JSON object per line, so a later call also sees
        // mail that came in meanwhile. No log file yet means no messages.
        QVector<QJsonObject> messages;
        QFile file(mLog);
        if (!file.open(QIODevice::ReadOnly))
            return messages;
        while (!file.atEnd())
            messages.append(QJsonDocument::fromJson(file.readLine()).object());
        return messages;
    }

private:
    QTemporaryDir mDir;
    QString mLog;
    QProcess mProcess;
    int mPort = 0;
};

// A throw-away CA and a server certificate for 127.0.0.1 (see make_test_ca.sh).
struct TestCa
{
    TestCa()
    {
        // The script writes into the temporary folder, which is removed with this object, so paths
        // from Path are valid only while it lives.
        ok = QProcess::execute(
                 QStringLiteral("bash"),
                 {QStringLiteral(QUILL_TEST_SUPPORT_DIR "/make_test_ca.sh"), dir.path()}) == 0;
    }
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
    bool ok = false;
};

} // namespace quill
