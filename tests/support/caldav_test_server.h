/*
 * Launches an installed CalDAV server as a child process and holds the test until its port accepts
 * connections. The base class picks the port while its members are initialised; a derived
 * constructor then builds the command line from that port and the temporary folder and passes it
 * to Start. A failed launch does not throw, so a test asks Missing() before constructing and
 * Started() afterwards. Destruction ends the process first and removes the folder after it.
 */
#pragma once

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quill {

// A real CalDAV server for one test, on a free port of 127.0.0.1 with a
// storage folder of its own.
class CalDavTestServer
{
public:
    virtual ~CalDavTestServer()
    {
        // Asks politely first and kills only after 5 seconds without an exit. This runs before the
        // members are destroyed, so the server is stopped before mDir deletes the storage it
        // writes to.
        mProcess.terminate();
        if (!mProcess.waitForFinished(5000))
            mProcess.kill();
        // Collects the process after a kill; when it has already ended, this returns at once.
        mProcess.waitForFinished(2000);
    }

    bool Started() const { return mStarted; }
    int Port() const { return mPort; }
    // 0 while no process is running.
    qint64 Pid() const { return mProcess.processId(); }
    virtual QString Url() const = 0;

    // Starts `program` with `args` and waits for its port to open.
    void Start(const QString& program, const QStringList& args)
    {
        // The server's output goes straight to the test's own output, so its messages appear in
        // the test log and no pipe has to be drained.
        mProcess.setProcessChannelMode(QProcess::ForwardedChannels);
        mProcess.start(program, args);
        // The port is probed only if the program could be launched at all. Both waits block, for
        // up to 10 and then 20 seconds.
        mStarted = mProcess.waitForStarted(10000) && WaitForPort();
    }

    static int FreePort()
    {
        // Binds a throwaway socket to learn a port number, then closes it so that the server can
        // bind the same port.
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system choose; getsockname then tells which port it chose.
        address.sin_port = 0;
        socklen_t size = sizeof address;
        // Stays 0 if bind or getsockname fails.
        int port = 0;
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port = ntohs(address.sin_port);
        close(fd);
        return port;
    }

protected:
    bool WaitForPort() const
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 20000 && mProcess.state() == QProcess::Running) {
            // Each attempt gets a new socket, because one whose connect has failed cannot be
            // relied on for another try.
            const int fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<std::uint16_t>(mPort));
            // A plain TCP connect is enough of a test: nothing is sent, so it works the same for
            // HTTP and HTTPS.
            const bool open =
                ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            close(fd);
            if (open)
                return true;
            // A refused connection on loopback returns immediately, so the pause keeps the loop
            // from spinning.
            QThread::msleep(50);
        }
        return false;
    }

    QTemporaryDir mDir;
    QProcess mProcess;
    // Set before any derived constructor body runs, which is why those can put mPort into their
    // arguments.
    int mPort = FreePort();
    bool mStarted = false;
};

// Debian's Xandikos: another server's habits (it keeps each list in git and
// asks for no login).
class XandikosServer final : public CalDavTestServer
{
public:
    // Empty when the program is found on the PATH, otherwise the reason to give for skipping.
    static QString Missing()
    {
        return QStandardPaths::findExecutable(QStringLiteral("xandikos")).isEmpty()
                   ? QStringLiteral("xandikos is not installed (scripts/install-deps.sh)")
                   : QString();
    }

    XandikosServer()
    {
        // The storage is the "root" folder inside mDir, so it disappears with this object.
        Start(QStringLiteral("xandikos"),
              {QStringLiteral("-d"), mDir.filePath(QStringLiteral("root")),
               QStringLiteral("--defaults"), QStringLiteral("-l"), QStringLiteral("127.0.0.1"),
               QStringLiteral("-p"), QString::number(mPort)});
    }
    QString Url() const override { return QStringLiteral("http://127.0.0.1:%1/").arg(mPort); }
};

// Debian's Radicale, with a user "ann" whose password is "secret" (more
// users may be given). With `certificate` and `key` it speaks HTTPS only.
class RadicaleServer final : public CalDavTestServer
{
public:
    // Why no server can be started here; empty when one can.
    static QString Missing()
    {
        return QStandardPaths::findExecutable(QStringLiteral("radicale")).isEmpty()
                   ? QStringLiteral("radicale is not installed (scripts/install-deps.sh)")
                   : QString();
    }

    // `port` 0: a free one.
    explicit RadicaleServer(const QString& certificate = {}, const QString& key = {},
                            const QStringList& extraUsers = {}, int port = 0)
        : mTls(!certificate.isEmpty())
    {
        // Has to come before the arguments are built, since both they and Url() read mPort. A
        // fixed port lets a test start a second server at the address of an earlier one.
        if (port > 0)
            mPort = port;
        QFile users(mDir.filePath(QStringLiteral("users")));
        if (users.open(QIODevice::WriteOnly)) {
            // One "name:password" line per user, in clear text to match the "plain" encryption
            // option below. Entries of `extraUsers` must have the same form, for example "bob:pw".
            users.write("ann:secret\n");
            for (const QString& user : extraUsers)
                users.write(user.toUtf8() + '\n');
        }
        // Flushes the file to disk before the server starts and reads it.
        users.close();
        QStringList args{QStringLiteral("--config"),
                         QString(),
                         QStringLiteral("--server-hosts"),
                         QStringLiteral("127.0.0.1:%1").arg(mPort),
                         QStringLiteral("--storage-filesystem-folder"),
                         StoragePath(),
                         QStringLiteral("--auth-type"),
                         QStringLiteral("htpasswd"),
                         QStringLiteral("--auth-htpasswd-filename"),
                         users.fileName(),
                         QStringLiteral("--auth-htpasswd-encryption"),
                         QStringLiteral("plain"),
                         QStringLiteral("--rights-type"),
                         QStringLiteral("owner_only"),
                         QStringLiteral("--logging-level"),
                         QStringLiteral("critical")};
        // The certificate alone decides; `key` is passed on as given.
        if (mTls)
            args << QStringLiteral("--server-ssl") << QStringLiteral("True")
                 << QStringLiteral("--server-certificate") << certificate
                 << QStringLiteral("--server-key") << key;
        Start(QStringLiteral("radicale"), args);
    }

    QString Url() const override
    {
        return QStringLiteral("%1://127.0.0.1:%2/")
            .arg(mTls ? QStringLiteral("https") : QStringLiteral("http"))
            .arg(mPort);
    }
    QString StoragePath() const { return mDir.filePath(QStringLiteral("storage")); }

    // The calendar files of every list, as the server keeps them.
    QStringList ResourceFiles() const
    {
        // Searches all folders below the collection root and leaves out paths with a "/.Radicale."
        // component, which are the server's own files and not calendar entries.
        QStringList files;
        QDirIterator it(StoragePath() + QStringLiteral("/collection-root"),
                        {QStringLiteral("*.ics")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            if (!file.contains(QLatin1String("/.Radicale.")))
                files << file;
        }
        // Directory order is not defined, so sorting gives tests a stable list to compare.
        files.sort();
        return files;
    }

private:
    // Fixed at construction; Url() takes its scheme from it.
    bool mTls = false;
};

} // namespace quill
