/*
 * Keeps a list of hot keys, registers them through a grabber and stores them in a text file of
 * sections. A key is a number, its position in one table of names, and both the mapping from Qt
 * keys and the file depend on that numbering. The list tracks whether a key should be on apart
 * from whether the grabber holds it. Registration happens only in SetOn, so key and modifiers are
 * set before it, as Load does. The grabber's side refers to keys by id, which Fire turns into a
 * position for the signal.
 */
#include "hot_keys.h"

#include "base/atomic_file.h"
#include "base/file_reading.h"

#include <QFile>
#include <QIODevice>
#include <QStringList>
#include <Qt>
#include <utility>

namespace quill {

namespace {

// The position of a name is its key number, so an insertion or a move would break HotKeyNumberOf
// and the numbers in saved files. The blocks are 0-23 for the named keys, 24-33 digits, 34-59
// letters, 60-69 keypad digits, 70-75 keypad operators, 76-99 function keys and 100-102 the last
// three.
QStringList KeyNames()
{
    QStringList names{
        QStringLiteral("None"),   QStringLiteral("Cancel"),  QStringLiteral("Back"),
        QStringLiteral("Tab"),    QStringLiteral("Clear"),   QStringLiteral("Return"),
        QStringLiteral("Pause"),  QStringLiteral("Capital"), QStringLiteral("Escape"),
        QStringLiteral("Space"),  QStringLiteral("Prior"),   QStringLiteral("Next"),
        QStringLiteral("End"),    QStringLiteral("Home"),    QStringLiteral("Left"),
        QStringLiteral("Up"),     QStringLiteral("Right"),   QStringLiteral("Down"),
        QStringLiteral("Select"), QStringLiteral("Execute"), QStringLiteral("Snapshot"),
        QStringLiteral("Insert"), QStringLiteral("Delete"),  QStringLiteral("Help")};
    for (char c = '0'; c <= '9'; ++c)
        names << QString(QLatin1Char(c));
    for (char c = 'A'; c <= 'Z'; ++c)
        names << QString(QLatin1Char(c));
    for (int n = 0; n <= 9; ++n)
        names << QStringLiteral("Numpad%1").arg(n);
    names << QStringLiteral("Multiply") << QStringLiteral("Add") << QStringLiteral("Separator")
          << QStringLiteral("Subtract") << QStringLiteral("Decimal") << QStringLiteral("Divide");
    for (int n = 1; n <= 24; ++n)
        names << QStringLiteral("F%1").arg(n);
    names << QStringLiteral("Numlock") << QStringLiteral("Scroll") << QStringLiteral("Apps");
    return names;
}

const QStringList& Names()
{
    static const QStringList names = KeyNames();
    return names;
}

} // namespace

int HotKeyCount()
{
    return int(Names().size());
}

QString HotKeyName(int keyNumber)
{
    return keyNumber >= 0 && keyNumber < HotKeyCount() ? Names()[keyNumber] : QString();
}

int HotKeyNumberOf(int qtKey, bool keypad)
{
    // Qt gives keypad keys the codes of the main ones, so the flag decides: 5 is 65 on the keypad
    // and 29 in the digit row. A keypad key not handled here, such as Home, falls through to the
    // common mapping.
    if (keypad) {
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
            return 60 + (qtKey - Qt::Key_0);
        switch (qtKey) {
        case Qt::Key_Asterisk:
            return 70;
        case Qt::Key_Plus:
            return 71;
        case Qt::Key_Comma:
            return 72;
        case Qt::Key_Minus:
            return 73;
        case Qt::Key_Period:
            return 74;
        case Qt::Key_Slash:
            return 75;
        case Qt::Key_Enter:
            return 5;
        default:
            break;
        }
    }
    // Each range counts from the start of its block: S is 34 + 18 = 52 and F12 is 76 + 11 = 87.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return 24 + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return 34 + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 76 + (qtKey - Qt::Key_F1);
    static const std::pair<int, int> kOthers[] = {
        {Qt::Key_Cancel, 1},    {Qt::Key_Backspace, 2},    {Qt::Key_Tab, 3},
        {Qt::Key_Clear, 4},     {Qt::Key_Return, 5},       {Qt::Key_Enter, 5},
        {Qt::Key_Pause, 6},     {Qt::Key_CapsLock, 7},     {Qt::Key_Escape, 8},
        {Qt::Key_Space, 9},     {Qt::Key_PageUp, 10},      {Qt::Key_PageDown, 11},
        {Qt::Key_End, 12},      {Qt::Key_Home, 13},        {Qt::Key_Left, 14},
        {Qt::Key_Up, 15},       {Qt::Key_Right, 16},       {Qt::Key_Down, 17},
        {Qt::Key_Select, 18},   {Qt::Key_Execute, 19},     {Qt::Key_Print, 20},
        {Qt::Key_Insert, 21},   {Qt::Key_Delete, 22},      {Qt::Key_Help, 23},
        {Qt::Key_NumLock, 100}, {Qt::Key_ScrollLock, 101}, {Qt::Key_Menu, 102}};
    for (const auto& [key, number] : kOthers)
        if (key == qtKey)
            return number;
    // 0 is the entry "None", which the list treats as no key.
    return 0;
}

QString HotKeySection(const HotKey& key)
{
    QString prefix;
    const struct
    {
        int flag;
        const char* name;
    } order[] = {{HotKey::Shift, "Shift"},
                 {HotKey::Control, "Control"},
                 {HotKey::Alt, "Alt"},
                 {HotKey::Super, "Win"}};
    // The fixed order gives equal combinations equal names: Control, Alt and S make
    // "ControlAlt_S", a bare F5 stays "F5".
    for (const auto& m : order)
        if (key.modifiers & m.flag)
            prefix += QLatin1String(m.name);
    const QString name = HotKeyName(key.keyNumber);
    return prefix.isEmpty() ? name : prefix + QLatin1Char('_') + name;
}

HotKeyList::~HotKeyList()
{
    Clear();
}

HotKey& HotKeyList::Add()
{
    HotKey key;
    // Clear does not reset the counter, so a late Fire or Refused for a key dropped by a reload
    // matches no new key.
    key.id = mNextId++;
    mKeys.push_back(key);
    return mKeys.back();
}

void HotKeyList::Clear()
{
    // Registrations are released before the entries go, because the ids needed for it are lost
    // with them.
    for (HotKey& key : mKeys)
        if (key.registered && mGrabber)
            mGrabber->Unregister(key.id);
    mKeys.clear();
}

void HotKeyList::SetOn(int index, bool on)
{
    HotKey& key = mKeys.at(std::size_t(index));
    if (key.on == on)
        return;
    key.on = on;
    // `on` is already set here, so a failed registration leaves the key on but not registered.
    // Switching off resets `registered` only when the grabber reports success.
    if (on && key.keyNumber != 0 && mGrabber)
        key.registered = mGrabber->Register(key.id, key.modifiers, key.keyNumber);
    else if (!on && key.registered && mGrabber && mGrabber->Unregister(key.id))
        key.registered = false;
}

void HotKeyList::SetKey(int index, int keyNumber)
{
    HotKey& key = mKeys.at(std::size_t(index));
    key.keyNumber = keyNumber >= 0 && keyNumber < HotKeyCount() ? keyNumber : 0;
    if (key.keyNumber == 0) {
        // An entry without a key is switched off, which also releases a registration it still
        // holds.
        SetOn(index, false);
        key.modifiers = 0;
    }
}

void HotKeyList::SetModifiers(int index, int modifiers)
{
    HotKey& key = mKeys.at(std::size_t(index));
    // Modifiers are ignored while there is no key, so SetKey has to come first. The mask keeps the
    // low four bits, so 18 would become 2.
    if (key.keyNumber != 0)
        key.modifiers = modifiers & 15;
}

void HotKeyList::Fire(int id)
{
    for (int i = 0; i < Count(); ++i)
        if (mKeys[std::size_t(i)].id == id)
            Q_EMIT pressed(i);
}

void HotKeyList::Refused(int id)
{
    for (HotKey& key : mKeys)
        if (key.id == id)
            key.registered = false;
}

void HotKeyList::Load(const QString& file)
{
    Clear();
    // A hot-key file is a few hundred bytes; a huge one, or one that is no
    // file, is not ours.
    QByteArray bytes;
    if (ReadRegularFile(file, 1 << 16, bytes).isEmpty()) {
        int current = -1;
        bool enabled = false;
        // Registration waits for the end of a section, so that it sees the final key and
        // modifiers. It runs at the next header and once after the loop for the last section.
        const auto finish = [&] {
            if (current >= 0 && enabled)
                SetOn(current, true);
        };
        for (const QByteArray& raw : bytes.split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
                finish();
                // The brackets alone start a new entry; the name between them is not read.
                Add();
                current = Count() - 1;
                enabled = false;
                continue;
            }
            const int equals = line.indexOf(QLatin1Char('='));
            if (current < 0 || equals <= 0)
                continue;
            const QString name = line.left(equals).trimmed();
            // Text that is not a number reads as 0, which means no key or a flag that is off.
            const int value = line.mid(equals + 1).trimmed().toInt();
            const struct
            {
                const char* name;
                int flag;
            } modifiers[] = {{"Shift", HotKey::Shift},
                             {"Control", HotKey::Control},
                             {"Alt", HotKey::Alt},
                             {"Win", HotKey::Super}};
            if (name.compare(QLatin1String("Virtkey"), Qt::CaseInsensitive) == 0)
                SetKey(current, value);
            else if (name.compare(QLatin1String("Enabled"), Qt::CaseInsensitive) == 0)
                enabled = value != 0;
            // Flags add up: Control=1 and Alt=1 give both. Virtkey must stand above them in the
            // section, as Save writes it, because SetModifiers ignores an entry without a key.
            for (const auto& m : modifiers)
                if (name.compare(QLatin1String(m.name), Qt::CaseInsensitive) == 0 && value != 0)
                    SetModifiers(current, At(current).modifiers | m.flag);
        }
        finish();
    }
    // With fewer than three entries the whole list gives way to the defaults, including one or two
    // that were read. Clear releases those first, and the defaults are written to the file.
    if (Count() < 3) {
        Clear();
        const int ctrlAlt = HotKey::Control | HotKey::Alt;
        // Positions in the name table: 34 + 18, 34 + 7 and 34 + 0.
        for (const int keyNumber : {52, 41, 34}) { // S, H, A
            Add();
            SetKey(Count() - 1, keyNumber);
            SetModifiers(Count() - 1, ctrlAlt);
            SetOn(Count() - 1, true);
        }
        Save(file);
    }
}

QString HotKeyList::Save(const QString& file) const
{
    // One section per hot key; two of the same name share one, the later
    // values winning.
    QStringList order;
    std::vector<QString> bodies;
    for (const HotKey& key : mKeys) {
        const QString section = HotKeySection(key);
        // Enabled stores `on` and not `registered`, so a key that was refused is tried again at
        // the next load.
        const QString body =
            QStringLiteral("Virtkey=%1\nShift=%2\nControl=%3\nAlt=%4\nWin=%5\nEnabled=%6\n")
                .arg(key.keyNumber)
                .arg(key.modifiers & HotKey::Shift ? 1 : 0)
                .arg(key.modifiers & HotKey::Control ? 1 : 0)
                .arg(key.modifiers & HotKey::Alt ? 1 : 0)
                .arg(key.modifiers & HotKey::Super ? 1 : 0)
                .arg(key.on ? 1 : 0);
        const qsizetype at = order.indexOf(section);
        if (at >= 0) {
            // The section keeps the place of its first key, and only its body is exchanged.
            bodies[std::size_t(at)] = body;
        } else {
            order << section;
            bodies.push_back(body);
        }
    }
    QString text;
    for (qsizetype i = 0; i < order.size(); ++i)
        text += QStringLiteral("[%1]\n").arg(order[i]) + bodies[std::size_t(i)] + QLatin1Char('\n');
    const QByteArray bytes = text.toUtf8();
    return WriteFileAtomically(file, [&bytes](QIODevice& out) { out.write(bytes); });
}

} // namespace quill
