/*
 * Exercises a store of named column layouts: lookup by name, the current layout of each view kind,
 * and the stored bytes. Layouts are added through the store, and the tests fill in the returned
 * pointers directly. Load and Save run the store through an Archive over a memory buffer, so exact
 * bytes can be compared with those from ByteWriter. Asking for a current layout can itself choose
 * one and raise OnCurrentChanged, so the order of calls decides how many events a test sees.
 */
#include "base/archive.h"
#include "kernel/column_list.h"
#include "support/byte_writer.h"
#include "support/qt_print.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace quill {

namespace {

void Load(ColumnListList& store, const QByteArray& bytes)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    Archive arch(&buffer);
    store.LoadFrom(arch);
}

QByteArray Save(const ColumnListList& store)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    Archive arch(&buffer);
    store.SaveTo(arch);
    return buffer.data();
}

} // namespace

TEST(ColumnLayout, NamesAreCaseInsensitive)
{
    ColumnListList store;
    ColumnList* work = store.AddNamed(QStringLiteral("Work"));
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(store.FindByName(QStringLiteral("work")), work);
    EXPECT_EQ(store.AddNamed(QStringLiteral("WORK")), nullptr);
    EXPECT_EQ(store.Count(), 1);
    EXPECT_TRUE(store.DeleteByName(QStringLiteral("wOrK")));
    EXPECT_FALSE(store.DeleteByName(QStringLiteral("Work")));
    // The old pointer went with the deleted layout, so work is assigned anew before it is used
    // again.
    work = store.AddNamed(QStringLiteral("x"));
    EXPECT_EQ(work, store.Items(0));
    EXPECT_EQ(work->AddColumn().GroupIndex, -1);
}

TEST(ColumnLayout, CurrentLayoutPerKind)
{
    ColumnListList store;
    QList<int> changes;
    store.OnCurrentChanged = [&](std::int32_t kind) { changes << kind; };
    ColumnList* a = store.AddNamed(QStringLiteral("A"));
    ColumnList* other = store.AddNamed(QStringLiteral("Other"));
    other->ViewKind = 1;
    ColumnList* b = store.AddNamed(QStringLiteral("B"));
    EXPECT_EQ(store.CountOfKind(0), 2);
    EXPECT_EQ(store.ItemOfKind(0, 1), b);
    EXPECT_EQ(store.ItemOfKind(0, 2), nullptr);
    // B is third in the store but has index 1 here, because Other, which stands between A and B,
    // is of kind 1 and is not counted.
    EXPECT_EQ(store.IndexInKind(b, 0), 1);
    EXPECT_EQ(store.IndexInKind(other, 0), -1);

    EXPECT_EQ(store.CurrentOf(0), a); // the first becomes current
    EXPECT_EQ(changes, QList<int>{0});
    store.SetCurrent(0, a);
    EXPECT_EQ(changes.size(), 1); // no change, no event
    store.SetCurrent(0, b);
    EXPECT_EQ(changes.size(), 2);

    // Deleting the current layout makes kind 0 fall back to A, which adds the third event.
    store.DeleteByName(QStringLiteral("B"));
    EXPECT_EQ(store.CurrentOf(0), a);
    EXPECT_EQ(changes, (QList<int>{0, 0, 0}));
    EXPECT_EQ(store.CurrentOf(2), nullptr);
}

TEST(ColumnLayout, StoredFormAndRoundTrip)
{
    ColumnListList store;
    ColumnList* work = store.AddNamed(QStringLiteral("Work"));
    Column& name = work->AddColumn();
    name.Name = QStringLiteral("colName");
    name.Width = 200;
    Column& due = work->AddColumn();
    due.Name = QStringLiteral("colDue");
    due.Visible = false;
    due.Width = 80;
    due.GroupIndex = 0;
    work->SortLines = {QStringLiteral("3=1"), QStringLiteral("5=2")};
    ColumnList* plain = store.AddNamed(QStringLiteral("Plain"));
    plain->ViewKind = 1;
    store.SetCurrent(1, plain);

    // A layout is stored as name, kind and column count, then its columns, then the sort lines as
    // one text with CRLF after each line.
    ByteWriter expected;
    expected.i32(2).str("Work").i32(0).i32(2);
    expected.str("colName").u8(1).i32(200).i32(-1);
    expected.str("colDue").u8(0).i32(80).i32(0);
    expected.str("3=1\r\n5=2\r\n");
    expected.str("Plain").i32(1).i32(0).str("");
    // The current names of kinds 0 and 1 end the data. Kind 0 was neither set nor asked for, so
    // its name is empty although Work is of that kind.
    expected.str("").str("Plain");
    EXPECT_EQ(Save(store).toHex(), expected.bytes().toHex());

    ColumnListList loaded;
    Load(loaded, expected.bytes());
    ASSERT_EQ(loaded.Count(), 2);
    EXPECT_EQ(Save(loaded), expected.bytes());
    EXPECT_EQ(loaded.Items(0)->SortLines, work->SortLines);
    EXPECT_EQ(loaded.CurrentOf(1), loaded.Items(1));
}

TEST(ColumnLayout, UnknownCurrentNameAndDamagedData)
{
    ColumnListList store;
    Load(store, ByteWriter().i32(1).str("A").i32(0).i32(0).str("").str("Gone").str("").bytes());
    ASSERT_EQ(store.Count(), 1);
    int changes = 0;
    store.OnCurrentChanged = [&](std::int32_t) { ++changes; };
    EXPECT_EQ(store.CurrentOf(0), store.Items(0)); // unmapped until asked
    EXPECT_EQ(changes, 1);

    const QByteArray damaged[] = {
        ByteWriter().i32(1000000).bytes(), ByteWriter().i32(1).str("A").i32(0).i32(-1).bytes(),
        ByteWriter().i32(1).str("A").i32(0).i32(500000).str("x").bytes(),
        ByteWriter().i32(1).str("A").i32(0).i32(0).str("").bytes(), // current names missing
    };
    for (const QByteArray& bytes : damaged) {
        ColumnListList s;
        // The layout added beforehand must be gone too: a failed load leaves an empty store,
        // neither the old content nor the part already read.
        s.AddNamed(QStringLiteral("kept?"));
        EXPECT_THROW(Load(s, bytes), ArchReadError);
        EXPECT_EQ(s.Count(), 0);
    }
}

} // namespace quill
