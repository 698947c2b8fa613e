#include "hot_key_grabber.h"

#include <QGuiApplication>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace quill {

// Works by ranges: numbers 1 to 23 come from a table, the rest mostly by adding an offset to the
// first keysym of a block. Number 99, for example, gives 0xffbe + 23 = 0xffd5, the keysym of F24.
// The result 0 means no such key, and Register relies on it.
unsigned int KeysymOf(int keyNumber)
{
    static const unsigned int kFirst[] = {0,      0xff69, 0xff08, 0xff09, 0xff0b, 0xff0d,
                                          0xff13, 0xffe5, 0xff1b, 0x0020, 0xff55, 0xff56,
                                          0xff57, 0xff50, 0xff51, 0xff52, 0xff53, 0xff54,
                                          0xff60, 0xff62, 0xff61, 0xff63, 0xffff, 0xff6a};
    if (keyNumber >= 1 && keyNumber <= 23)
        return kFirst[keyNumber];
    if (keyNumber >= 24 && keyNumber <= 33)
        return 0x30 + unsigned(keyNumber - 24); // 0 to 9
    if (keyNumber >= 34 && keyNumber <= 59)
        return 0x61 + unsigned(keyNumber - 34); // a to z
    if (keyNumber >= 60 && keyNumber <= 69)
        return 0xffb0 + unsigned(keyNumber - 60); // keypad digits
    if (keyNumber >= 70 && keyNumber <= 75)
        return 0xffaa + unsigned(keyNumber - 70); // keypad operators
    if (keyNumber >= 76 && keyNumber <= 99)
        return 0xffbe + unsigned(keyNumber - 76); // F1 to F24
    switch (keyNumber) {
    case 100:
        return 0xff7f; // Num Lock
    case 101:
        return 0xff14; // Scroll Lock
    case 102:
        return 0xff67; // Menu
    default:
        return 0;
    }
}

// Uses the same ranges as KeysymOf, so a change to the numbering has to be made in both.
QString KeysymName(int keyNumber)
{
    static const char* const kFirst[] = {
        "",       "Cancel", "BackSpace", "Tab",   "Clear",   "Return", "Pause",  "Caps_Lock",
        "Escape", "space",  "Prior",     "Next",  "End",     "Home",   "Left",   "Up",
        "Right",  "Down",   "Select",    "Print", "Execute", "Insert", "Delete", "Help"};
    static const char* const kKeypad[] = {"KP_Multiply", "KP_Add",     "KP_Separator",
                                          "KP_Subtract", "KP_Decimal", "KP_Divide"};
    if (keyNumber >= 1 && keyNumber <= 23)
        return QString::fromLatin1(kFirst[keyNumber]);
    // For digits and letters the keysym equals the character code, so it serves as the name: 34
    // gives 0x61, "a".
    if (keyNumber >= 24 && keyNumber <= 59)
        return QString(QChar(char16_t(KeysymOf(keyNumber))));
    if (keyNumber >= 60 && keyNumber <= 69)
        return QStringLiteral("KP_%1").arg(keyNumber - 60);
    if (keyNumber >= 70 && keyNumber <= 75)
        return QString::fromLatin1(kKeypad[keyNumber - 70]);
    if (keyNumber >= 76 && keyNumber <= 99)
        return QStringLiteral("F%1").arg(keyNumber - 75);
    switch (keyNumber) {
    case 100:
        return QStringLiteral("Num_Lock");
    case 101:
        return QStringLiteral("Scroll_Lock");
    case 102:
        return QStringLiteral("Menu");
    default:
        return {};
    }
}

namespace {

// Translates the program's modifier bits to X's, which differ: Control and Alt are 2 + 4 = 6 here
// but 4 + 8 = 12 in X.
unsigned short XModifiers(int modifiers)
{
    unsigned short x = 0;
    if (modifiers & 1)
        x |= XCB_MOD_MASK_SHIFT;
    if (modifiers & 2)
        x |= XCB_MOD_MASK_CONTROL;
    if (modifiers & 4)
        x |= XCB_MOD_MASK_1;
    if (modifiers & 8)
        x |= XCB_MOD_MASK_4;
    return x;
}

// Num Lock and Caps Lock must not stop a hot key.
constexpr unsigned short kLocks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                     XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
// The state of a key press also holds lock keys and mouse buttons; this mask leaves just the
// modifiers a grab can ask for.
constexpr unsigned short kRelevant =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

} // namespace

// The event filter is installed only once connection and root window are known, so a non-null
// mConnection also tells the destructor that there is a filter to remove.
X11HotKeyGrabber::X11HotKeyGrabber()
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    mConnection = x11->connection();
    const xcb_setup_t* setup = xcb_get_setup(mConnection);
    xcb_screen_iterator_t screen = xcb_setup_roots_iterator(setup);
    if (!screen.rem) {
        mConnection = nullptr;
        return;
    }
    mRoot = screen.data->root;
    qApp->installNativeEventFilter(this);
}

X11HotKeyGrabber::~X11HotKeyGrabber()
{
    for (const auto& [id, grab] : mGrabs)
        Ungrab(grab);
    // The ungrab requests are only queued until the flush sends them.
    if (mConnection) {
        xcb_flush(mConnection);
        qApp->removeNativeEventFilter(this);
    }
}

QString X11HotKeyGrabber::NotAvailableReason() const
{
    if (Available())
        return {};
    return QGuiApplication::platformName() == QStringLiteral("wayland")
               ? QStringLiteral("This Wayland session offers no system-wide keys to programs.")
               : QStringLiteral("System-wide keys need an X11 display.");
}

// Refuses an id already in use; it has to be unregistered before it can get another combination.
bool X11HotKeyGrabber::Register(int id, int modifiers, int keyNumber)
{
    if (!mConnection || mGrabs.count(id))
        return false;
    const unsigned int keysym = KeysymOf(keyNumber);
    if (!keysym)
        return false;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(mConnection);
    xcb_keycode_t* codes = symbols ? xcb_key_symbols_get_keycode(symbols, keysym) : nullptr;
    // The list ends with a zero keycode, so its first entry is 0 when it is empty. If several keys
    // carry the keysym, the first is taken.
    const unsigned char keycode = codes ? codes[0] : 0;
    free(codes);
    if (symbols)
        xcb_key_symbols_free(symbols);
    if (!keycode)
        return false;
    const Grab grab{keycode, XModifiers(modifiers)};
    bool refused = false;
    // X matches modifiers exactly, so each lock state needs a grab of its own. The checked call
    // waits for the server's answer, which lets a refusal be reported at once.
    for (const unsigned short lock : kLocks) {
        const xcb_void_cookie_t cookie =
            xcb_grab_key_checked(mConnection, 1, mRoot, grab.modifiers | lock, keycode,
                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* error = xcb_request_check(mConnection, cookie)) {
            refused = true; // another program holds it
            free(error);
        }
    }
    if (refused) {
        // Some of the four grabs may have succeeded; they are given back so that a refused key
        // leaves nothing behind. Grabs of other programs are not touched by this.
        Ungrab(grab);
        xcb_flush(mConnection);
        return false;
    }
    mGrabs[id] = grab;
    xcb_flush(mConnection);
    return true;
}

void X11HotKeyGrabber::Ungrab(const Grab& grab)
{
    if (!mConnection)
        return;
    for (const unsigned short lock : kLocks)
        xcb_ungrab_key(mConnection, grab.keycode, mRoot, grab.modifiers | lock);
}

bool X11HotKeyGrabber::Unregister(int id)
{
    const auto it = mGrabs.find(id);
    if (it == mGrabs.end())
        return false;
    Ungrab(it->second);
    xcb_flush(mConnection);
    mGrabs.erase(it);
    return true;
}

bool X11HotKeyGrabber::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & ~0x80) != XCB_KEY_PRESS)
        return false;
    const auto* press = static_cast<const xcb_key_press_event_t*>(message);
    if (press->event != mRoot)
        return false;
    for (const auto& [id, grab] : mGrabs) {
        if (grab.keycode == press->detail && (press->state & kRelevant) == grab.modifiers) {
            Q_EMIT hotKeyPressed(id);
            return true;
        }
    }
    return false;
}

} // namespace quill
