// Notes in RichEdit's RTF: fixtures written the way WordPad writes them,
// round trips through the writer, and input meant to break the reader.
#include "presentation/rtf_codec.h"
#include "support/qt_print.h"

#include <QColor>
#include <QFile>
#include <QFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <ostream>
#include <vector>

namespace quill {

namespace {

// Checks the RTF reader and writer by way of QTextDocument. Sources come from fixture files or
// literals and go through Rtf::Read; the result is then flattened, by Blocks() for the text alone
// or by Paragraphs() for text with formats, and compared with runs built by Plain(), Styled() and
// Colored(). The writer tests look for exact pieces of RTF in the output of Rtf::Write, and the
// round trips read that output back and compare the two flattened documents. A new format has to
// be added to the flattened types too, or the comparisons will not notice its loss.
QString Fixture(const char* name)
{
    QFile file(QStringLiteral(QUILL_FIXTURES_DIR "/rtf/") + QString::fromLatin1(name));
    // A function that returns a value cannot use ASSERT, so a missing file is recorded as a
    // failure and the test goes on with an empty string.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    // Latin-1 turns every byte into the character of the same number, so the reader gets the
    // file's bytes unchanged and does the code page decoding itself.
    return QString::fromLatin1(file.readAll());
}

// The tests that run over all fixtures use this list, while the expected texts stand in a table of
// their own in the first read test. A new fixture belongs in both.
const char* const kFixtures[] = {"styles.rtf",  "alignment.rtf",    "bullets.rtf", "cyrillic.rtf",
                                 "unicode.rtf", "destinations.rtf", "japanese.rtf"};

// Gives one string for each paragraph. An empty paragraph gives an empty string, and since a
// QTextDocument has at least one block, even an empty document gives one entry. A line break
// inside a paragraph stays in its string as U+2028.
QStringList Blocks(const QTextDocument& document)
{
    QStringList blocks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        blocks.append(block.text());
    return blocks;
}

// The blocks are returned whether or not the read succeeded; a caller that cares passes `read` to
// learn which.
QStringList ReadBlocks(const QString& source, bool* read = nullptr)
{
    QTextDocument document;
    const bool ok = Rtf::Read(source, document);
    if (read)
        *read = ok;
    return Blocks(document);
}

// One fragment with what the codec carries, defaults resolved against the
// document's font so that "not set" and "set to the default" compare equal.
struct TextRun
{
    QString text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QString family;
    qreal points = 0;
    QString color; // empty when automatic

    // Compares every field, the point size exactly. The sizes used here are whole or half points,
    // which a qreal holds without rounding.
    bool operator==(const TextRun&) const = default;
};

// GoogleTest finds this overload through the namespace of the type and uses it to show runs in
// failure messages instead of raw bytes.
void PrintTo(const TextRun& run, std::ostream* os)
{
    *os << '"' << run.text.toStdString() << '"' << (run.bold ? " bold" : "")
        << (run.italic ? " italic" : "") << (run.underline ? " underline" : "") << ' '
        << run.family.toStdString() << ' ' << run.points << "pt " << run.color.toStdString();
}

// A block reduced to plain values. Lists are told apart by an index and not by a pointer, so that
// paragraphs of two different documents can be compared.
struct Paragraph
{
    // Holds the Qt::Alignment flag as a number.
    int alignment = 0;
    int listStyle = 0; // 0: not in a list
    int list = -1;     // which list of the document, in order of appearance
    std::vector<TextRun> runs;

    bool operator==(const Paragraph&) const = default;
};

void PrintTo(const Paragraph& paragraph, std::ostream* os)
{
    *os << "align " << paragraph.alignment << " list " << paragraph.list << " style "
        << paragraph.listStyle << ':';
    for (const TextRun& run : paragraph.runs) {
        *os << "\n  ";
        PrintTo(run, os);
    }
}

// Flattens one fragment. The default font is passed in because a fragment's format holds only what
// was set on it.
TextRun TextRunOf(const QTextFragment& fragment, const QFont& defaultFont)
{
    const QTextCharFormat format = fragment.charFormat();
    TextRun run;
    run.text = fragment.text();
    // Any weight from Bold upwards counts as bold, since RTF's \b is a plain on or off switch.
    run.bold = format.fontWeight() >= QFont::Bold;
    run.italic = format.fontItalic();
    run.underline = format.fontUnderline();
    // The property holds a list of families in order of preference, of which the first is
    // compared. It is empty when no family was set.
    const QStringList families = format.property(QTextFormat::FontFamilies).toStringList();
    run.family = families.isEmpty() ? defaultFont.family() : families.first();
    // An unset size reads as 0, which is why a size that is not positive falls back to the default
    // font.
    run.points = format.fontPointSize() > 0 ? format.fontPointSize() : defaultFont.pointSizeF();
    // Without a foreground brush the colour is automatic and stays empty. Otherwise name() gives
    // it as #rrggbb in lower case, the form Colored() expects.
    if (format.foreground().style() != Qt::NoBrush)
        run.color = format.foreground().color().name();
    return run;
}

// Qt splits a block into fragments where the format changes, so the number of runs also tells
// whether a format started and ended at the right character. An empty block gives no runs.
std::vector<TextRun> Runs(const QTextBlock& block)
{
    std::vector<TextRun> runs;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        runs.push_back(TextRunOf(it.fragment(), block.document()->defaultFont()));
    return runs;
}

// Walks the blocks once and numbers the lists as they turn up: the first list met is 0, the next
// new one is 1, and a paragraph of a list met before gets that list's number again.
std::vector<Paragraph> Paragraphs(const QTextDocument& document)
{
    std::vector<Paragraph> paragraphs;
    std::vector<const QTextList*> lists;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        Paragraph paragraph;
        paragraph.alignment =
            static_cast<int>(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask);
        if (const QTextList* list = block.textList()) {
            paragraph.listStyle = list->format().style();
            auto found = std::find(lists.begin(), lists.end(), list);
            // insert() returns the place of the new element. An iterator from before the insertion
            // could be invalid once the vector has grown.
            if (found == lists.end())
                found = lists.insert(lists.end(), list);
            paragraph.list = static_cast<int>(found - lists.begin());
        }
        paragraph.runs = Runs(block);
        paragraphs.push_back(paragraph);
    }
    return paragraphs;
}

// True for an empty string as well.
bool IsAscii(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Gives the written text after the header, so that a test need not repeat the font table. The
// closing brace of the document is still part of it.
QString Body(const QString& written)
{
    const qsizetype start = written.indexOf(QLatin1String("\\viewkind4\\uc1"));
    return start < 0 ? QString() : written.mid(start + 14).trimmed();
}

// The defaults, Tahoma at 8 points, are the basic format expected from the fixtures and from
// literals that set \fs16. The text is taken as UTF-8, so it can hold any script.
TextRun Plain(const char* text, const char* family = "Tahoma", qreal points = 8)
{
    TextRun run;
    run.text = QString::fromUtf8(text);
    run.family = QString::fromUtf8(family);
    run.points = points;
    return run;
}

// Uses the family and size defaults of Plain().
TextRun Styled(const char* text, bool bold, bool italic, bool underline)
{
    TextRun run = Plain(text);
    run.bold = bold;
    run.italic = italic;
    run.underline = underline;
    return run;
}

// Takes the run by value and returns the changed copy, so it can wrap Plain() directly.
TextRun Colored(TextRun run, const char* color)
{
    run.color = QString::fromLatin1(color);
    return run;
}

} // namespace

TEST(RtfReadTest, FixturesReadToTheirTextWithNothingOfTheMarkup)
{
    // The expected texts are whole paragraphs, so a font name, field instruction or bullet text
    // that leaked out of the markup would show up as a difference.
    const struct
    {
        const char* file;
        QStringList blocks;
    } cases[] = {
        {"styles.rtf",
         {QStringLiteral("Plain bold italic underlined both"), QStringLiteral("red and green big"),
          QStringLiteral("Arial ten back")}},
        {"alignment.rtf",
         {QStringLiteral("Left"), QStringLiteral("Centered"), QStringLiteral("Right"),
          QStringLiteral("Justified text"), QStringLiteral("Still justified"),
          QStringLiteral("Left again")}},
        {"bullets.rtf",
         {QStringLiteral("Shopping:"), QStringLiteral("Milk"), QStringLiteral("Bread"),
          QStringLiteral("Eggs"), QStringLiteral("Then:"), QStringLiteral("Cook"),
          QStringLiteral("Eat"), QStringLiteral("Done")}},
        {"cyrillic.rtf", {QStringLiteral("Привет, мир!"), QStringLiteral("Hello, été")}},
        {"unicode.rtf",
         {QStringLiteral("Greek αβγ, Hebrew שלום"), QStringLiteral("Emoji 😀 and CJK 日本"),
          QStringLiteral("Two € skipped"), QStringLiteral("Zero—skip")}},
        {"destinations.rtf",
         {QStringLiteral("Beforeafter"), QStringLiteral("See the site"),
          QStringLiteral("a\tb\u00a0cd {braces} and \\ backslash"), QStringLiteral("shown"),
          QStringLiteral("mark\u2028next")}},
        {"japanese.rtf", {QStringLiteral("日本語 text")}},
    };
    for (const auto& c : cases) {
        bool read = false;
        EXPECT_EQ(ReadBlocks(Fixture(c.file), &read), c.blocks) << c.file;
        EXPECT_TRUE(read) << c.file;
    }
}

TEST(RtfReadTest, CharacterFormatsFollowTheSwitches)
{
    QTextDocument document;
    ASSERT_TRUE(Rtf::Read(Fixture("styles.rtf"), document));
    const std::vector<Paragraph> paragraphs = Paragraphs(document);
    ASSERT_EQ(paragraphs.size(), 3u);

    // The spaces between the words are runs of their own because they lie outside the switches.
    // "both" is bold and italic, and the underline of the word before it has ended.
    const std::vector<TextRun> first = {Plain("Plain "), Styled("bold", true, false, false),
                                        Plain(" "),      Styled("italic", false, true, false),
                                        Plain(" "),      Styled("underlined", false, false, true),
                                        Plain(" "),      Styled("both", true, true, false)};
    EXPECT_EQ(paragraphs[0].runs, first);

    // " and " has no colour, so the text returns to automatic after the red. The last run changes
    // colour and size together and is therefore a single run.
    const std::vector<TextRun> second = {Colored(Plain("red"), "#ff0000"), Plain(" and "),
                                         Colored(Plain("green big", "Tahoma", 12), "#008000")};
    EXPECT_EQ(paragraphs[1].runs, second);

    // The last run is back at Tahoma and 8 points after the Arial passage.
    const std::vector<TextRun> third = {Plain("Arial ten", "Arial", 10), Plain(" back")};
    EXPECT_EQ(paragraphs[2].runs, third);
}

TEST(RtfReadTest, FontNamesAndFieldResultsKeepTheirFormat)
{
    QTextDocument japanese;
    ASSERT_TRUE(Rtf::Read(Fixture("japanese.rtf"), japanese));
    const std::vector<TextRun> runs = Runs(japanese.begin());
    ASSERT_EQ(runs.size(), 2u);
    // The family name itself is expected in Japanese characters, so names in the font table have
    // to be decoded as well as the note's text.
    EXPECT_EQ(runs[0], Plain("日本語", "ＭＳ ゴシック", 9));
    EXPECT_EQ(runs[1], Plain(" text", "Tahoma", 9));

    // The hyperlink's shown text is underlined; its colour index has no table.
    QTextDocument fields;
    ASSERT_TRUE(Rtf::Read(Fixture("destinations.rtf"), fields));
    // begin() is the first paragraph, so next() gives the second, "See the site".
    const std::vector<TextRun> see = Runs(fields.begin().next());
    const std::vector<TextRun> expected = {Plain("See "), Styled("the site", false, false, true)};
    EXPECT_EQ(see, expected);
}

TEST(RtfReadTest, GroupsScopeCharacterFormatsAndPardResetsOnlyParagraphs)
{
    QTextDocument document;
    // \fs counts half points, so \fs16 is 8 points. The first \b ends with its group, and \qc
    // centres the whole paragraph although text stands before it. The second \b is in no inner
    // group and survives \pard. Of the two spaces after it, the first ends the control word and
    // the second is text, hence " centred".
    ASSERT_TRUE(
        Rtf::Read(QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Tahoma;}}\\f0\\fs16 {\\b bold}"
                                 "plain\\qc\\b  centred\\par\\pard still\\par}"),
                  document));
    const std::vector<Paragraph> paragraphs = Paragraphs(document);
    ASSERT_EQ(paragraphs.size(), 2u);
    const std::vector<TextRun> first = {Styled("bold", true, false, false), Plain("plain"),
                                        Styled(" centred", true, false, false)};
    EXPECT_EQ(paragraphs[0].runs, first);
    EXPECT_EQ(paragraphs[0].alignment, static_cast<int>(Qt::AlignHCenter));
    EXPECT_EQ(paragraphs[1].runs, std::vector<TextRun>{Styled("still", true, false, false)});
    EXPECT_EQ(paragraphs[1].alignment, static_cast<int>(Qt::AlignLeft));
}

TEST(RtfReadTest, AlignmentOfEachParagraph)
{
    QTextDocument document;
    ASSERT_TRUE(Rtf::Read(Fixture("alignment.rtf"), document));
    std::vector<int> alignments;
    for (const Paragraph& paragraph : Paragraphs(document))
        alignments.push_back(paragraph.alignment);
    // One entry for each paragraph, in the order of the texts listed for this fixture in the first
    // read test.
    const std::vector<int> expected = {Qt::AlignLeft,    Qt::AlignHCenter, Qt::AlignRight,
                                       Qt::AlignJustify, Qt::AlignJustify, Qt::AlignLeft};
    EXPECT_EQ(alignments, expected);
}

TEST(RtfReadTest, RichEditBulletsAreOneListAndNumbersAnother)
{
    QTextDocument document;
    ASSERT_TRUE(Rtf::Read(Fixture("bullets.rtf"), document));
    std::vector<std::pair<int, int>> membership; // list, style
    for (const Paragraph& paragraph : Paragraphs(document))
        membership.emplace_back(paragraph.list, paragraph.listStyle);
    const int disc = QTextListFormat::ListDisc;
    const int decimal = QTextListFormat::ListDecimal;
    // A pair of -1 and 0 is a paragraph outside any list. The three bullets share list 0; the
    // plain paragraph after them ends it, so the numbered items form list 1.
    const std::vector<std::pair<int, int>> expected = {
        {-1, 0}, {0, disc}, {0, disc}, {0, disc}, {-1, 0}, {1, decimal}, {1, decimal}, {-1, 0}};
    EXPECT_EQ(membership, expected);
    // Blocks are counted from 0, so 5 is "Cook", the first numbered item, and its number has to be
    // 1 whatever came before it.
    const QTextBlock cook = document.findBlockByNumber(5);
    ASSERT_NE(cook.textList(), nullptr);
    EXPECT_EQ(cook.textList()->itemText(cook), QStringLiteral("1."));
}

TEST(RtfReadTest, CodePageEscapesFollowTheFontCharset)
{
    // Builds a document whose own code page is 1252 and whose one font has the given charset. Text
    // in another script can then come only from following the font.
    const auto withCharset = [](const char* charset, const char* escapes) {
        return QStringLiteral(
                   "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset%1 F;}}"
                   "\\f0 %2}")
            .arg(QString::fromLatin1(charset), QString::fromLatin1(escapes));
    };
    // The same byte means different letters: E1 is alpha with charset 161 and alef with 178. With
    // charset 128 two bytes make one character, so 83 followed by a plain X (58) is ス, and 95
    // followed by an escaped backslash (5C) is 表. A reader that took that backslash as text of its
    // own would lose the character.
    const struct
    {
        QString source;
        QString text;
    } cases[] = {
        {withCharset("0", "\\'e9\\'80\\'93x\\'94"), QStringLiteral("é€“x”")},
        {withCharset("204", "\\'c0\\'ff"), QStringLiteral("Ая")},
        {withCharset("238", "\\'b9\\'9a"), QStringLiteral("ąš")},
        {withCharset("161", "\\'e1\\'e2"), QStringLiteral("αβ")},
        {withCharset("162", "\\'f0\\'fd"), QStringLiteral("ğı")},
        {withCharset("177", "\\'f9\\'e0"), QStringLiteral("שא")},
        {withCharset("178", "\\'c7\\'e1"), QStringLiteral("ال")},
        {withCharset("186", "\\'e0\\'f0"), QStringLiteral("ąš")},
        // Shift-JIS pairs, with the trail byte escaped, plain, or a backslash.
        {withCharset("128", "\\'82\\'a0\\'83X\\'95\\\\"), QStringLiteral("あス表")},
        {withCharset("2", "\\'b7"), QStringLiteral("•")},
        // Without a charset the document's code page holds.
        {QStringLiteral("{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0 F;}}\\f0 \\'c0}"),
         QStringLiteral("А")},
        {QStringLiteral("{\\rtf1\\ansi\\ansicpg1253 \\'e1}"), QStringLiteral("α")},
        {QStringLiteral("{\\rtf1\\ansi \\'e9}"), QStringLiteral("é")},
        // A font switch between the bytes decodes each with its own page.
        {QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset204 A;}{\\f1\\fcharset0 B;}}"
                        "\\f0\\'e9\\f1\\'e9}"),
         QStringLiteral("йé")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadBlocks(c.source), QStringList{c.text}) << c.source.toStdString();
}

TEST(RtfReadTest, UnicodeEscapesAndTheirFallbacks)
{
    const struct
    {
        const char* body;
        QString text;
    } cases[] = {
        {"\\u1055?", QStringLiteral("П")},
        {"\\u-4064?", QString(QChar(0xf020))},
        {"\\u-10179?\\u-8704?", QStringLiteral("😀")},
        {"{\\uc2\\u1055 xx}y", QStringLiteral("Пy")},
        {"\\uc0\\u1055 x", QStringLiteral("Пx")},
        {"\\u1055\\'e9x", QStringLiteral("Пx")},
        {"{\\uc2 \\u1055}zz", QStringLiteral("Пzz")},
        {"{\\uc2 x}\\u1055?y", QStringLiteral("xПy")},
        {"\\u-10179?x", QStringLiteral("\ufffdx")},
        {"\\u-8704?x", QStringLiteral("\ufffdx")},
        {"\\u99999999999999999999?x", QStringLiteral("\ufffdx")},
        {"\\u-99999?x", QStringLiteral("\ufffdx")},
        {"\\u0?x", QStringLiteral("x")},
        {"\\u13?x", QStringLiteral("x")},
    };
    for (const auto& c : cases) {
        const QString source =
            QStringLiteral("{\\rtf1\\ansi ") + QString::fromLatin1(c.body) + QLatin1Char('}');
        EXPECT_EQ(ReadBlocks(source), QStringList{c.text}) << c.body;
    }
}

TEST(RtfReadTest, ParagraphMarks)
{
    // \par ends a paragraph, and a new one begins only if something follows. So "a\par\par" gives
    // "a" and one empty paragraph, and three marks alone give three. A backslash before a line
    // break works like \par, while a bare line break in the source is ignored. \cell becomes a tab
    // and \row ends the paragraph. An empty body still gives the one block every document has.
    const struct
    {
        const char* body;
        QStringList blocks;
    } cases[] = {
        {"a\\par b", {QStringLiteral("a"), QStringLiteral("b")}},
        // The mark closes the last paragraph, as RichEdit writes every one.
        {"a\\par b\\par", {QStringLiteral("a"), QStringLiteral("b")}},
        {"a\\par\\par", {QStringLiteral("a"), QString()}},
        {"\\par\\par\\par", {QString(), QString(), QString()}},
        {"a\\line b", {QStringLiteral("a\u2028b")}},
        {"a\\\nb", {QStringLiteral("a"), QStringLiteral("b")}},
        {"a\r\nb\n\rc", {QStringLiteral("abc")}},
        {"a\\cell b\\row c", {QStringLiteral("a\tb"), QStringLiteral("c")}},
        {"", {QString()}},
    };
    for (const auto& c : cases) {
        const QString source =
            QStringLiteral("{\\rtf1\\ansi ") + QString::fromLatin1(c.body) + QLatin1Char('}');
        EXPECT_EQ(ReadBlocks(source), c.blocks) << c.body;
    }
}

TEST(RtfReadTest, HostileInputReturnsCleanly)
{
    // The \rtf1 group is the outermost, so the source is depth + 1 groups deep.
    const auto nested = [](int depth) {
        return QStringLiteral("{\\rtf1 ") + QString(depth, QLatin1Char('{')) + QLatin1Char('a') +
               QString(depth, QLatin1Char('}')) + QLatin1Char('}');
    };
    // None of these characters may reach the document as they are. 0, 1 and U+FFFC are dropped.
    // U+2029 becomes the line break U+2028, since Qt uses U+2029 to separate blocks.
    QString withControls = QStringLiteral("{\\rtf1 a");
    withControls += QChar(0);
    withControls += QLatin1Char('b');
    withControls += QChar(1);
    withControls += QStringLiteral("c\u2029d\ufffce}");

    const struct
    {
        const char* name;
        QString source;
        bool read;
        QStringList blocks; // when read
    } cases[] = {
        {"plain text", QStringLiteral("hello"), false, {}},
        {"empty", QString(), false, {}},
        {"no group", QStringLiteral("\\rtf1 a"), false, {}},
        {"html", QStringLiteral("<html>{\\rtf1 a}</html>"), false, {}},
        {"header only", QStringLiteral("{\\rtf"), true, {QString()}},
        {"leading blanks", QStringLiteral("\r\n {\\rtf1 a}"), true, {QStringLiteral("a")}},
        {"unclosed groups", QStringLiteral("{\\rtf1 a{\\b b{\\i c"), true, {QStringLiteral("abc")}},
        {"text after the end", QStringLiteral("{\\rtf1 a}}}b{"), true, {QStringLiteral("a")}},
        {"hex at the end", QStringLiteral("{\\rtf1 a\\'"), true, {QStringLiteral("a")}},
        {"half a hex", QStringLiteral("{\\rtf1 a\\'4"), true, {QStringLiteral("a")}},
        {"hex of no digits", QStringLiteral("{\\rtf1 a\\'zzb}"), true, {QStringLiteral("azzb")}},
        {"backslash at the end", QStringLiteral("{\\rtf1 a\\"), true, {QStringLiteral("a")}},
        {"unicode at the end", QStringLiteral("{\\rtf1 a\\u"), true, {QStringLiteral("a")}},
        {"lead byte at the end",
         QStringLiteral("{\\rtf1\\ansicpg932 a\\'82"),
         true,
         {QStringLiteral("a\ufffd")}},
        {"huge binary",
         QStringLiteral("{\\rtf1 a\\bin99999999999 b}"),
         true,
         {QStringLiteral("a")}},
        {"binary data is skipped",
         QStringLiteral("{\\rtf1 a\\bin3 {}\\b}"),
         true,
         {QStringLiteral("ab")}},
        {"huge skip count",
         QStringLiteral("{\\rtf1 {\\uc99999999 \\u1055 abc}d}"),
         true,
         {QStringLiteral("Пd")}},
        {"huge font number",
         QStringLiteral("{\\rtf1 \\f99999999999 a\\f-99999999999 b}"),
         true,
         {QStringLiteral("ab")}},
        {"huge colour",
         QStringLiteral("{\\rtf1{\\colortbl;\\red99999999999;}\\cf99999999999 a}"),
         true,
         {QStringLiteral("a")}},
        {"endless digits",
         QStringLiteral("{\\rtf1 \\fs") + QString(100000, QLatin1Char('9')) + QStringLiteral(" b}"),
         true,
         {QStringLiteral("b")}},
        {"endless word",
         QStringLiteral("{\\rtf1 \\") + QString(100000, QLatin1Char('b')) + QStringLiteral(" b}"),
         true,
         {QStringLiteral("b")}},
        {"nesting under the cap", nested(900), true, {QStringLiteral("a")}},
        {"100000 nested groups", nested(100000), false, {}},
        {"100000 unclosed groups",
         QStringLiteral("{\\rtf1 ") + QString(100000, QLatin1Char('{')),
         false,
         {}},
        {"control characters", withControls, true, {QStringLiteral("abc\u2028de")}},
    };
    for (const auto& c : cases) {
        QTextDocument document;
        // Old text in the document shows that a refused source leaves it empty and that an
        // accepted one replaces the content.
        document.setPlainText(QStringLiteral("old note"));
        EXPECT_EQ(Rtf::Read(c.source, document), c.read) << c.name;
        if (c.read)
            EXPECT_EQ(Blocks(document), c.blocks) << c.name;
        else
            EXPECT_TRUE(document.isEmpty()) << c.name;
    }
}

TEST(RtfReadTest, HugeFontSizeIsClamped)
{
    QTextDocument document;
    ASSERT_TRUE(Rtf::Read(QStringLiteral("{\\rtf1 \\fs99999999999 a\\fs-5 b}"), document));
    // The two letters form separate runs because their sizes differ. The huge size is cut to a
    // usable one, and the negative size falls back to the default font's.
    const std::vector<TextRun> runs = Runs(document.begin());
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_GT(runs[0].points, 0);
    EXPECT_LE(runs[0].points, 1000);
    EXPECT_EQ(runs[1].points, document.defaultFont().pointSizeF());
}

TEST(RtfReadTest, JunkAfterTheHeaderLeavesNoControlCharacters)
{
    // Junk weighted towards RTF's own syntax, where a reader is most fragile.
    const QString syntax = QStringLiteral("{}\\\\\\'*-?;0123456789abfilpqrsuc \r\n");
    // Fixed seeds give the same junk on every run, so a failure can be repeated from the seed
    // shown in its message.
    for (std::uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        std::uint32_t state = seed;
        const auto next = [&state] {
            // A linear congruential generator that relies on unsigned arithmetic wrapping at 32
            // bits.
            state = state * 1664525u + 1013904223u;
            // The low bits of such a generator repeat after short periods, so the lowest 8 are
            // dropped.
            return state >> 8;
        };
        // Groups opened ahead so that the junk's own closing braces do not end the document.
        QString source =
            QStringLiteral("{\\rtf1\\ansi\\ansicpg932 ") + QString(400, QLatin1Char('{'));
        for (int i = 0; i < 65536; ++i) {
            // One number serves twice: its remainder by 3 picks the source, and the quotient picks
            // the character. Two thirds come from the syntax characters and one third from all
            // 16-bit values, which include control characters and single surrogates.
            const std::uint32_t r = next();
            source += r % 3 ? syntax.at(static_cast<qsizetype>(r / 3 % syntax.size()))
                            : QChar(static_cast<char16_t>(r / 3 % 0x10000));
        }
        QTextDocument document;
        EXPECT_TRUE(Rtf::Read(source, document)) << seed;
        // toRawText() keeps the special characters that toPlainText() would replace with ordinary
        // ones.
        const QString text = document.toRawText();
        // Without this, a reader that gave up early and left little text would pass the character
        // checks below.
        EXPECT_GT(text.size(), 1000) << seed;
        for (const QChar c : text) {
            EXPECT_TRUE(c.unicode() >= 0x20 || c == QLatin1Char('\t'))
                << seed << ' ' << int(c.unicode());
            // Qt uses this character as the place of an embedded object such as an image, so as
            // plain text it would stand for an object that does not exist.
            EXPECT_NE(c, QChar(QChar::ObjectReplacementCharacter)) << seed;
        }
        // Not a note at all without the header.
        QTextDocument bare;
        // The header is 23 characters long, so the cut also takes one of the opened braces. The
        // rest still begins with a brace but has no \rtf after it.
        EXPECT_FALSE(Rtf::Read(source.mid(24), bare)) << seed;
    }
}

TEST(RtfWriteTest, OutputIsAsciiRtfForEveryFixture)
{
    for (const char* file : kFixtures) {
        QTextDocument document;
        ASSERT_TRUE(Rtf::Read(Fixture(file), document)) << file;
        const QString written = Rtf::Write(document);
        EXPECT_TRUE(
            written.startsWith(QLatin1String("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl")))
            << file;
        // Body() looks for this same marker, so a change to it has to be made in both places.
        EXPECT_TRUE(written.contains(QLatin1String("\\viewkind4\\uc1"))) << file;
        EXPECT_TRUE(IsAscii(written)) << file;
    }
}

TEST(RtfWriteTest, CharactersAreEscapedByWhatCodePage1252Has)
{
    const struct
    {
        QString character;
        const char* written;
    } cases[] = {
        {QStringLiteral("é"), "x\\'e9y"},        {QStringLiteral("€"), "x\\'80y"},
        {QStringLiteral("—"), "x\\'97y"},        {QStringLiteral("П"), "x\\u1055?y"},
        {QString(QChar(0xf020)), "x\\u-4064?y"}, {QStringLiteral("😀"), "x\\u-10179?\\u-8704?y"},
        {QStringLiteral("\t"), "x\\tab y"},      {QStringLiteral("\u2028"), "x\\line y"},
        {QStringLiteral("\u00a0"), "x\\~y"},     {QStringLiteral("{"), "x\\{y"},
        {QStringLiteral("}"), "x\\}y"},          {QStringLiteral("\\"), "x\\\\y"},
    };
    for (const auto& c : cases) {
        QTextDocument document;
        // The letters on both sides also test where an escape ends. \tab and \line need a space
        // before the y, or the reader would see a longer control word; \'e9 and \~ need none.
        QTextCursor(&document).insertText(QLatin1Char('x') + c.character + QLatin1Char('y'));
        const QString written = Rtf::Write(document);
        EXPECT_TRUE(written.contains(QLatin1String(c.written))) << c.written << '\n'
                                                                << written.toStdString();
        EXPECT_TRUE(IsAscii(written)) << c.written;
    }
}

TEST(RtfWriteTest, HeaderListsTheFontsAndColoursUsed)
{
    // Even a document without text lists its default font, while the colour table is left out when
    // no colour is used.
    QTextDocument empty;
    const QString family = empty.defaultFont().family();
    const QString bare = Rtf::Write(empty);
    EXPECT_TRUE(bare.contains(QStringLiteral("{\\fonttbl{\\f0\\fnil\\fcharset0 %1;}}").arg(family)))
        << bare.toStdString();
    EXPECT_FALSE(bare.contains(QLatin1String("\\colortbl")));

    QTextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat tahoma;
    tahoma.setFontFamilies({QStringLiteral("Tahoma")});
    tahoma.setForeground(QColor(255, 0, 0));
    cursor.insertText(QStringLiteral("a"), tahoma);
    QTextCharFormat arial;
    arial.setFontFamilies({QStringLiteral("Arial")});
    arial.setForeground(QColor(0, 0, 255));
    cursor.insertText(QStringLiteral("b"), arial);
    // An empty format means the default font and the automatic colour, so "c" adds a third font
    // but no colour.
    cursor.insertText(QStringLiteral("c"), QTextCharFormat());
    // "d" combines the first font with the second colour. Both are already known, so neither table
    // may grow.
    tahoma.setForeground(QColor(0, 0, 255));
    cursor.insertText(QStringLiteral("d"), tahoma);
    const QString written = Rtf::Write(document);
    // Fonts are numbered in the order of their first use: Tahoma 0, Arial 1, the default family 2.
    EXPECT_TRUE(written.contains(QStringLiteral("{\\fonttbl{\\f0\\fnil\\fcharset0 Tahoma;}"
                                                "{\\f1\\fnil\\fcharset0 Arial;}"
                                                "{\\f2\\fnil\\fcharset0 %1;}}")
                                     .arg(family)))
        << written.toStdString();
    // The entry before the first semicolon is empty and stands for the automatic colour, so red is
    // number 1 and blue number 2.
    EXPECT_TRUE(written.contains(
        QLatin1String("{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}")))
        << written.toStdString();
}

TEST(RtfWriteTest, OnlyWhatChangesIsSwitched)
{
    QTextDocument document;
    // A fixed default font makes the family the only one in use and gives \fs24, since 12 points
    // are 24 half points.
    document.setDefaultFont(QFont(QStringLiteral("Tahoma"), 12));
    QTextCursor cursor(&document);
    QTextCharFormat format;
    cursor.insertText(QStringLiteral("a"), format);
    format.setFontWeight(QFont::Bold);
    cursor.insertText(QStringLiteral("b"), format);
    format.setFontItalic(true);
    cursor.insertText(QStringLiteral("c"), format);
    cursor.insertText(QStringLiteral("d"), QTextCharFormat());
    // Starts from an empty format again, so that bold and italic do not carry over into the last
    // run.
    format = QTextCharFormat();
    format.setFontUnderline(true);
    format.setFontPointSize(8);
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("e"), format);
    // Bold is switched on for b and stays on for c, which adds only italic; d switches both off.
    // The new paragraph starts with \pard but does not repeat \f0, and only the underline and the
    // new size, 8 points as \fs16, are written. The space after the last switch ends the control
    // word and is not text.
    EXPECT_EQ(
        Body(Rtf::Write(document)),
        QStringLiteral("\\pard\\f0\\fs24 a\\b b\\i c\\b0\\i0 d\\par\r\n\\pard\\ul\\fs16 e\r\n}"));
}

TEST(RtfWriteTest, ListsAreWrittenTheRichEditWay)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText(QStringLiteral("Intro"));
    cursor.insertBlock();
    // Makes the current paragraph the first item of a new list.
    cursor.createList(QTextListFormat::ListDisc);
    cursor.insertText(QStringLiteral("Milk"));
    // A block inserted inside a list stays in that list, so "Eggs" becomes the second bullet.
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("Eggs"));
    // A fresh block format takes the paragraph out of the bullet list before the numbered one is
    // created.
    cursor.insertBlock(QTextBlockFormat());
    cursor.createList(QTextListFormat::ListDecimal);
    cursor.insertText(QStringLiteral("Cook"));
    const QString written = Rtf::Write(document);
    // The default font is number 0, so the Symbol font that the bullets need comes second. Charset
    // 2 marks it as a symbol font.
    EXPECT_TRUE(written.contains(QLatin1String("{\\f1\\fnil\\fcharset2 Symbol;}")))
        << written.toStdString();
    // Every bullet carries the same prefix. Its \pntext part holds the bullet as ordinary text for
    // readers that do not understand the \pn group.
    const QString bullet =
        QStringLiteral("\\pard{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{"
                       "\\pntxtb\\'B7}}\\fi-200\\li200 ");
    EXPECT_TRUE(written.contains(bullet + QLatin1String("Milk"))) << written.toStdString();
    EXPECT_TRUE(written.contains(bullet + QLatin1String("Eggs"))) << written.toStdString();
    // The number is written out as "1." in \pntext, while the \pn group gives the start value and
    // the full stop after it.
    EXPECT_TRUE(
        written.contains(QLatin1String("{\\pntext 1.\\tab}{\\*\\pn\\pnlvlbody\\pnindent0\\pnstart1"
                                       "\\pndec{\\pntxta.}}\\fi-200\\li200 Cook")))
        << written.toStdString();
}

// The written text is not compared with the fixture, whose markup may be laid out differently.
// What has to match are the flattened documents and, to show that the output has settled, a second
// write with the first.
TEST(RtfRoundTripTest, FixturesSurviveWriteAndRead)
{
    for (const char* file : kFixtures) {
        QTextDocument original;
        ASSERT_TRUE(Rtf::Read(Fixture(file), original)) << file;
        const QString written = Rtf::Write(original);
        QTextDocument again;
        ASSERT_TRUE(Rtf::Read(written, again)) << file;
        EXPECT_EQ(Blocks(again), Blocks(original)) << file;
        // The written RTF goes into the message because a lost format is easier to find there.
        EXPECT_EQ(Paragraphs(again), Paragraphs(original)) << file << '\n' << written.toStdString();
        EXPECT_EQ(Rtf::Write(again), written) << file;
    }
}

TEST(RtfRoundTripTest, BuiltDocumentSurvivesWriteAndRead)
{
    QTextDocument original;
    QTextCursor cursor(&original);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    // The tab and the line break have control words of their own and must come back as the same
    // characters inside one paragraph.
    cursor.insertText(QStringLiteral("Tabs\tand\u2028lines"), bold);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    // The empty character format keeps the bold of the first paragraph from carrying over.
    cursor.insertBlock(centred, QTextCharFormat());
    // Text that looks like RTF must come back as text; an unescaped \par here would split the
    // paragraph.
    cursor.insertText(QStringLiteral("{braces} \\ back\\slash \\par"));
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    QTextCharFormat coloured;
    coloured.setForeground(QColor(0x12, 0x34, 0x56));
    // Half a point is the finest step \fs can express; 14.5 points are written as 29.
    coloured.setFontPointSize(14.5);
    // Symbol is an ordinary family here, and its name must not make the reader decode the letters
    // as symbols.
    coloured.setFontFamilies({QStringLiteral("Symbol")});
    cursor.insertText(QStringLiteral("Ünïcödé € — 😀 日本 Привет\u00a0x"), coloured);
    cursor.insertText(QStringLiteral(" and on"), QTextCharFormat());
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat()); // an empty paragraph
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    cursor.createList(QTextListFormat::ListDisc);
    cursor.insertText(QStringLiteral("first"));
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("second"));
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    // A list style other than the bullets and decimal numbers of the fixtures.
    cursor.createList(QTextListFormat::ListUpperRoman);
    cursor.insertText(QStringLiteral("one"));
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat()); // an empty last paragraph

    const QString written = Rtf::Write(original);
    EXPECT_TRUE(IsAscii(written));
    QTextDocument again;
    // The last paragraph is empty, and the reader opens no paragraph after a closing \par, so the
    // writer has to mark it in a way that survives reading.
    ASSERT_TRUE(Rtf::Read(written, again));
    EXPECT_EQ(Blocks(again), Blocks(original)) << written.toStdString();
    EXPECT_EQ(Paragraphs(again), Paragraphs(original)) << written.toStdString();
}

TEST(RtfRoundTripTest, ReadingClearsWhatTheDocumentHeld)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    // The old paragraph is a list item, so its block format has to be cleared as well as its text.
    cursor.createList(QTextListFormat::ListDisc);
    cursor.insertText(QStringLiteral("old"));
    ASSERT_TRUE(Rtf::Read(QStringLiteral("{\\rtf1 new}"), document));
    EXPECT_EQ(Blocks(document), QStringList{QStringLiteral("new")});
    // Replacing the text alone could leave the new paragraph in the old list.
    EXPECT_EQ(document.begin().textList(), nullptr);
    // With the undo history empty, an undo after loading cannot bring the previous note back.
    EXPECT_FALSE(document.isUndoAvailable());
}

} // namespace quill
