// The desktop notification against python3-dbusmock's notification daemon on
// a private session bus.
#include "platform/reminder_alerts.h"
#include "support/private_bus.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace quill {

TEST(DesktopNotifier, AReminderReachesTheNotificationService)
{
    // Both tools are probed before anything starts. The import runs in a real interpreter, and
    // QProcess::execute gives a non-zero result when the module is missing as well as when the
    // interpreter cannot be started, so either case skips the test.
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty() ||
        QProcess::execute(QStringLiteral("/usr/bin/python3"),
                          {QStringLiteral("-c"), QStringLiteral("import dbusmock")}) != 0)
        GTEST_SKIP() << "dbus-daemon or python3-dbusmock is not installed";
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    QDBusConnection connection = QDBusConnection::connectToBus(bus.address, QStringLiteral("test"));
    ASSERT_TRUE(connection.isConnected());

    // No service yet: sending works, nobody shows it, nothing breaks.
    DBusNotifier notifier(QStringLiteral("Quillmate"), connection);
    // The result is left unasserted. The exact comparison at the end would fail if this title were
    // delivered later.
    notifier.Notify(QStringLiteral("Nobody listens"), QString());

    ASSERT_TRUE(bus.StartNotificationDaemon());
    const QString service = QStringLiteral("org.freedesktop.Notifications");
    // The daemon has started, but it may not own its name yet. Waiting for the name keeps the next
    // Notify from being sent to nobody.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return connection.interface()->isServiceRegistered(service).value(); }, 15000));
    EXPECT_TRUE(notifier.Notify(QStringLiteral("Pay the rent"), QStringLiteral("Due on: today")));

    QDBusInterface mock(service, QStringLiteral("/org/freedesktop/Notifications"),
                        QStringLiteral("org.freedesktop.DBus.Mock"), connection);
    QStringList shown;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The mock keeps a log of the calls it received. An error reply or one without
            // arguments counts as not ready, and the poll tries again.
            const QDBusMessage reply = mock.call(QStringLiteral("GetCalls"));
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
                return false;
            // a(tsav): time, method, arguments
            const auto calls = qvariant_cast<QDBusArgument>(reply.arguments().first());
            // Every poll reads the whole log from the start, so entries kept from an earlier round
            // would appear twice.
            shown.clear();
            calls.beginArray();
            while (!calls.atEnd()) {
                quint64 time = 0;
                QString method;
                QVariantList arguments;
                calls.beginStructure();
                calls >> time >> method >> arguments;
                calls.endStructure();
                // Arguments 0, 3 and 4 of Notify are the application name, the summary and the
                // body. The size check covers the highest index used.
                if (method == QStringLiteral("Notify") && arguments.size() >= 5)
                    shown.append(arguments[0].toString() + QLatin1Char('|') +
                                 arguments[3].toString() + QLatin1Char('|') +
                                 arguments[4].toString());
            }
            calls.endArray();
            return !shown.isEmpty();
        },
        10000));
    EXPECT_EQ(shown, QStringList{QStringLiteral("Quillmate|Pay the rent|Due on: today")});
}

} // namespace quill

namespace quill {

// Sounds that cannot be played are passed over without a word.
TEST(SoundPlayer, MissingAndBrokenFilesAreIgnored)
{
    QTemporaryDir dir;
    QFile broken(dir.filePath(QStringLiteral("broken.wav")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The file exists and begins like a wave file, so it gets past a check for presence and fails
    // only when its content is read.
    broken.write("RIFF this is not a wave file");
    broken.close();
    QtSoundPlayer player;
    player.Play(dir.filePath(QStringLiteral("missing.wav")));
    player.Play(broken.fileName());
    player.Play(dir.path()); // a folder
    // Waiting runs the event loop, which lets late playback errors and deferred deletions happen
    // before the children are counted.
    QTest::qWait(300);
    EXPECT_TRUE(player.children().isEmpty()) << "a sound that cannot play is let go";
}

} // namespace quill
