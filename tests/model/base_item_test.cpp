/*
 * Checks how items get and keep their ids: new ones are distinct, a well-formed id is stored in
 * upper case, and a malformed one is replaced by a fresh id. It also checks that a manager refuses
 * to be built without a kernel.
 */
#include "base/errors.h"
#include "model/base_item.h"
#include "support/qt_print.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace quill {

namespace {
// Upper case only, anchored at both ends: 32 digits, 4 hyphens and 2 braces make the 38 characters
// checked below.
const QRegularExpression
    kIdForm(QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
}

TEST(BaseItem, NewItemsHaveDistinctIdsInTheBracedUpperCaseForm)
{
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i) {
        BaseItem item;
        const QString id = item.GetId();
        EXPECT_EQ(id.size(), 38);
        EXPECT_TRUE(kIdForm.match(id).hasMatch()) << id.toStdString();
        EXPECT_FALSE(seen.contains(id));
        seen.insert(id);
        EXPECT_TRUE(item.GetName().isEmpty());
    }
}

TEST(BaseItem, SetIdAcceptsAnyCaseAndStoresUpperCase)
{
    BaseItem item;
    item.SetId(QStringLiteral("{0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d}"));
    EXPECT_EQ(item.GetId(), QStringLiteral("{0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D}"));
    item.SetId(QStringLiteral("{00000000-0000-0000-0000-000000000000}"));
    EXPECT_EQ(item.GetId(), QStringLiteral("{00000000-0000-0000-0000-000000000000}"));
}

TEST(BaseItem, MalformedIdGivesAFreshIdEachTime)
{
    const char* malformed[] = {
        "",
        "{0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5}",  // truncated
        "{0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5G}", // not hexadecimal
        "0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D",   // no braces
        "{0A1B2C3D4E5F6A7B8C9D0E1F2A3B4C5D}",     // no hyphens
        "not an identifier at all",
    };
    for (const char* text : malformed) {
        BaseItem item;
        const QString before = item.GetId();
        item.SetId(QString::fromLatin1(text));
        const QString first = item.GetId();
        // The same bad text is set twice, so an id derived from the text, or the old id kept,
        // would fail the comparisons.
        item.SetId(QString::fromLatin1(text));
        const QString second = item.GetId();
        EXPECT_TRUE(kIdForm.match(first).hasMatch()) << text;
        EXPECT_NE(first, before) << text;
        EXPECT_NE(second, first) << text;
    }
}

TEST(BaseManager, NeedsAKernel)
{
    // Only ProgrammingError is caught; reaching FAIL means the constructor accepted the null
    // pointer.
    try {
        BaseManager manager(nullptr);
        FAIL() << "a manager without a kernel was created";
    } catch (const ProgrammingError& e) {
        EXPECT_EQ(e.Unit(), QStringLiteral("TMInterface"));
    }
}

} // namespace quill
