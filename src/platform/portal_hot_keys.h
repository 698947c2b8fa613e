#pragma once

#include "hot_key_grabber.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QVariantMap>
#include <map>

namespace quill {

// Hot keys through the desktop portal's GlobalShortcuts interface (Wayland
// sessions). The portal binds the whole set at once and may ask the user,
// so registrations are gathered and bound together when the event loop next
// runs; a key the portal then leaves out is reported through `refused`.
class PortalHotKeyGrabber final : public HotKeyGrabber
{
    Q_OBJECT

public:
    explicit PortalHotKeyGrabber(const QDBusConnection& bus = QDBusConnection::sessionBus());
    ~PortalHotKeyGrabber() override;

    // Whether the portal offers global shortcuts at all (asked once).
    bool Available() const { return mAvailable; }
    QString NotAvailableReason() const override;
    bool Register(int id, int modifiers, int keyNumber) override;
    bool Unregister(int id) override;

    // The identifiers the portal has bound, after its last answer.
    const std::map<int, bool>& Bound() const { return mBound; }

    // The trigger the portal is asked for, in the shortcut notation of the
    // desktop (e.g. "CTRL+ALT+s").
    static QString Trigger(int modifiers, int keyNumber);

private Q_SLOTS:
    void OnSessionResponse(uint response, const QVariantMap& results);
    void OnBindResponse(uint response, const QVariantMap& results);
    void OnActivated(const QDBusMessage& message);

private:
    struct Wanted
    {
        int modifiers;
        int keyNumber;
    };
    void ScheduleBind();
    void Bind();
    void CloseSession();
    // Calls a portal method that answers through a request object; the
    // answer goes to `slot`. False when the call fails.
    bool CallWithRequest(const QString& method, const QVariantList& arguments, QVariantMap options,
                         const char* slot);

    QDBusConnection mBus;
    bool mAvailable = false;
    QString mReason;
    std::map<int, Wanted> mWanted;
    std::map<int, bool> mBound;
    QString mSession;
    bool mBindScheduled = false;
    bool mCreatingSession = false;
    QString mRequestPath;
    int mNextToken = 0;
};

} // namespace quill
