// The hot-key list: its key table, its file, the defaults and registration.
#include "presentation/hot_keys.h"
#include "support/qt_print.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

namespace quill {

namespace {

// Records what the desktop is asked; refuses the key numbers it is told to.
class FakeGrabber final : public HotKeyGrabber
{
public:
    // The attempt is logged before it is decided, so refused keys appear in the calls too. Id 0
    // with modifiers 6 and key 52 is logged as "+0 6 52".
    bool Register(int id, int modifiers, int keyNumber) override
    {
        calls << QStringLiteral("+%1 %2 %3").arg(id).arg(modifiers).arg(keyNumber);
        if (refused.count(keyNumber))
            return false;
        held.insert(id);
        return true;
    }
    // Releasing an id that is not held is still logged, but returns false.
    bool Unregister(int id) override
    {
        calls << QStringLiteral("-%1").arg(id);
        return held.erase(id) > 0;
    }
    QStringList calls;
    std::set<int> held;
    std::set<int> refused;
};

// A file that cannot be opened reads as empty text, so the expectation on its content fails
// instead of the helper.
QString Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(HotKeys, KeyTableAndSectionNames)
{
    EXPECT_EQ(HotKeyCount(), 103);
    // Letters and function keys have consecutive numbers: S is 34 + 18 = 52, and F24 is 76 + 23 =
    // 99.
    const struct
    {
        int number;
        const char* name;
    } table[] = {{0, "None"}, {9, "Space"},     {18, "Select"},  {24, "0"},      {34, "A"},
                 {52, "S"},   {59, "Z"},        {60, "Numpad0"}, {75, "Divide"}, {76, "F1"},
                 {99, "F24"}, {100, "Numlock"}, {102, "Apps"}};
    for (const auto& entry : table)
        EXPECT_EQ(HotKeyName(entry.number), QLatin1String(entry.name)) << entry.number;
    // There are 103 entries counted from 0, so 102 is the last valid number and 103 has no name.
    EXPECT_EQ(HotKeyName(103), QString());
    HotKey key;
    EXPECT_EQ(HotKeySection(key), QStringLiteral("None"));
    key.keyNumber = 52;
    key.modifiers = HotKey::Control | HotKey::Alt;
    EXPECT_EQ(HotKeySection(key), QStringLiteral("ControlAlt_S"));
    // The order of the name parts is fixed and does not follow the flags as written here: Shift
    // comes before Super, which is spelled Win.
    key.modifiers = HotKey::Super | HotKey::Shift;
    EXPECT_EQ(HotKeySection(key), QStringLiteral("ShiftWin_S"));
    key.modifiers = 0;
    EXPECT_EQ(HotKeySection(key), QStringLiteral("S"));
}

TEST(HotKeys, AFirstStartRegistersAndWritesTheThreeDefaults)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("quillmate_hotkey_pro.dsk"));
    FakeGrabber desktop;
    desktop.refused = {41}; // another program holds Ctrl+Alt+H
    {
        // The list gets a scope of its own so that its end can be watched from outside. The
        // grabber is declared before it because the list keeps using it until then.
        HotKeyList keys(&desktop);
        // No file exists yet, so Load falls back on the defaults, asks for each in list order and
        // writes them out.
        keys.Load(file);
        ASSERT_EQ(keys.Count(), 3);
        EXPECT_EQ(desktop.calls, (QStringList{QStringLiteral("+0 6 52"), QStringLiteral("+1 6 41"),
                                              QStringLiteral("+2 6 34")}));
        EXPECT_TRUE(keys.At(0).registered);
        EXPECT_TRUE(keys.At(1).on) << "a refused key stays on";
        EXPECT_FALSE(keys.At(1).registered);
        const QString text = Read(file);
        EXPECT_TRUE(text.startsWith(QStringLiteral(
            "[ControlAlt_S]\nVirtkey=52\nShift=0\nControl=1\nAlt=1\nWin=0\nEnabled=1\n")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("[ControlAlt_H]")));
        EXPECT_TRUE(text.contains(QStringLiteral("[ControlAlt_A]")));

        int fired = 0;
        QObject::connect(&keys, &HotKeyList::pressed, &keys, [&](int index) {
            if (index == 2)
                ++fired;
        });
        // Fire takes the id of a registration, while the signal carries the position in the list.
        // The id 99 belongs to no entry, so the count stays at one.
        keys.Fire(keys.At(2).id);
        keys.Fire(99);
        EXPECT_EQ(fired, 1);

        // No key: off, unregistered, modifiers gone.
        desktop.calls.clear();
        // Key number 0 means no key. Taking the key away must release the registration at once,
        // which the single call "-0" shows.
        keys.SetKey(0, 0);
        EXPECT_FALSE(keys.At(0).on);
        EXPECT_EQ(keys.At(0).modifiers, 0);
        EXPECT_EQ(desktop.calls, QStringList{QStringLiteral("-0")});
        keys.SetOn(0, true);
        EXPECT_FALSE(keys.At(0).registered) << "a hot key without a key is never registered";
    }
    EXPECT_TRUE(desktop.held.empty()) << "registrations end with the list";
}

TEST(HotKeys, TwoKeysOfOneSectionShareItAndTheDefaultsComeBack)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("keys.dsk"));
    FakeGrabber desktop;
    HotKeyList keys(&desktop);
    keys.Load(file);
    // The second entry keeps its place in the list, but its section name becomes ControlAlt_S like
    // the first one's. The file can therefore hold only two different sections for three entries.
    keys.SetKey(1, 52); // the same combination as the first
    keys.SetModifiers(1, HotKey::Control | HotKey::Alt);
    ASSERT_TRUE(keys.Save(file).isEmpty());
    EXPECT_EQ(Read(file).count(QStringLiteral("[ControlAlt_S]")), 1);

    // The first list is still alive and holds its ids. The fake grabber accepts an id again, so
    // both lists can register.
    HotKeyList again(&desktop);
    again.Load(file);
    ASSERT_EQ(again.Count(), 3);
    EXPECT_EQ(HotKeySection(again.At(1)), QStringLiteral("ControlAlt_H")) << "defaults back";

    // A file of the user's own keys is read as written.
    {
        // The inner scope closes the file, so that everything is written before Load reads it.
        QFile own(file);
        ASSERT_TRUE(own.open(QIODevice::WriteOnly));
        // Modifiers left out of a section count as not pressed: the first one names neither Alt
        // nor Win and loads as Shift and Control.
        own.write("[ShiftControl_F5]\nVirtkey=80\nShift=1\nControl=1\nEnabled=1\n"
                  "[Alt_Space]\nVirtkey=9\nAlt=1\nEnabled=0\n"
                  "[None]\nVirtkey=0\nEnabled=1\n");
    }
    HotKeyList own(&desktop);
    own.Load(file);
    ASSERT_EQ(own.Count(), 3);
    EXPECT_EQ(own.At(0).keyNumber, 80);
    EXPECT_EQ(own.At(0).modifiers, HotKey::Shift | HotKey::Control);
    EXPECT_TRUE(own.At(0).registered);
    EXPECT_FALSE(own.At(1).on);
    // Being on and being registered are separate: the entry stays on as the file says, but with
    // key number 0 there is nothing to register.
    EXPECT_TRUE(own.At(2).on);
    EXPECT_FALSE(own.At(2).registered);
}

TEST(HotKeys, KeysFromTheKeyboardFindTheirNumbers)
{
    // The keypad flag tells equal Qt keys apart: Key_5 is 24 + 5 = 29 on the main block and 60 + 5
    // = 65 on the keypad. Keys without an entry, such as a lone Shift, give 0.
    const struct
    {
        int qtKey;
        bool keypad;
        int number;
    } table[] = {
        {Qt::Key_A, false, 34},       {Qt::Key_S, false, 52},      {Qt::Key_5, false, 29},
        {Qt::Key_5, true, 65},        {Qt::Key_F5, false, 80},     {Qt::Key_F24, false, 99},
        {Qt::Key_Space, false, 9},    {Qt::Key_PageUp, false, 10}, {Qt::Key_Print, false, 20},
        {Qt::Key_Asterisk, true, 70}, {Qt::Key_Menu, false, 102},  {Qt::Key_Eacute, false, 0},
        {Qt::Key_Shift, false, 0}};
    for (const auto& entry : table) {
        EXPECT_EQ(HotKeyNumberOf(entry.qtKey, entry.keypad), entry.number) << entry.qtKey;
        if (entry.number) {
            EXPECT_FALSE(HotKeyName(entry.number).isEmpty());
        }
    }
}

} // namespace quill
