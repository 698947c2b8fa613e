/*
 * Stores named grid layouts and remembers which one is current for each view kind. The vector owns
 * the layouts, while the map holds plain pointers into it, so a mapping must go before or together
 * with its layout. Changes of the current layout pass through SetCurrent, which raises
 * OnCurrentChanged; deleting and clearing drop mappings without raising it. SaveTo and LoadFrom
 * share one field order and refer to the current layouts by name.
 */
#include "column_list.h"

#include "base/archive.h"

#include <algorithm>

namespace quill {

namespace {
QString KindKey(std::int32_t kind)
{
    return QString::number(kind);
}
} // namespace

Column& ColumnList::AddColumn()
{
    // The reference handed out is good until the next AddColumn, which may move the columns.
    mColumns.emplace_back();
    return mColumns.back();
}

ColumnList* ColumnListList::Items(int index) const
{
    return index >= 0 && index < Count() ? mItems[static_cast<std::size_t>(index)].get() : nullptr;
}

ColumnList* ColumnListList::FindByName(const QString& name) const
{
    // Ignoring case here is what makes "Main" and "MAIN" the same layout for AddNamed,
    // DeleteByName and LoadFrom.
    for (const auto& layout : mItems)
        if (layout->Name.compare(name, Qt::CaseInsensitive) == 0)
            return layout.get();
    return nullptr;
}

ColumnList* ColumnListList::AddNamed(const QString& name)
{
    if (FindByName(name))
        return nullptr;
    mItems.push_back(std::make_unique<ColumnList>());
    mItems.back()->Name = name;
    return mItems.back().get();
}

bool ColumnListList::DeleteByName(const QString& name)
{
    ColumnList* layout = FindByName(name);
    if (!layout)
        return false;
    // Mappings go first, while the layout still exists, and the whole map is searched because
    // several kinds may point to it. A kind left unmapped gets a new choice at the next CurrentOf.
    for (auto it = mCurrent.begin(); it != mCurrent.end();)
        it = it->second == layout ? mCurrent.erase(it) : std::next(it);
    mItems.erase(std::find_if(mItems.begin(), mItems.end(),
                              [layout](const auto& l) { return l.get() == layout; }));
    return true;
}

int ColumnListList::CountOfKind(std::int32_t kind) const
{
    return static_cast<int>(std::count_if(mItems.begin(), mItems.end(),
                                          [kind](const auto& l) { return l->ViewKind == kind; }));
}

ColumnList* ColumnListList::ItemOfKind(std::int32_t kind, int n) const
{
    for (const auto& layout : mItems)
        if (layout->ViewKind == kind && n-- == 0)
            return layout.get();
    return nullptr;
}

int ColumnListList::IndexInKind(const ColumnList* layout, std::int32_t kind) const
{
    // The reverse of ItemOfKind: for layouts of kinds 0, 1, 1 the third has index 1 within kind 1.
    // A layout of another kind gives -1.
    int n = 0;
    for (const auto& l : mItems) {
        if (l->ViewKind != kind)
            continue;
        if (l.get() == layout)
            return n;
        ++n;
    }
    return -1;
}

ColumnList* ColumnListList::CurrentOf(std::int32_t kind)
{
    auto it = mCurrent.find(KindKey(kind));
    if (it != mCurrent.end())
        return it->second;
    // Nothing is mapped yet, so this lookup stores its choice and may raise OnCurrentChanged;
    // MappedCurrent does neither.
    ColumnList* first = ItemOfKind(kind, 0);
    if (first)
        SetCurrent(kind, first);
    return first;
}

ColumnList* ColumnListList::MappedCurrent(std::int32_t kind) const
{
    auto it = mCurrent.find(KindKey(kind));
    return it != mCurrent.end() ? it->second : nullptr;
}

void ColumnListList::SetCurrent(std::int32_t kind, ColumnList* layout)
{
    const QString key = KindKey(kind);
    auto it = mCurrent.find(key);
    // Read before the map changes, since the erase below invalidates the iterator.
    const ColumnList* old = it != mCurrent.end() ? it->second : nullptr;
    const bool wasMapped = it != mCurrent.end();
    if (layout)
        mCurrent[key] = layout;
    else if (wasMapped)
        mCurrent.erase(it);
    // The map is already updated, so a handler that asks for the current layout gets the new one.
    // Setting the same layout again stays silent.
    if (old != layout || (!wasMapped && layout)) {
        if (OnCurrentChanged)
            OnCurrentChanged(kind);
    }
}

void ColumnListList::Clear()
{
    mCurrent.clear();
    mItems.clear();
}

void ColumnListList::LoadFrom(Archive& arch)
{
    Clear();
    try {
        const std::int32_t count = arch.ReadInt32();
        // The least a layout takes: name, kind, column count and sort text at four bytes each.
        // With 100 bytes left, a count above 6 is refused.
        constexpr qint64 kMinLayout = 4 + 4 + 4 + 4;
        if (count < 0 || count > arch.BytesLeft() / kMinLayout)
            throw ArchReadError("layout count out of range");
        for (std::int32_t i = 0; i < count; ++i) {
            auto layout = std::make_unique<ColumnList>();
            layout->Name = arch.ReadString();
            layout->ViewKind = arch.ReadInt32();
            const std::int32_t columns = arch.ReadInt32();
            constexpr qint64 kMinColumn = 4 + 1 + 4 + 4;
            if (columns < 0 || columns > arch.BytesLeft() / kMinColumn)
                throw ArchReadError("column count out of range");
            for (std::int32_t c = 0; c < columns; ++c) {
                Column& column = layout->AddColumn();
                column.Name = arch.ReadString();
                column.Visible = arch.ReadByte() != 0;
                column.Width = arch.ReadInt32();
                column.GroupIndex = arch.ReadInt32();
            }
            // SaveTo ends each line with a line break, so "0=1\r\n2=2\r\n" would split into three
            // parts, the last one empty, without SkipEmptyParts.
            layout->SortLines = arch.ReadString().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
            mItems.push_back(std::move(layout));
        }
        for (std::int32_t kind : {0, 1}) {
            // An empty or unknown name leaves the kind unmapped.
            const QString name = arch.ReadString();
            ColumnList* layout = name.isEmpty() ? nullptr : FindByName(name);
            if (layout)
                SetCurrent(kind, layout);
        }
    } catch (const ArchReadError&) {
        // Drops the layouts read so far, so the caller is left with an empty store and not half of
        // one.
        Clear();
        throw;
    }
}

void ColumnListList::SaveTo(Archive& arch) const
{
    arch.WriteInt32(Count());
    for (const auto& layout : mItems) {
        arch.WriteString(layout->Name);
        arch.WriteInt32(layout->ViewKind);
        arch.WriteInt32(static_cast<std::int32_t>(layout->Columns().size()));
        for (const Column& column : layout->Columns()) {
            arch.WriteString(column.Name);
            arch.WriteByte(column.Visible ? 1 : 0);
            arch.WriteInt32(column.Width);
            arch.WriteInt32(column.GroupIndex);
        }
        QString lines;
        for (const QString& line : layout->SortLines)
            lines += line + QStringLiteral("\r\n");
        arch.WriteString(lines);
    }
    for (std::int32_t kind : {0, 1}) {
        auto it = mCurrent.find(KindKey(kind));
        // An unmapped kind still writes an empty name, because LoadFrom reads exactly two.
        arch.WriteString(it != mCurrent.end() ? it->second->Name : QString());
    }
}

} // namespace quill
