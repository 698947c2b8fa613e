// Hot keys through the desktop portal's global shortcuts, against a portal
// of the test's own on a private session bus.
#include "platform/portal_hot_keys.h"
#include "support/private_bus.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace quill {

namespace {

// The portal object's own path, and the root under which the request and session paths are built.
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// One entry of the shortcut list as it travels on the bus: an identifier with its properties. Qt
// needs both stream operators below to register the type.
struct PortalShortcut
{
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& out, const PortalShortcut& shortcut)
{
    out.beginStructure();
    out << shortcut.id << shortcut.properties;
    out.endStructure();
    return out;
}

// Must read the fields in the order in which the other operator writes them, because the order
// forms the D-Bus signature.
const QDBusArgument& operator>>(const QDBusArgument& in, PortalShortcut& shortcut)
{
    in.beginStructure();
    in >> shortcut.id >> shortcut.properties;
    in.endStructure();
    return in;
}

} // namespace

} // namespace quill

// The macro has to stand outside any namespace and ahead of the first use of the type in a
// QVariant. A QList of the type is then covered as well.
Q_DECLARE_METATYPE(quill::PortalShortcut)

namespace quill {

namespace {

// The portal's side of the conversation: sessions, bindings (refusing one
// trigger, as a user might) and the answers on request objects.
class FakePortal final : public QDBusVirtualObject
{
public:
    explicit FakePortal(QDBusConnection bus) : mBus(bus) {}

    QString introspect(const QString&) const override { return {}; }

    // Answers a call in two steps, as the portal does: an immediate reply with the path of a
    // request object, then a Response signal from that path with the results. Property reads and
    // session calls get a single reply.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        const QString member = message.member();
        // Any property asked for is answered with the unsigned value 1, wrapped in a variant as
        // the Properties interface requires.
        if (message.interface() == QStringLiteral("org.freedesktop.DBus.Properties")) {
            mBus.send(message.createReply(QVariant::fromValue(QDBusVariant(1u))));
            return true;
        }
        if (message.interface() == QStringLiteral("org.freedesktop.portal.Session")) {
            ++closed;
            mBus.send(message.createReply());
            return true;
        }
        // CreateSession and BindShortcuts both carry their options as the last argument, so one
        // line serves both.
        const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().constLast());
        // The request path contains the caller's unique bus name without its colon and with dots
        // replaced: ":1.42" becomes "1_42". A caller can thus work out the path from its own name
        // and token, and listen there before it calls.
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString request = kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') +
                                options.value(QStringLiteral("handle_token")).toString();
        mBus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QVariantMap results;
        if (member == QStringLiteral("CreateSession")) {
            ++sessions;
            // Kept so that the test can send activations for the newest session. A second
            // CreateSession overwrites it.
            session = kPath + QStringLiteral("/session/") + sender + QLatin1Char('/') +
                      options.value(QStringLiteral("session_handle_token")).toString();
            results.insert(QStringLiteral("session_handle"), session);
        } else if (member == QStringLiteral("BindShortcuts")) {
            const auto asked = qdbus_cast<QList<PortalShortcut>>(message.arguments().value(1));
            QList<PortalShortcut> bound;
            // The triggers describe the latest binding only, while the identifiers gather over all
            // bindings.
            triggers.clear();
            for (const PortalShortcut& shortcut : asked) {
                const QString trigger =
                    shortcut.properties.value(QStringLiteral("preferred_trigger")).toString();
                triggers << trigger;
                // A refused shortcut is simply missing from the returned list. The response as a
                // whole still reports success.
                if (trigger != refuse)
                    bound << shortcut;
                ids << shortcut.id;
            }
            results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(bound));
        } else {
            return false;
        }
        QDBusMessage response = QDBusMessage::createSignal(
            request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        // Code 0 means that the request succeeded.
        response << 0u << results;
        // The delay lets the method reply go out first. The timer fires only while the thread
        // handling the call runs an event loop.
        QTimer::singleShot(10, [bus = mBus, response]() mutable { bus.send(response); });
        return true;
    }

    // The session path is a parameter so that a test can also imitate presses that belong to other
    // or closed sessions.
    void Activate(const QString& sessionPath, const QString& id)
    {
        QDBusMessage signal =
            QDBusMessage::createSignal(kPath, kShortcuts, QStringLiteral("Activated"));
        signal << QVariant::fromValue(QDBusObjectPath(sessionPath)) << id << qulonglong(1)
               << QVariantMap();
        mBus.send(signal);
    }

    // The trigger to leave out of the bound list; set it before the keys are bound.
    QString refuse;
    QStringList triggers;
    QStringList ids;
    QString session;
    int sessions = 0;
    int closed = 0;

private:
    QDBusConnection mBus;
};

} // namespace

TEST(PortalHotKeys, TriggersAreWrittenInTheDesktopsNotation)
{
    // The modifiers are bits: 1 is SHIFT, 2 is CTRL, 4 is ALT and 8 is LOGO. They are written in a
    // fixed order, so 4 | 1 gives ALT+SHIFT. Without modifiers there is no plus sign.
    const struct
    {
        int modifiers;
        int key;
        const char* trigger;
    } cases[] = {
        {2 | 4, 52, "CTRL+ALT+s"},
        {2 | 1, 80, "CTRL+SHIFT+F5"},
        {8, 61, "LOGO+KP_1"},
        {4 | 1, 10, "ALT+SHIFT+Prior"},
        {0, 24, "0"},
        {2, 22, "CTRL+Delete"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PortalHotKeyGrabber::Trigger(c.modifiers, c.key), QLatin1String(c.trigger));
}

TEST(PortalHotKeys, KeysAreBoundTogetherAndReportedWhenPressedOrRefused)
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    QDBusConnection client = QDBusConnection::connectToBus(bus.address, QStringLiteral("client"));
    ASSERT_TRUE(client.isConnected());

    // No portal on the bus: no keys, with the reason.
    {
        PortalHotKeyGrabber none(client);
        EXPECT_FALSE(none.Available());
        EXPECT_FALSE(none.NotAvailableReason().isEmpty());
        EXPECT_FALSE(none.Register(0, 2 | 4, 52));
    }

    QDBusConnection service = QDBusConnection::connectToBus(bus.address, QStringLiteral("portal"));
    // The portal answers from a thread of its own, as another process would,
    // while the grabber waits for it.
    QThread portalThread;
    portalThread.start();
    FakePortal portal(service);
    portal.moveToThread(&portalThread);
    const auto stop = qScopeGuard([&] {
        service.unregisterObject(kPath);
        portalThread.quit();
        portalThread.wait();
    });
    ASSERT_TRUE(service.registerVirtualObject(kPath, &portal, QDBusConnection::SubPath));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

    PortalHotKeyGrabber grabber(client);
    ASSERT_TRUE(grabber.Available());
    EXPECT_TRUE(grabber.NotAvailableReason().isEmpty());
    QList<int> pressed;
    QList<int> refused;
    QObject::connect(&grabber, &HotKeyGrabber::hotKeyPressed, &grabber,
                     [&](int id) { pressed << id; });
    QObject::connect(&grabber, &HotKeyGrabber::refused, &grabber, [&](int id) { refused << id; });
    portal.refuse = QStringLiteral("CTRL+ALT+h");
    EXPECT_TRUE(grabber.Register(0, 2 | 4, 52));
    EXPECT_TRUE(grabber.Register(1, 2 | 4, 41));
    EXPECT_TRUE(grabber.Register(2, 2 | 4, 34));
    EXPECT_FALSE(grabber.Register(2, 2 | 4, 34)) << "one registration per identifier";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !grabber.Bound().empty(); }, 10000));
    EXPECT_EQ(portal.sessions, 1) << "the three keys are bound together";
    EXPECT_EQ(portal.triggers,
              (QStringList{QStringLiteral("CTRL+ALT+s"), QStringLiteral("CTRL+ALT+h"),
                           QStringLiteral("CTRL+ALT+a")}));
    EXPECT_EQ(refused, QList<int>{1});
    EXPECT_EQ(grabber.Bound().count(0) + grabber.Bound().count(2), 2u);

    // A press of a bound key arrives; one of another session does not.
    portal.Activate(portal.session, QStringLiteral("quillmate-hotkey-2"));
    portal.Activate(kPath + QStringLiteral("/session/someone/else"),
                    QStringLiteral("quillmate-hotkey-0"));
    portal.Activate(portal.session, QStringLiteral("quillmate-hotkey-1")); // refused
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pressed.isEmpty(); }, 5000));
    QTest::qWait(200);
    EXPECT_EQ(pressed, QList<int>{2});

    // Switching one off binds the rest in a new session; the old one closes.
    const QString first = portal.session;
    refused.clear();
    EXPECT_TRUE(grabber.Unregister(2));
    EXPECT_FALSE(grabber.Unregister(2));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return portal.session != first && portal.sessions == 2 && grabber.Bound().count(0); },
        10000));
    EXPECT_EQ(portal.triggers,
              (QStringList{QStringLiteral("CTRL+ALT+s"), QStringLiteral("CTRL+ALT+h")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return portal.closed == 1; }, 5000));
    pressed.clear();
    portal.Activate(first, QStringLiteral("quillmate-hotkey-0"));
    portal.Activate(portal.session, QStringLiteral("quillmate-hotkey-0"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pressed.isEmpty(); }, 5000));
    QTest::qWait(200);
    EXPECT_EQ(pressed, QList<int>{0});
}

} // namespace quill
