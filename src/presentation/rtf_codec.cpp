/*
 * Converts between RTF source and a QTextDocument. For reading, Reader walks the source once:
 * braces push and pop a stack of properties, control words change the top of it, and characters
 * pass through Put, PutText and AppendRun, which gather equally formatted text into runs for the
 * document. Undecoded bytes, half a surrogate pair, a run and a paragraph break may each be
 * waiting, and they must be settled in that order before what follows them. For writing, Writer
 * first collects the fonts and colours, then puts out the paragraphs with the character properties
 * that change.
 */
#include "rtf_codec.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QStringDecoder>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace quill::Rtf {

namespace {

// Code page 1252 from 0x80 to 0x9f (zero where it has no character); above
// that it is Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20ac, 0,      0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017d, 0,      0,      0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
    0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0,      0x017e, 0x0178};

constexpr char16_t kReplacement = 0xfffd;
constexpr char16_t kLineBreak = 0x2028; // what QTextDocument keeps for a line break in a paragraph
constexpr int kSymbolPage = 42;         // Windows' CP_SYMBOL
// Counts the entry outside the document's group too, so 999 nested groups fit; one more makes
// Parse fail and Read leave the document empty.
constexpr std::size_t kMaxDepth = 1000;
constexpr int kMaxUnicodeSkip = 16;
// Font sizes are counted in half points, so these limits are 1 and 1000 points.
constexpr int kMinHalfPoints = 2;
constexpr int kMaxHalfPoints = 2000;
// Qt revisits every item of a list when one is added; past this many a
// longer run of items goes on as a new list, which keeps reading linear.
constexpr int kMaxListItems = 256;

// A byte without a character, such as 0x81, becomes the replacement character, so that the loss
// stays visible in the text.
char16_t FromCp1252(unsigned char byte)
{
    if (byte >= 0x80 && byte < 0xa0) {
        const char16_t c = kCp1252High[byte - 0x80];
        return c ? c : kReplacement;
    }
    return byte;
}

// The byte of code page 1252 for c, or -1.
int ToCp1252(char16_t c)
{
    if (c < 0x80 || (c >= 0xa0 && c <= 0xff))
        return c;
    // The zero entries of the table cannot match, since characters below 0x80 have already
    // returned. U+20AC is found at index 0 and gives 0x80.
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == c)
            return 0x80 + i;
    return -1;
}

// 0 means the document's code page.
int CodePageOfCharset(int charset)
{
    // The numbers are the Windows character sets of \fcharset: 238 leads to code page 1250, for
    // example. An unlisted one gives 0, which CodePage() replaces by the document's page.
    switch (charset) {
    case 0:
        return 1252;
    case 2:
        return kSymbolPage;
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 254:
        return 437;
    case 255:
        return 850;
    default:
        return 0;
    }
}

bool IsDoubleBytePage(int page)
{
    return page == 932 || page == 936 || page == 949 || page == 950;
}

// Ask IsDoubleBytePage first: whatever is not page 932 is judged here by the range of the other
// double-byte pages, so a single-byte page would seem to have lead bytes.
bool IsLeadByte(int page, unsigned char byte)
{
    // In page 932 the bytes from 0xa1 to 0xdf are single-byte katakana, hence the gap between the
    // two ranges.
    if (page == 932)
        return (byte >= 0x81 && byte <= 0x9f) || (byte >= 0xe0 && byte <= 0xfc);
    return byte >= 0x81 && byte <= 0xfe;
}

// Empty for a page this reader does not decode; its bytes are read as 1252.
QByteArray DecoderName(int page)
{
    switch (page) {
    case 932:
        return QByteArrayLiteral("windows-932");
    case 936:
        return QByteArrayLiteral("GBK");
    case 949:
        return QByteArrayLiteral("windows-949");
    case 950:
        return QByteArrayLiteral("Big5");
    case 437:
        return QByteArrayLiteral("IBM437");
    case 850:
        return QByteArrayLiteral("IBM850");
    // No character set above leads to this page; it is reached when the source names it in \cpg or
    // \ansicpg.
    case 866:
        return QByteArrayLiteral("IBM866");
    case 10000:
        return QByteArrayLiteral("macintosh");
    case 874:
    case 1250:
    case 1251:
    case 1253:
    case 1254:
    case 1255:
    case 1256:
    case 1257:
    case 1258:
        return "windows-" + QByteArray::number(page);
    default:
        return {};
    }
}

// Decoders by code page, made on first use; 1252 and Symbol need none.
class CodePages
{
public:
    // Without a decoder for the page, each byte is mapped by itself through the 1252 table, so
    // some text comes out for an unknown page as well.
    QString Decode(int page, const QByteArray& bytes)
    {
        if (QStringDecoder* decoder = DecoderFor(page))
            return decoder->decode(bytes);
        QString text;
        text.reserve(bytes.size());
        for (const char byte : bytes) {
            const auto b = static_cast<unsigned char>(byte);
            // The bullet that RichEdit writes in the Symbol font.
            text.append(QChar(page == kSymbolPage && b == 0xb7 ? char16_t(0x2022) : FromCp1252(b)));
        }
        return text;
    }

private:
    // Gives null where the caller must fall back to 1252. That null is kept in the map too, so an
    // unavailable decoder is not tried again for each batch of bytes. Decoders are stateless: a
    // batch leaves nothing behind for the next, which suits FlushBytes, as it holds back an
    // unfinished pair itself.
    QStringDecoder* DecoderFor(int page)
    {
        const QByteArray name = DecoderName(page);
        if (name.isEmpty())
            return nullptr;
        auto found = mDecoders.find(page);
        if (found == mDecoders.end()) {
            auto decoder =
                std::make_unique<QStringDecoder>(name.constData(), QStringDecoder::Flag::Stateless);
            if (!decoder->isValid())
                decoder.reset(); // Qt without ICU: read as 1252 rather than lose the text
            found = mDecoders.emplace(page, std::move(decoder)).first;
        }
        return found->second.get();
    }

    std::map<int, std::unique_ptr<QStringDecoder>> mDecoders;
};

bool IsAsciiLetter(char16_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char16_t c)
{
    return c >= '0' && c <= '9';
}

// The -1 for other characters is what ends the digits of a \'hh escape in ControlSymbol.
int HexValue(char16_t c)
{
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// What a control word means to the reader. Several words may share one meaning, such as the kinds
// of underline, and Unknown is what a lookup gives for a name not in the table.
enum class Word : std::uint8_t
{
    Unknown,
    Ansi,
    Mac,
    Pc,
    Pca,
    AnsiCodePage,
    DefaultFont,
    FontTable,
    ColorTable,
    Font,
    FontCharset,
    FontCodePage,
    Red,
    Green,
    Blue,
    Plain,
    Bold,
    Italic,
    Underline,
    UnderlineNone,
    FontSize,
    Color,
    UnicodeSkip,
    Unicode,
    Paragraph,
    Line,
    Character, // stands for the character in WordInfo
    ParagraphDefault,
    AlignLeft,
    AlignCenter,
    AlignRight,
    AlignJustify,
    Binary,
    ListDefinition,
    ListBullet,
    ListBody,
    ListContinue,
    ListStyle, // the numbering style in WordInfo
    Skip,      // a destination that is not shown
};

struct WordInfo
{
    Word word = Word::Unknown;
    int value = 0; // the character, or the numbering style
};

// The table is built on the first call and only read afterwards. Names match by exact case, as RTF
// control words do.
const QHash<QString, WordInfo>& Words()
{
    static const QHash<QString, WordInfo> words = [] {
        QHash<QString, WordInfo> table;
        const auto add = [&table](const char* name, Word word, int value = 0) {
            table.insert(QString::fromLatin1(name), WordInfo{word, value});
        };
        add("ansi", Word::Ansi);
        add("mac", Word::Mac);
        add("pc", Word::Pc);
        add("pca", Word::Pca);
        add("ansicpg", Word::AnsiCodePage);
        add("deff", Word::DefaultFont);
        add("fonttbl", Word::FontTable);
        add("colortbl", Word::ColorTable);
        add("f", Word::Font);
        add("fcharset", Word::FontCharset);
        add("cpg", Word::FontCodePage);
        add("red", Word::Red);
        add("green", Word::Green);
        add("blue", Word::Blue);
        add("plain", Word::Plain);
        add("b", Word::Bold);
        add("i", Word::Italic);
        for (const char* name : {"ul", "uld", "uldash", "uldashd", "uldashdd", "uldb", "ulhwave",
                                 "ulldash", "ulth", "ulthd", "ulthdash", "ulthdashd", "ulthdashdd",
                                 "ulthldash", "ululdbwave", "ulw", "ulwave"})
            add(name, Word::Underline);
        add("ulnone", Word::UnderlineNone);
        add("fs", Word::FontSize);
        add("cf", Word::Color);
        add("uc", Word::UnicodeSkip);
        add("u", Word::Unicode);
        add("par", Word::Paragraph);
        // Section and row ends become paragraph ends and a cell end becomes a tab, so a table is
        // read as lines of tab-separated text.
        add("sect", Word::Paragraph);
        add("row", Word::Paragraph);
        add("line", Word::Line);
        add("tab", Word::Character, u'\t');
        add("cell", Word::Character, u'\t');
        add("emdash", Word::Character, 0x2014);
        add("endash", Word::Character, 0x2013);
        add("emspace", Word::Character, 0x2003);
        add("enspace", Word::Character, 0x2002);
        add("qmspace", Word::Character, 0x2005);
        add("bullet", Word::Character, 0x2022);
        add("lquote", Word::Character, 0x2018);
        add("rquote", Word::Character, 0x2019);
        add("ldblquote", Word::Character, 0x201c);
        add("rdblquote", Word::Character, 0x201d);
        add("pard", Word::ParagraphDefault);
        add("ql", Word::AlignLeft);
        add("qc", Word::AlignCenter);
        add("qr", Word::AlignRight);
        add("qj", Word::AlignJustify);
        add("qd", Word::AlignJustify);
        add("bin", Word::Binary);
        add("pn", Word::ListDefinition);
        add("pnlvlblt", Word::ListBullet);
        add("pnlvlbody", Word::ListBody);
        add("pnlvlcont", Word::ListContinue);
        add("pndec", Word::ListStyle, QTextListFormat::ListDecimal);
        add("pnlcltr", Word::ListStyle, QTextListFormat::ListLowerAlpha);
        add("pnucltr", Word::ListStyle, QTextListFormat::ListUpperAlpha);
        add("pnlcrm", Word::ListStyle, QTextListFormat::ListLowerRoman);
        add("pnucrm", Word::ListStyle, QTextListFormat::ListUpperRoman);
        // Groups opened by these words vanish with their content. Skipping "pntext", for one,
        // keeps a list item's written-out number from appearing beside the one that the QTextList
        // draws. A field loses its instruction here, while its result stays as ordinary text.
        for (const char* name : {"stylesheet",
                                 "info",
                                 "pict",
                                 "object",
                                 "objdata",
                                 "header",
                                 "headerl",
                                 "headerr",
                                 "headerf",
                                 "footer",
                                 "footerl",
                                 "footerr",
                                 "footerf",
                                 "footnote",
                                 "annotation",
                                 "fldinst",
                                 "pntext",
                                 "pntxtb",
                                 "pntxta",
                                 "xe",
                                 "tc",
                                 "txe",
                                 "rxe",
                                 "bkmkstart",
                                 "bkmkend",
                                 "listtable",
                                 "listoverridetable",
                                 "revtbl",
                                 "rsidtbl",
                                 "generator",
                                 "themedata",
                                 "colorschememapping",
                                 "datastore",
                                 "latentstyles",
                                 "filetbl",
                                 "nonshppict",
                                 "shp",
                                 "shpinst",
                                 "sp",
                                 "template",
                                 "userprops",
                                 "xmlnstbl",
                                 "ftnsep",
                                 "ftnsepc",
                                 "ftncn",
                                 "aftnsep",
                                 "aftnsepc",
                                 "aftncn",
                                 "private"})
            add(name, Word::Skip);
        return table;
    }();
    return words;
}

// What the characters and control words of a group are for; ControlWord and Put choose by it.
// Nested groups inherit it, so everything inside a skipped group is skipped as well.
enum class Destination : std::uint8_t
{
    Text,
    FontTable,
    ColorTable,
    ListDefinition,
    Skip,
};

enum class ListKind : std::uint8_t
{
    None,
    Bullet,
    Numbered,
};

// The initial values are the state that \plain returns to. "Not given" is kept apart from a real
// value so that MakeFormat can leave the matter to the document's defaults.
struct CharProps
{
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int font = -1;      // -1: the default font
    int halfPoints = 0; // 0: not given
    int color = 0;      // 0: automatic
};

// Takes effect when a paragraph ends, not when the words are read; \pard returns to these initial
// values.
struct ParaProps
{
    Qt::Alignment alignment = Qt::AlignLeft;
    ListKind list = ListKind::None;
    QTextListFormat::Style numbering = QTextListFormat::ListDecimal;
};

// The state of one brace level. BeginGroup copies the enclosing level and EndGroup drops the copy,
// so changes end with the brace; a finished list definition is the exception, which EndGroup hands
// to the parent.
struct Group
{
    Destination destination = Destination::Text;
    CharProps chars;
    ParaProps para;
    int unicodeSkip = 1;
    ListKind listKind = ListKind::None; // what a list definition group says
    QTextListFormat::Style listStyle = QTextListFormat::ListDecimal;
};

struct Font
{
    QString family;
    int codePage = 0; // 0: the document's
};

// Reads one source into one document. It keeps pointers into the source string and a cursor in the
// document, so both must outlive it, and its state is good for a single Run.
class Reader
{
public:
    Reader(const QString& source, QTextDocument& document)
        : mPos(source.constData()), mEnd(source.constData() + source.size()), mCursor(&document)
    {
    }

    bool Run();

private:
    bool Parse();
    Group& Current() { return mStack.back(); }
    const Group& Current() const { return mStack.back(); }
    bool Skipped();
    void BeginGroup();
    void EndGroup();
    void ReadControl();
    void ControlSymbol(char16_t c);
    void ControlWord(QStringView name, bool hasParam, int param);
    void TextWord(const WordInfo& info, bool hasParam, int param);
    void PutUnicode(int param);
    void Literal(char16_t c);
    void AddByte(unsigned char byte);
    void FlushBytes();
    int CodePage() const;
    void Put(char16_t c);
    void PutText(char16_t c);
    void AppendRun(char16_t c);
    void FlushRun();
    void EnsureBlock();
    void EndParagraph();
    void ApplyParagraph(const ParaProps& props);
    void CommitFont();
    void CommitColor();
    QTextCharFormat MakeFormat(const CharProps& chars) const;
    void Finish();

    const QChar* mPos;
    const QChar* mEnd;
    QTextCursor mCursor;
    std::vector<Group> mStack;
    CodePages mPages;
    // The page for text whose font names none; \ansi, \mac, \pc, \pca and \ansicpg set it.
    int mDocumentPage = 1252;
    int mDefaultFont = -1;
    QHash<int, Font> mFonts;
    int mEntryFont = -1; // the font table entry being read
    int mEntryCharsetPage = 0;
    int mEntryCodePage = 0;
    QString mEntryName;
    QList<QColor> mColors;
    // -1 means that the component was not given, which tells an empty entry, the automatic colour,
    // from a black one.
    int mRed = -1;
    int mGreen = -1;
    int mBlue = -1;
    QByteArray mBytes; // \'hh bytes not yet decoded, so that double-byte pairs stay together
    bool mTrailPending = false; // mBytes ends in a lead byte
    int mSkip = 0;              // characters of a \u fallback still to skip
    // Set by \* and valid for the next control word; a brace also clears it.
    bool mIgnorable = false;
    // The first half of a surrogate pair, held until the second arrives; 0 when there is none.
    char16_t mHighSurrogate = 0;
    // Text not yet in the document; mRunFormat is its format, and FlushRun inserts both together.
    QString mRun;
    QTextCharFormat mRunFormat;
    // Must be set after a change to the character properties, the default font, the font and
    // colour tables or the current group; otherwise AppendRun goes on with the old format.
    bool mFormatDirty = true;
    bool mPendingBreak = false; // a \par seen; its block is made when more follows
    bool mAnyParagraph = false;
    bool mClosed = false;
    // The paragraph properties at the closing brace of the document's group, which is off the
    // stack by the time Finish needs them.
    ParaProps mFinalPara;
};

bool Reader::Run()
{
    // Outside an edit block every insertion lays out its paragraph again,
    // which makes many runs in one paragraph quadratic.
    mCursor.beginEditBlock();
    // Parse can give up midway, so its result is kept until the edit block has been closed.
    const bool parsed = Parse();
    mCursor.endEditBlock();
    return parsed;
}

// Fails for a source that does not start as RTF or that nests too deeply. Missing closing braces
// are tolerated, and text after the document's closing brace is not read.
bool Reader::Parse()
{
    while (mPos < mEnd && (mPos->isSpace() || mPos->unicode() == 0xfeff))
        ++mPos;
    if (!QStringView(mPos, mEnd).startsWith(QLatin1String("{\\rtf")))
        return false;
    // With this entry at the bottom, Current() has a group to return even after the last brace has
    // closed.
    mStack.emplace_back(); // outside the document's group
    while (mPos < mEnd && !mClosed) {
        const char16_t c = mPos->unicode();
        ++mPos;
        switch (c) {
        case u'{':
            if (mStack.size() >= kMaxDepth)
                return false;
            BeginGroup();
            break;
        case u'}':
            EndGroup();
            break;
        case u'\\':
            ReadControl();
            break;
        // Line ends in the source are layout and not text. They leave waiting bytes alone, so a
        // double-byte pair may be broken over two lines.
        case u'\r':
        case u'\n':
            break;
        default:
            Literal(c);
        }
    }
    Finish();
    return true;
}

bool Reader::Skipped()
{
    if (mSkip == 0)
        return false;
    --mSkip;
    return true;
}

void Reader::BeginGroup()
{
    FlushBytes();
    mSkip = 0;
    mIgnorable = false;
    const Group copy = Current();
    mStack.push_back(copy);
}

void Reader::EndGroup()
{
    // The bytes must be decoded while the closing group, and with it their font, is still on top
    // of the stack.
    FlushBytes();
    mSkip = 0;
    mIgnorable = false;
    if (mStack.size() <= 1)
        return;
    // Copied, because the entry is gone after pop_back and its contents are needed below.
    const Group closed = Current();
    mStack.pop_back();
    Group& parent = Current();
    // Saves an entry whose closing semicolon is absent; after a complete entry the name is empty
    // and the call changes nothing.
    if (closed.destination == Destination::FontTable)
        CommitFont();
    // Groups nested in a definition inherit its destination, so the test on the parent lets just
    // the outermost one pass its list on to the text.
    if (closed.destination == Destination::ListDefinition &&
        parent.destination == Destination::Text) {
        parent.para.list = closed.listKind;
        parent.para.numbering = closed.listStyle;
    }
    mFormatDirty = true;
    // Just the entry outside the document is left, so the document's own group has closed and
    // Parse stops.
    if (mStack.size() == 1) {
        mClosed = true;
        mFinalPara = closed.para;
    }
}

void Reader::ReadControl()
{
    if (mPos == mEnd)
        return;
    const char16_t first = mPos->unicode();
    if (!IsAsciiLetter(first)) {
        ++mPos;
        ControlSymbol(first);
        return;
    }
    const QChar* start = mPos;
    while (mPos < mEnd && IsAsciiLetter(mPos->unicode()))
        ++mPos;
    const QStringView name(start, mPos);
    bool negative = false;
    // A minus belongs to the word only with a digit behind it; in \b-x it is text.
    if (mPos + 1 < mEnd && *mPos == u'-' && IsDigit(mPos[1].unicode())) {
        negative = true;
        ++mPos;
    }
    bool hasParam = false;
    // 64 bits wide, so that ten times the clamped value plus a digit does not overflow.
    qint64 value = 0;
    while (mPos < mEnd && IsDigit(mPos->unicode())) {
        hasParam = true;
        // Clamped, not wrapped: a hostile parameter must not turn small or negative.
        value = std::min<qint64>(value * 10 + (mPos->unicode() - u'0'), INT_MAX);
        ++mPos;
    }
    // One space ends the word and is part of it; a second one would be text.
    if (mPos < mEnd && *mPos == u' ')
        ++mPos;
    ControlWord(name, hasParam, static_cast<int>(negative ? -value : value));
}

void Reader::ControlSymbol(char16_t c)
{
    switch (c) {
    case u'\'': {
        // A broken escape takes its digits with it.
        int byte = 0;
        // Two digits make a byte: e9 gives 14 * 16 + 9 = 233.
        int digits = 0;
        for (; digits < 2 && mPos < mEnd && HexValue(mPos->unicode()) >= 0; ++digits, ++mPos)
            byte = byte * 16 + HexValue(mPos->unicode());
        if (digits == 2 && !Skipped())
            AddByte(static_cast<unsigned char>(byte));
        return;
    }
    case u'\\':
    case u'{':
    case u'}':
        // Goes the same way as a plain character because, after a lead byte, a backslash or brace
        // can be the trail byte.
        Literal(c);
        return;
    case u'*':
        mIgnorable = true;
        return;
    default:
        break;
    }
    FlushBytes();
    if (Skipped())
        return;
    switch (c) {
    case u'~':
        Put(0xa0);
        break;
    case u'_':
        Put(0x2011);
        break;
    // A backslash before a line end is another way to write \par. With \r\n the first character
    // ends the paragraph and Parse drops the second, so there is just one.
    case u'\r':
    case u'\n':
        EndParagraph();
        break;
    default:
        break; // \- and the rest show nothing
    }
}

void Reader::ControlWord(QStringView name, bool hasParam, int param)
{
    // The word may change the font, so the bytes before it are decoded under the old one first.
    FlushBytes();
    const bool ignorable = mIgnorable;
    mIgnorable = false;
    // The name is looked up in place, without copying it from the source. One longer than 32
    // characters counts as unknown.
    const WordInfo info = name.size() <= 32
                              ? Words().value(QString::fromRawData(name.data(), name.size()))
                              : WordInfo{};
    // Handled before the skipping below, since it must work in hidden groups too: braces inside
    // binary data would otherwise open and close groups.
    if (info.word == Word::Binary) {
        // The data is bytes of its own, whatever they look like.
        const qint64 size = std::clamp<qint64>(hasParam ? param : 0, 0, mEnd - mPos);
        mPos += size;
        Skipped();
        return;
    }
    if (Skipped())
        return;
    Group& group = Current();
    if (group.destination == Destination::Skip)
        return;
    // After \* even a word that the reader knows hides its group, except \pn, which is written
    // that way. An unknown word without \* is passed over and the group's text stays visible.
    if (info.word == Word::Skip || (ignorable && info.word != Word::ListDefinition)) {
        group.destination = Destination::Skip;
        return;
    }
    switch (group.destination) {
    case Destination::FontTable:
        switch (info.word) {
        case Word::Font:
            // Entries need not have braces of their own, so a new font number also ends the entry
            // before it. The pages are cleared lest it inherit them.
            CommitFont();
            mEntryFont = param;
            mEntryCharsetPage = 0;
            mEntryCodePage = 0;
            break;
        case Word::FontCharset:
            mEntryCharsetPage = CodePageOfCharset(param);
            break;
        case Word::FontCodePage:
            mEntryCodePage = param;
            break;
        case Word::Unicode:
            PutUnicode(param);
            break;
        default:
            break;
        }
        return;
    case Destination::ColorTable:
        switch (info.word) {
        case Word::Red:
            mRed = std::clamp(param, 0, 255);
            break;
        case Word::Green:
            mGreen = std::clamp(param, 0, 255);
            break;
        case Word::Blue:
            mBlue = std::clamp(param, 0, 255);
            break;
        default:
            break;
        }
        return;
    case Destination::ListDefinition:
        switch (info.word) {
        case Word::ListBullet:
            group.listKind = ListKind::Bullet;
            break;
        case Word::ListBody:
            group.listKind = ListKind::Numbered;
            break;
        // A continued item has no mark of its own, so it is read as a paragraph outside the list.
        case Word::ListContinue:
            group.listKind = ListKind::None;
            break;
        case Word::ListStyle:
            group.listStyle = static_cast<QTextListFormat::Style>(info.value);
            break;
        default:
            break;
        }
        return;
    case Destination::Text:
        TextWord(info, hasParam, param);
        return;
    case Destination::Skip:
        return;
    }
}

void Reader::PutUnicode(int param)
{
    // Writers give the code unit as a signed 16-bit number.
    const int value = param < 0 ? param + 65536 : param;
    // A negative parameter stands for a value 65536 higher: -10179 gives 55357, or 0xd83d. What is
    // still outside 16 bits, such as 70000, becomes the replacement character.
    Put(value >= 0 && value <= 0xffff ? static_cast<char16_t>(value) : kReplacement);
    // Set after Put, so that the fallback is counted from what follows the word.
    mSkip = Current().unicodeSkip;
}

// Handles words in groups whose destination is Text; ControlWord has dealt with the other
// destinations.
void Reader::TextWord(const WordInfo& info, bool hasParam, int param)
{
    Group& group = Current();
    // \b and \b1 switch on, \b0 switches off; italic and underline work alike.
    const bool on = !hasParam || param != 0;
    switch (info.word) {
    case Word::Ansi:
        mDocumentPage = 1252;
        break;
    case Word::Mac:
        mDocumentPage = 10000;
        break;
    case Word::Pc:
        mDocumentPage = 437;
        break;
    case Word::Pca:
        mDocumentPage = 850;
        break;
    case Word::AnsiCodePage:
        if (param > 0)
            mDocumentPage = param;
        break;
    case Word::DefaultFont:
        mDefaultFont = param;
        mFormatDirty = true;
        break;
    case Word::FontTable:
        // The destination changes for this group and those nested in it; the closing brace brings
        // the text back.
        group.destination = Destination::FontTable;
        mEntryFont = -1;
        mEntryName.clear();
        break;
    case Word::ColorTable:
        group.destination = Destination::ColorTable;
        mRed = mGreen = mBlue = -1;
        break;
    case Word::ListDefinition:
        group.destination = Destination::ListDefinition;
        // A definition that names no kind therefore takes the paragraph out of its list.
        group.listKind = ListKind::None;
        group.listStyle = QTextListFormat::ListDecimal;
        break;
    case Word::Plain:
        group.chars = CharProps();
        mFormatDirty = true;
        break;
    case Word::Bold:
        group.chars.bold = on;
        mFormatDirty = true;
        break;
    case Word::Italic:
        group.chars.italic = on;
        mFormatDirty = true;
        break;
    case Word::Underline:
        group.chars.underline = on;
        mFormatDirty = true;
        break;
    case Word::UnderlineNone:
        group.chars.underline = false;
        mFormatDirty = true;
        break;
    case Word::Font:
        group.chars.font = hasParam ? param : -1;
        mFormatDirty = true;
        break;
    case Word::FontSize:
        // \fs24 is 12 points. Zero, a negative number or no number at all returns to the
        // document's own size.
        group.chars.halfPoints =
            hasParam && param > 0 ? std::clamp(param, kMinHalfPoints, kMaxHalfPoints) : 0;
        mFormatDirty = true;
        break;
    case Word::Color:
        group.chars.color = std::max(param, 0);
        mFormatDirty = true;
        break;
    case Word::UnicodeSkip:
        group.unicodeSkip = std::clamp(param, 0, kMaxUnicodeSkip);
        break;
    case Word::Unicode:
        PutUnicode(param);
        break;
    case Word::Paragraph:
        EndParagraph();
        break;
    case Word::Line:
        // Stays inside the paragraph, where \par would start another.
        Put(kLineBreak);
        break;
    case Word::Character:
        Put(static_cast<char16_t>(info.value));
        break;
    case Word::ParagraphDefault:
        // Clears the list as well as the alignment, so a list item after \pard needs its \pn
        // again.
        group.para = ParaProps();
        break;
    case Word::AlignLeft:
        group.para.alignment = Qt::AlignLeft;
        break;
    case Word::AlignCenter:
        group.para.alignment = Qt::AlignHCenter;
        break;
    case Word::AlignRight:
        group.para.alignment = Qt::AlignRight;
        break;
    case Word::AlignJustify:
        group.para.alignment = Qt::AlignJustify;
        break;
    default:
        break; // what this reader does not know shows nothing
    }
}

void Reader::Literal(char16_t c)
{
    if (Skipped())
        return;
    if (!mBytes.isEmpty()) {
        // Double-byte code pages let the trail byte stand as a plain character.
        if (c >= 0x40 && c <= 0x7e && mTrailPending) {
            mBytes.append(static_cast<char>(c));
            mTrailPending = false;
            return;
        }
        // The character is not part of a byte pair, so what waits is decoded first to keep the
        // text in order.
        FlushBytes();
    }
    if (c < 0x20 && c != u'\t')
        return;
    Put(c);
}

void Reader::AddByte(unsigned char byte)
{
    const int page = CodePage();
    mBytes.append(static_cast<char>(byte));
    // A byte after a pending lead byte is its trail, even if it could be a lead byte by itself. In
    // page 932, \'82 sets the flag and \'a0 clears it, and the two are decoded as one character.
    mTrailPending = !mTrailPending && IsDoubleBytePage(page) && IsLeadByte(page, byte);
}

// Must run before a change of font or group, because CodePage() answers for the present state and
// not for the time when the bytes were added.
void Reader::FlushBytes()
{
    if (mBytes.isEmpty())
        return;
    // A lead byte without its trail is a character lost, not nothing.
    QString text = mPages.Decode(CodePage(), mTrailPending ? mBytes.chopped(1) : mBytes);
    if (mTrailPending)
        text.append(QChar(kReplacement));
    // Cleared before the characters go on, so that these are not counted as waiting bytes again.
    mBytes.clear();
    mTrailPending = false;
    for (const QChar c : text)
        Put(c.unicode());
}

// In the font table, the name is encoded in the page of its own entry, where \cpg goes before
// \fcharset. In text, the page comes from the current or default font. Either way 0 leads to the
// document's page.
int Reader::CodePage() const
{
    const Group& group = Current();
    int page = 0;
    if (group.destination == Destination::FontTable) {
        page = mEntryCodePage ? mEntryCodePage : mEntryCharsetPage;
    } else {
        const auto font = mFonts.constFind(group.chars.font >= 0 ? group.chars.font : mDefaultFont);
        if (font != mFonts.constEnd())
            page = font->codePage;
    }
    return page > 0 ? page : mDocumentPage;
}

// The common way for decoded characters, sent on by the group's destination. A semicolon ends a
// font or colour entry; the characters of a list definition or a skipped group are dropped.
void Reader::Put(char16_t c)
{
    switch (Current().destination) {
    case Destination::Text:
        PutText(c);
        break;
    case Destination::FontTable:
        if (c == u';')
            CommitFont();
        else if (c >= 0x20)
            mEntryName.append(QChar(c));
        break;
    case Destination::ColorTable:
        if (c == u';')
            CommitColor();
        break;
    default:
        break;
    }
}

void Reader::PutText(char16_t c)
{
    if (QChar::isHighSurrogate(c)) {
        if (mHighSurrogate)
            AppendRun(kReplacement);
        mHighSurrogate = c;
        return;
    }
    if (QChar::isLowSurrogate(c)) {
        if (mHighSurrogate) {
            // Both halves are added together, so a format change read between them cannot split
            // the pair over two runs.
            AppendRun(mHighSurrogate);
            AppendRun(c);
        } else {
            AppendRun(kReplacement);
        }
        mHighSurrogate = 0;
        return;
    }
    if (mHighSurrogate) {
        AppendRun(kReplacement);
        mHighSurrogate = 0;
    }
    // QTextCursor would turn these into paragraphs or objects of its own.
    if ((c < 0x20 && c != u'\t') || c == QChar::ObjectReplacementCharacter)
        return;
    // Kept as a line break within the paragraph, so that the count of paragraphs follows the \par
    // words.
    if (c == QChar::ParagraphSeparator)
        c = kLineBreak;
    AppendRun(c);
}

void Reader::AppendRun(char16_t c)
{
    if (mFormatDirty) {
        const QTextCharFormat format = MakeFormat(Current().chars);
        // Comparing the formats keeps words that change nothing in effect from splitting a run.
        // The text gathered so far must go out with the old format before it is replaced.
        if (format != mRunFormat) {
            FlushRun();
            mRunFormat = format;
        }
        mFormatDirty = false;
    }
    mRun.append(QChar(c));
}

void Reader::FlushRun()
{
    // Returns before EnsureBlock, so formatting words without text after the last \par do not open
    // another paragraph.
    if (mRun.isEmpty())
        return;
    EnsureBlock();
    mCursor.insertText(mRun, mRunFormat);
    mRun.clear();
}

void Reader::EnsureBlock()
{
    if (!mPendingBreak)
        return;
    // Default formats keep the new block from taking over the alignment and list of the one before
    // it.
    mCursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    mPendingBreak = false;
}

void Reader::EndParagraph()
{
    // In a font table, a list definition or a skipped group, an escaped line end comes here too
    // and must not break the text.
    if (Current().destination != Destination::Text)
        return;
    if (mHighSurrogate) {
        AppendRun(kReplacement);
        mHighSurrogate = 0;
    }
    FlushRun();
    // Needed for empty paragraphs: with two \par in a row no text has made the block of the second
    // one, so it is made here before the formatting.
    EnsureBlock();
    ApplyParagraph(Current().para);
    mPendingBreak = true;
    mAnyParagraph = true;
}

void Reader::ApplyParagraph(const ParaProps& props)
{
    QTextBlockFormat format;
    if (props.alignment != Qt::AlignLeft)
        format.setAlignment(props.alignment);
    // Replaces the whole block format, list membership included, so it has to come before the
    // block joins a list.
    mCursor.setBlockFormat(format);
    if (props.list == ListKind::None)
        return;
    const QTextListFormat::Style style =
        props.list == ListKind::Bullet ? QTextListFormat::ListDisc : props.numbering;
    // RichEdit repeats the list definition or leaves it standing; either way
    // neighbouring items of one style are one list.
    const QTextBlock previous = mCursor.block().previous();
    QTextList* list = previous.isValid() ? previous.textList() : nullptr;
    // The limit counts items already in the list: the 256th still joins, and the 257th starts a
    // new list.
    if (list && list->format().style() == style && list->count() < kMaxListItems) {
        list->add(mCursor.block());
    } else {
        QTextListFormat listFormat;
        listFormat.setStyle(style);
        listFormat.setIndent(1);
        mCursor.createList(listFormat);
    }
}

// Runs at a semicolon, at the next \f and at the end of a group. Clearing the name makes a
// repeated call harmless and keeps leftover characters out of the next entry.
void Reader::CommitFont()
{
    const QString family = mEntryName.trimmed();
    mEntryName.clear();
    if (mEntryFont < 0 || family.isEmpty())
        return;
    mFonts.insert(mEntryFont, Font{family, mEntryCodePage ? mEntryCodePage : mEntryCharsetPage});
    mFormatDirty = true;
}

// The position in the list is the index that \cf uses, so an empty entry has to be added too. A
// component left out counts as 0: \red255 alone gives pure red.
void Reader::CommitColor()
{
    if (mRed < 0 && mGreen < 0 && mBlue < 0)
        mColors.append(QColor()); // automatic
    else
        mColors.append(QColor(std::max(mRed, 0), std::max(mGreen, 0), std::max(mBlue, 0)));
    mRed = mGreen = mBlue = -1;
    mFormatDirty = true;
}

// Sets just what the source states; the rest stays unset and follows the document's defaults. A
// colour index of 0, one beyond the table or one of an automatic entry leaves the foreground
// unset.
QTextCharFormat Reader::MakeFormat(const CharProps& chars) const
{
    QTextCharFormat format;
    if (chars.bold)
        format.setFontWeight(QFont::Bold);
    if (chars.italic)
        format.setFontItalic(true);
    if (chars.underline)
        format.setFontUnderline(true);
    const auto font = mFonts.constFind(chars.font >= 0 ? chars.font : mDefaultFont);
    if (font != mFonts.constEnd())
        format.setFontFamilies({font->family});
    if (chars.halfPoints > 0)
        format.setFontPointSize(chars.halfPoints / 2.0);
    if (chars.color > 0 && chars.color < mColors.size() && mColors.at(chars.color).isValid())
        format.setForeground(mColors.at(chars.color));
    return format;
}

void Reader::Finish()
{
    FlushBytes();
    if (mHighSurrogate) {
        AppendRun(kReplacement);
        mHighSurrogate = 0;
    }
    FlushRun();
    // Without a pending break the last paragraph has not been formatted yet. Its properties come
    // from mFinalPara after a proper end, or from the innermost open group if the source stops
    // early. A document without text or \par is left as it is.
    const bool hasText = !mCursor.block().text().isEmpty();
    // A \par at the very end closes the last paragraph, as in RichEdit; it
    // does not open another one.
    if (!mPendingBreak && (hasText || mAnyParagraph))
        ApplyParagraph(mClosed ? mFinalPara : Current().para);
}

// Keeps the character properties a reader has in effect, so that only
// changes are written.
class Writer
{
public:
    explicit Writer(const QTextDocument& document) : mDocument(document) {}

    QString Run();

private:
    void CollectTables();
    QString Family(const QTextCharFormat& format) const;
    int HalfPoints(const QTextCharFormat& format) const;
    int ColorIndex(const QTextCharFormat& format) const;
    void WriteFontTable();
    void WriteColorTable();
    void WriteBlock(const QTextBlock& block);
    void WriteListPrefix(const QTextBlock& block, const QTextList& list);
    void WriteRun(const QString& text, const QTextCharFormat& format);
    void WriteText(QStringView text, bool unicodeOnly);
    void Control(const char* word);
    void Control(const char* word, int param);
    void Symbol(char c);
    void Hex(int byte);

    const QTextDocument& mDocument;
    QByteArray mOut;
    // Set after a control word: plain text must then be parted from it by a space, or the reader
    // would take its letters or digits for part of the word.
    bool mNeedsDelimiter = false;
    QStringList mFonts;
    QHash<QString, int> mFontIndex;
    // Stays -1 unless the document has a bulleted list.
    int mSymbolFont = -1;
    QList<QRgb> mColors;
    QHash<QRgb, int> mColorIndex; // from 1: 0 is automatic
    QString mDefaultFamily;
    int mDefaultHalfPoints = 24;
    bool mBold = false;
    bool mItalic = false;
    bool mUnderline = false;
    // -1 matches no font or size, so the first run states both; the other properties start as RTF
    // itself does.
    int mFont = -1;
    int mHalfPoints = -1;
    int mColor = 0;
};

bool IsSymbolFamily(const QString& family)
{
    return family.compare(QLatin1String("Symbol"), Qt::CaseInsensitive) == 0;
}

// The styles for which WriteListPrefix has a numbering word; other styles are written as bullets.
bool IsNumbered(QTextListFormat::Style style)
{
    switch (style) {
    case QTextListFormat::ListDecimal:
    case QTextListFormat::ListLowerAlpha:
    case QTextListFormat::ListUpperAlpha:
    case QTextListFormat::ListLowerRoman:
    case QTextListFormat::ListUpperRoman:
        return true;
    default:
        return false;
    }
}

QString Writer::Run()
{
    mDefaultFamily = mDocument.defaultFont().family();
    const qreal defaultPoints = mDocument.defaultFont().pointSizeF();
    // A default font sized in pixels has no point size; 24 half points, or 12 points, stand in.
    mDefaultHalfPoints = defaultPoints > 0 ? qRound(defaultPoints * 2) : 24;
    // Comes before the output because the tables precede the text, and runs refer to them by
    // index.
    CollectTables();

    mOut += "{\\rtf1\\ansi\\ansicpg1252\\deff0";
    WriteFontTable();
    mOut += "\r\n";
    WriteColorTable();
    mOut += "\\viewkind4\\uc1";
    mNeedsDelimiter = true;
    for (QTextBlock block = mDocument.begin(); block.isValid(); block = block.next()) {
        if (block != mDocument.begin()) {
            mOut += "\\par\r\n";
            mNeedsDelimiter = false;
        }
        WriteBlock(block);
    }
    // A \par at the end only closes the last paragraph, so an empty last
    // paragraph needs one of its own.
    if (mDocument.blockCount() > 1 && mDocument.lastBlock().text().isEmpty())
        mOut += "\\par";
    mOut += "\r\n}\r\n";
    // The output is ASCII, since other characters have been written as escapes, so this conversion
    // loses nothing.
    return QString::fromLatin1(mOut);
}

void Writer::CollectTables()
{
    bool bullets = false;
    for (QTextBlock block = mDocument.begin(); block.isValid(); block = block.next()) {
        if (const QTextList* list = block.textList(); list && !IsNumbered(list->format().style()))
            bullets = true;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            const QString family = Family(format);
            // Fonts are numbered in order of first use, so the first one met is font 0, the one
            // that \deff0 names.
            if (!mFontIndex.contains(family)) {
                mFontIndex.insert(family, static_cast<int>(mFonts.size()));
                mFonts.append(family);
            }
            if (format.foreground().style() != Qt::NoBrush) {
                const QRgb rgb = format.foreground().color().rgb();
                if (!mColorIndex.contains(rgb)) {
                    mColors.append(rgb);
                    // Taken after the append, so the first colour gets 1 and 0 stays free for
                    // automatic.
                    mColorIndex.insert(rgb, static_cast<int>(mColors.size()));
                }
            }
        }
    }
    // A document without text still gets one entry, so that \deff0 refers to something.
    if (mFonts.isEmpty()) {
        mFontIndex.insert(mDefaultFamily, 0);
        mFonts.append(mDefaultFamily);
    }
    // The bullets need a Symbol font: one that the text already uses is taken, otherwise an entry
    // is added at the end, where it moves no other index.
    if (bullets) {
        for (int i = 0; i < mFonts.size() && mSymbolFont < 0; ++i)
            if (IsSymbolFamily(mFonts.at(i)))
                mSymbolFont = i;
        if (mSymbolFont < 0) {
            mSymbolFont = static_cast<int>(mFonts.size());
            mFonts.append(QStringLiteral("Symbol"));
        }
    }
}

// Looks at the list of families first, then at the single family property, and last at the
// document's default, so that a run gets some font name.
QString Writer::Family(const QTextCharFormat& format) const
{
    const QStringList families = format.property(QTextFormat::FontFamilies).toStringList();
    if (!families.isEmpty() && !families.first().isEmpty())
        return families.first();
    const QString family = format.property(QTextFormat::FontFamily).toString();
    return family.isEmpty() ? mDefaultFamily : family;
}

// 10.5 points give 21. The limits are those that the reader applies.
int Writer::HalfPoints(const QTextCharFormat& format) const
{
    const qreal points = format.fontPointSize();
    return points > 0 ? std::clamp(qRound(points * 2), kMinHalfPoints, kMaxHalfPoints)
                      : mDefaultHalfPoints;
}

int Writer::ColorIndex(const QTextCharFormat& format) const
{
    if (format.foreground().style() == Qt::NoBrush)
        return 0;
    return mColorIndex.value(format.foreground().color().rgb());
}

void Writer::WriteFontTable()
{
    mOut += "{\\fonttbl";
    for (int i = 0; i < mFonts.size(); ++i) {
        // Character set 2 marks the Symbol font, so that the reader turns its byte 0xb7 back into
        // a bullet.
        const bool symbol = IsSymbolFamily(mFonts.at(i));
        mOut += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset" +
                QByteArray::number(symbol ? 2 : 0);
        mNeedsDelimiter = true;
        QString family = mFonts.at(i);
        family.remove(QLatin1Char(';')); // it ends the entry
        WriteText(family, false);
        mOut += ";}";
        mNeedsDelimiter = false;
    }
    mOut += '}';
}

void Writer::WriteColorTable()
{
    if (mColors.isEmpty())
        return;
    // The semicolon in front is the empty entry 0, the automatic colour, which makes the first
    // real colour number 1.
    mOut += "{\\colortbl ;";
    for (const QRgb rgb : mColors)
        mOut += "\\red" + QByteArray::number(qRed(rgb)) + "\\green" +
                QByteArray::number(qGreen(rgb)) + "\\blue" + QByteArray::number(qBlue(rgb)) + ';';
    mOut += "}\r\n";
}

void Writer::WriteBlock(const QTextBlock& block)
{
    // Drops the alignment, indent and list of the paragraph before. Character properties outlast
    // \pard, which is why WriteRun can compare with the previous paragraph's last run.
    Control("pard");
    switch (block.blockFormat().alignment() & Qt::AlignHorizontal_Mask) {
    case Qt::AlignHCenter:
        Control("qc");
        break;
    case Qt::AlignRight:
        Control("qr");
        break;
    case Qt::AlignJustify:
        Control("qj");
        break;
    default:
        break;
    }
    if (const QTextList* list = block.textList())
        WriteListPrefix(block, *list);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.isValid())
            WriteRun(fragment.text(), fragment.charFormat());
    }
}

void Writer::WriteListPrefix(const QTextBlock& block, const QTextList& list)
{
    const QTextListFormat::Style style = list.format().style();
    if (!IsNumbered(style)) {
        const QByteArray font = QByteArray::number(mSymbolFont);
        // The \pntext group shows the bullet to readers that do not know \pn; Reader skips it and
        // uses the \pn group. Both set the font inside braces, so mFont still holds afterwards.
        // The indent pair hangs the bullet 200 twips, or 10 points, to the left of the text.
        mOut += "{\\pntext\\f" + font + "\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf" + font +
                "\\pnindent0{\\pntxtb\\'B7}}\\fi-200\\li200";
        mNeedsDelimiter = true;
        return;
    }
    const char* numbering = "pndec";
    switch (style) {
    case QTextListFormat::ListLowerAlpha:
        numbering = "pnlcltr";
        break;
    case QTextListFormat::ListUpperAlpha:
        numbering = "pnucltr";
        break;
    case QTextListFormat::ListLowerRoman:
        numbering = "pnlcrm";
        break;
    case QTextListFormat::ListUpperRoman:
        numbering = "pnucrm";
        break;
    default:
        break;
    }
    mOut += "{\\pntext";
    mNeedsDelimiter = true;
    // The item's number as Qt shows it, written out for readers that ignore the \pn group.
    WriteText(list.itemText(block), false);
    // The backslash at the end begins the numbering word that is added next.
    mOut += "\\tab}{\\*\\pn\\pnlvlbody\\pnindent0\\pnstart1\\";
    mOut += numbering;
    mOut += "{\\pntxta.}}\\fi-200\\li200";
    mNeedsDelimiter = true;
}

void Writer::WriteRun(const QString& text, const QTextCharFormat& format)
{
    // Weights above medium, demi-bold among them, are written as bold, since \b knows no degrees.
    const bool bold = format.fontWeight() > QFont::Medium;
    if (bold != mBold)
        Control(bold ? "b" : "b0");
    mBold = bold;
    const bool italic = format.fontItalic();
    if (italic != mItalic)
        Control(italic ? "i" : "i0");
    mItalic = italic;
    const bool underline = format.fontUnderline();
    if (underline != mUnderline)
        Control(underline ? "ul" : "ulnone");
    mUnderline = underline;
    // CollectTables has gone through the same fragments with the same Family(), so the lookup
    // finds an entry.
    const int font = mFontIndex.value(Family(format));
    if (font != mFont)
        Control("f", font);
    mFont = font;
    const int halfPoints = HalfPoints(format);
    if (halfPoints != mHalfPoints)
        Control("fs", halfPoints);
    mHalfPoints = halfPoints;
    const int color = ColorIndex(format);
    // Starts at 0, the automatic colour, so text without a colour writes no \cf.
    if (color != mColor)
        Control("cf", color);
    mColor = color;
    // Bytes in the Symbol font would be read as its glyphs.
    WriteText(text, font == mSymbolFont);
}

void Writer::WriteText(QStringView text, bool unicodeOnly)
{
    for (const QChar character : text) {
        const char16_t c = character.unicode();
        // Characters that have a control word or symbol of their own. The backslash and braces
        // must be escaped, or they would be read as markup.
        switch (c) {
        case u'\t':
            Control("tab");
            continue;
        case kLineBreak:
            Control("line");
            continue;
        case 0xa0:
            Symbol('~');
            continue;
        case 0xad:
            Symbol('-');
            continue;
        case 0x2011:
            Symbol('_');
            continue;
        case u'\\':
        case u'{':
        case u'}':
            Symbol(static_cast<char>(c));
            continue;
        // Stands for an embedded object such as an image, which is left out of the output.
        case QChar::ObjectReplacementCharacter:
            continue;
        default:
            break;
        }
        if (c < 0x20)
            continue;
        if (c < 0x80) {
            // One space ends the control word before the text; the characters after it need none.
            if (mNeedsDelimiter)
                mOut += ' ';
            mNeedsDelimiter = false;
            mOut += static_cast<char>(c);
            continue;
        }
        const int byte = unicodeOnly ? -1 : ToCp1252(c);
        if (byte >= 0) {
            Hex(byte);
            continue;
        }
        // Signed, as RichEdit reads it; a surrogate pair goes as two.
        mOut += "\\u" + QByteArray::number(static_cast<std::int16_t>(c)) + '?';
        // The question mark has already ended the number, so a space here would show up as text.
        mNeedsDelimiter = false;
    }
}

void Writer::Control(const char* word)
{
    mOut += '\\';
    mOut += word;
    mNeedsDelimiter = true;
}

void Writer::Control(const char* word, int param)
{
    // The number follows the word directly. The delimiter stays due, as text beginning with a
    // digit would otherwise lengthen it: \fs24 and 5 would read as \fs245.
    Control(word);
    mOut += QByteArray::number(param);
}

void Writer::Symbol(char c)
{
    mOut += '\\';
    mOut += c;
    // A symbol is one character long and needs no delimiter; a space after it would be text.
    mNeedsDelimiter = false;
}

void Writer::Hex(int byte)
{
    static const char digits[] = "0123456789abcdef";
    mOut += "\\'";
    // Both digits are written even for a small value, since the reader expects two.
    mOut += digits[(byte >> 4) & 0xf];
    mOut += digits[byte & 0xf];
    mNeedsDelimiter = false;
}

} // namespace

// Replaces the document's content. On failure the document is left empty and false is returned, so
// text read before the failure does not remain; the undo setting is restored either way.
bool Read(const QString& source, QTextDocument& document)
{
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false); // a loaded note is not an edit
    document.clear();
    const bool read = Reader(source, document).Run();
    if (!read)
        document.clear();
    document.setUndoRedoEnabled(undo);
    return read;
}

QString Write(const QTextDocument& document)
{
    // Each call takes a new Writer, because the properties it tracks describe one output from its
    // beginning.
    return Writer(document).Run();
}

} // namespace quill::Rtf
