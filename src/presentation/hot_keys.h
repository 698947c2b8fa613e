#pragma once

#include "platform/hot_key_grabber.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <vector>

namespace quill {

// One system-wide hot key: a key of the key table (0 for none), its
// modifiers, whether it is on and whether the desktop holds it.
struct HotKey
{
    enum Modifier
    {
        Shift = 1,
        Control = 2,
        Alt = 4,
        Super = 8
    };
    int id = 0;
    int keyNumber = 0;
    int modifiers = 0;
    bool on = false;
    bool registered = false;
};

// The key table: "None", "Cancel", ..., "A" to "Z", ..., "F1" to "F24",
// "Numlock", "Scroll", "Apps" (numbers 0 to 102).
int HotKeyCount();
QString HotKeyName(int keyNumber);
// The table's number of a key the keyboard reports (a Qt::Key; `keypad` for
// keys of the numeric keypad), 0 for keys the table does not have.
int HotKeyNumberOf(int qtKey, bool keypad);
// "ControlAlt_S"; "None" without key and modifiers.
QString HotKeySection(const HotKey& key);

// The hot keys in order: the first brings the window back, the second hides
// it, the third creates a task. Stored in "Dsk/<base>_hotkey_pro.dsk", one
// section per hot key.
class HotKeyList final : public QObject
{
    Q_OBJECT

public:
    explicit HotKeyList(HotKeyGrabber* grabber, QObject* parent = nullptr)
        : QObject(parent), mGrabber(grabber)
    {
    }
    ~HotKeyList() override;

    int Count() const { return int(mKeys.size()); }
    const HotKey& At(int index) const { return mKeys.at(std::size_t(index)); }
    HotKey& Add();
    void Clear(); // ends every registration
    void SetOn(int index, bool on);
    // Setting no key switches the hot key off and clears its modifiers.
    void SetKey(int index, int keyNumber);
    void SetModifiers(int index, int modifiers);
    // The hot key with that identifier was pressed: `pressed` with its place.
    void Fire(int id);
    // The desktop turned the hot key with that identifier down afterwards.
    void Refused(int id);

    // Reads the file; fewer than three hot keys give the three defaults
    // (Ctrl+Alt+S, Ctrl+Alt+H, Ctrl+Alt+A, all on), written at once.
    void Load(const QString& file);
    // Returns the system's reason when the file cannot be written.
    QString Save(const QString& file) const;

Q_SIGNALS:
    // The hot key at `index` was pressed.
    void pressed(int index);

private:
    HotKeyGrabber* mGrabber;
    std::vector<HotKey> mKeys;
    int mNextId = 0;
};

} // namespace quill
