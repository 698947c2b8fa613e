#include "portal_hot_keys.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QGuiApplication>
#include <QTimer>

namespace quill {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");
// Put before the hot key's id to form the portal's shortcut id, and cut off again when the portal
// names one: id 3 is quillmate-hotkey-3.
const QString kIdPrefix = QStringLiteral("quillmate-hotkey-");
// The portal answers at once; a desktop that does not is taken as having none.
constexpr int kQueryTimeoutMs = 3000;

// One entry of the shortcut lists exchanged with the portal, a D-Bus structure of a string and a
// property map. The two operators must keep the fields in this order.
struct Shortcut
{
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& out, const Shortcut& shortcut)
{
    out.beginStructure();
    out << shortcut.id << shortcut.properties;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, Shortcut& shortcut)
{
    in.beginStructure();
    in >> shortcut.id >> shortcut.properties;
    in.endStructure();
    return in;
}

// Modifier bits and their names, in the order the notation lists them.
const struct
{
    int bit;
    const char* name;
} kModifiers[] = {{2, "CTRL"}, {4, "ALT"}, {1, "SHIFT"}, {8, "LOGO"}};

} // namespace

} // namespace quill

// Has to stand outside the namespace, and before the first use of the type in a QVariant.
Q_DECLARE_METATYPE(quill::Shortcut)

namespace quill {

// Builds the text form of a combination: modifiers 3 and key 76 give CTRL+SHIFT+F1.
QString PortalHotKeyGrabber::Trigger(int modifiers, int keyNumber)
{
    QStringList parts;
    for (const auto& modifier : kModifiers)
        if (modifiers & modifier.bit)
            parts << QString::fromLatin1(modifier.name);
    parts << KeysymName(keyNumber);
    return parts.join(QLatin1Char('+'));
}

// Finds out whether the portal knows global shortcuts by reading the interface's version. The call
// blocks, so it can hold up the caller for the length of the timeout.
PortalHotKeyGrabber::PortalHotKeyGrabber(const QDBusConnection& bus) : mBus(bus)
{
    // Both types must be registered before a list of shortcuts can be sent or read.
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<QList<Shortcut>>();
    if (!mBus.isConnected()) {
        mReason = QStringLiteral("There is no session bus to reach the desktop portal.");
        return;
    }
    QDBusMessage query = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    query << kInterface << QStringLiteral("version");
    const QDBusMessage reply = mBus.call(query, QDBus::Block, kQueryTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        mReason = QStringLiteral("This desktop offers no system-wide keys to programs "
                                 "(its portal has no global shortcuts).");
        return;
    }
    mAvailable = true;
    // This one subscription serves all later sessions; OnActivated sorts out signals that belong
    // to another.
    mBus.connect(kService, kPath, kInterface, QStringLiteral("Activated"), this,
                 SLOT(OnActivated(QDBusMessage)));
}

PortalHotKeyGrabber::~PortalHotKeyGrabber()
{
    CloseSession();
}

QString PortalHotKeyGrabber::NotAvailableReason() const
{
    return mReason;
}

// True means only that the key was noted. A number without a keysym name is refused here, as no
// trigger could be written for it.
bool PortalHotKeyGrabber::Register(int id, int modifiers, int keyNumber)
{
    if (!mAvailable || mWanted.count(id) || KeysymName(keyNumber).isEmpty())
        return false;
    mWanted[id] = Wanted{modifiers, keyNumber};
    ScheduleBind();
    return true;
}

bool PortalHotKeyGrabber::Unregister(int id)
{
    if (!mWanted.erase(id))
        return false;
    // Taken out at once, so a press that arrives before the new session exists is no longer
    // reported.
    mBound.erase(id);
    ScheduleBind();
    return true;
}

// Gathers the changes of one turn of the event loop: three keys registered in a row lead to a
// single new session.
void PortalHotKeyGrabber::ScheduleBind()
{
    if (mBindScheduled)
        return;
    mBindScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before Bind, so that a change made by a handler called from there schedules
        // another round.
        mBindScheduled = false;
        Bind();
    });
}

// Calls a portal method whose real result comes later as a Response signal to the given slot. True
// means only that the portal took the call; on false the callers report the refusal themselves.
// The options go in as the last argument.
bool PortalHotKeyGrabber::CallWithRequest(const QString& method, const QVariantList& arguments,
                                          QVariantMap options, const char* slot)
{
    // The request object's path is known before the call, so that its
    // answer cannot come before we listen for it.
    const QString token = QStringLiteral("quillmate%1").arg(++mNextToken);
    options.insert(QStringLiteral("handle_token"), token);
    // The portal builds the path from the caller's bus name without the colon and with dots as
    // underscores: :1.42 with token quillmate7 ends in /request/1_42/quillmate7.
    QString sender = mBus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    if (!mRequestPath.isEmpty())
        mBus.disconnect(kService, mRequestPath, kRequest, QStringLiteral("Response"), this,
                        nullptr);
    mRequestPath = kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    mBus.connect(kService, mRequestPath, kRequest, QStringLiteral("Response"), this, slot);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    call.setArguments(arguments + QVariantList{options});
    const QDBusMessage reply = mBus.call(call, QDBus::Block, kQueryTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return false;
    // An older portal may choose another path: listen there as well.
    const QString path = reply.arguments().value(0).value<QDBusObjectPath>().path();
    if (!path.isEmpty() && path != mRequestPath) {
        mBus.disconnect(kService, mRequestPath, kRequest, QStringLiteral("Response"), this,
                        nullptr);
        mRequestPath = path;
        mBus.connect(kService, mRequestPath, kRequest, QStringLiteral("Response"), this, slot);
    }
    return true;
}

void PortalHotKeyGrabber::Bind()
{
    if (!mAvailable || mCreatingSession)
        return;
    // A session binds its set once: a changed set gets a new session.
    CloseSession();
    mBound.clear();
    if (mWanted.empty())
        return;
    mCreatingSession = true;
    const QVariantMap options{
        {QStringLiteral("session_handle_token"), QStringLiteral("quillmate%1").arg(++mNextToken)}};
    if (!CallWithRequest(QStringLiteral("CreateSession"), {}, options,
                         SLOT(OnSessionResponse(uint, QVariantMap)))) {
        mCreatingSession = false;
        for (const auto& [id, wanted] : mWanted)
            Q_EMIT refused(id);
    }
}

void PortalHotKeyGrabber::OnSessionResponse(uint response, const QVariantMap& results)
{
    mCreatingSession = false;
    mSession =
        response == 0 ? results.value(QStringLiteral("session_handle")).toString() : QString();
    if (mSession.isEmpty()) {
        for (const auto& [id, wanted] : mWanted)
            Q_EMIT refused(id);
        return;
    }
    QList<Shortcut> shortcuts;
    for (const auto& [id, wanted] : mWanted) {
        Shortcut shortcut;
        shortcut.id = kIdPrefix + QString::number(id);
        shortcut.properties.insert(QStringLiteral("description"),
                                   QStringLiteral("Quillmate hot key %1").arg(id + 1));
        shortcut.properties.insert(QStringLiteral("preferred_trigger"),
                                   Trigger(wanted.modifiers, wanted.keyNumber));
        shortcuts << shortcut;
    }
    const QVariantList arguments{QVariant::fromValue(QDBusObjectPath(mSession)),
                                 QVariant::fromValue(shortcuts), QString()};
    if (!CallWithRequest(QStringLiteral("BindShortcuts"), arguments, {},
                         SLOT(OnBindResponse(uint, QVariantMap)))) {
        for (const auto& [id, wanted] : mWanted)
            Q_EMIT refused(id);
    }
}

void PortalHotKeyGrabber::OnBindResponse(uint response, const QVariantMap& results)
{
    std::map<int, bool> bound;
    if (response == 0) {
        const auto list = qdbus_cast<QList<Shortcut>>(results.value(QStringLiteral("shortcuts")));
        for (const Shortcut& shortcut : list)
            if (shortcut.id.startsWith(kIdPrefix))
                bound[shortcut.id.mid(kIdPrefix.size()).toInt()] = true;
    }
    mBound = bound;
    for (const auto& [id, wanted] : mWanted)
        if (!mBound.count(id))
            Q_EMIT refused(id);
}

void PortalHotKeyGrabber::OnActivated(const QDBusMessage& message)
{
    // Activated(o session_handle, s shortcut_id, t timestamp, a{sv} options)
    const QVariantList arguments = message.arguments();
    const QString session = arguments.value(0).value<QDBusObjectPath>().path();
    const QString shortcut = arguments.value(1).toString();
    if (session.isEmpty() || session != mSession || !shortcut.startsWith(kIdPrefix))
        return;
    bool ok = false;
    const int id = shortcut.mid(kIdPrefix.size()).toInt(&ok);
    if (ok && mBound.count(id))
        Q_EMIT hotKeyPressed(id);
}

// Does not wait for an answer. Without a session it does nothing, so Bind and the destructor can
// call it in any state.
void PortalHotKeyGrabber::CloseSession()
{
    if (mSession.isEmpty())
        return;
    mBus.call(QDBusMessage::createMethodCall(kService, mSession, kSession, QStringLiteral("Close")),
              QDBus::NoBlock);
    mSession.clear();
}

// Does not return null. On Wayland without a usable portal the X11 grabber is returned as well; it
// then refuses each key and gives the reason.
std::unique_ptr<HotKeyGrabber> CreateHotKeyGrabber()
{
    if (QGuiApplication::platformName() == QStringLiteral("wayland")) {
        auto portal = std::make_unique<PortalHotKeyGrabber>();
        if (portal->Available())
            return portal;
    }
    return std::make_unique<X11HotKeyGrabber>();
}

} // namespace quill
