/*
 * Runs a dbus-daemon process for the test and reads the bus address from its standard output. The
 * notification mock is a second process, which finds that bus through the address put in its
 * environment, so the daemon has to be up first.
 */
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace quill {

// A session bus of the test's own (dbus-daemon), optionally with
// python3-dbusmock's notification daemon on it.
struct PrivateBus
{
    PrivateBus()
    {
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"),
                      QStringLiteral("--print-address=1")});
        // The address stays empty when no output arrives within ten seconds.
        if (daemon.waitForReadyRead(10000))
            address = QString::fromLatin1(daemon.readLine().trimmed());
    }
    ~PrivateBus()
    {
        // The mock is a client of the bus, so it ends before the daemon.
        mock.terminate();
        mock.waitForFinished(5000);
        daemon.terminate();
        daemon.waitForFinished(5000);
    }
    bool StartNotificationDaemon()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        mock.setProcessEnvironment(env);
        mock.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                    QStringLiteral("notification_daemon")});
        return mock.waitForStarted(10000);
    }
    QProcess daemon;
    QProcess mock;
    QString address;
};

} // namespace quill
