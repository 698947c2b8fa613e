#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <map>
#include <memory>

struct xcb_connection_t;

namespace quill {

// Registers system-wide key combinations with the desktop. Modifiers are
// Shift 1, Control 2, Alt 4, Super 8; keys are numbers of the hot-key table.
class HotKeyGrabber : public QObject
{
    Q_OBJECT

public:
    virtual ~HotKeyGrabber() = default;
    // False when the desktop refuses (another program holds the keys).
    virtual bool Register(int id, int modifiers, int keyNumber) = 0;
    virtual bool Unregister(int id) = 0;
    // Why this session offers no system-wide keys; empty when it does.
    virtual QString NotAvailableReason() const { return {}; }

Q_SIGNALS:
    // A registered combination was pressed.
    void hotKeyPressed(int id);
    // The desktop turned down a registration after accepting it at first
    // (a desktop that asks the user).
    void refused(int id);
};

// The grabber of this session: the desktop portal's on Wayland, X11's
// elsewhere.
std::unique_ptr<HotKeyGrabber> CreateHotKeyGrabber();

// The X keysym and its name of a key of the hot-key table; 0 and an empty
// name for a number outside it.
unsigned int KeysymOf(int keyNumber);
QString KeysymName(int keyNumber);

// Hot keys on an X11 display: a grab of the key on the root window (also
// with Num Lock and Caps Lock on), reported through hotKeyPressed. Elsewhere
// (Wayland without the portal, no display) every registration is refused,
// with the reason in NotAvailableReason.
class X11HotKeyGrabber final : public HotKeyGrabber, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    X11HotKeyGrabber();
    ~X11HotKeyGrabber() override;

    bool Available() const { return mConnection != nullptr; }
    QString NotAvailableReason() const override;
    bool Register(int id, int modifiers, int keyNumber) override;
    bool Unregister(int id) override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Grab
    {
        unsigned char keycode;
        unsigned short modifiers;
    };
    void Ungrab(const Grab& grab);

    xcb_connection_t* mConnection = nullptr;
    unsigned int mRoot = 0;
    std::map<int, Grab> mGrabs;
};

} // namespace quill
