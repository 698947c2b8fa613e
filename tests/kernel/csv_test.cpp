/*
 * Tests CSV parsing, import and export at two levels. ParseEvents feeds raw bytes to the parser
 * and records its callbacks as strings, while CsvTest runs whole imports and exports against a
 * kernel held in the fixture. That kernel lives for one test, so repeated imports within a test
 * add to the same tasks and categories. The clock is set to a constant time because values that do
 * not parse as dates become the current time. The later tests cover read errors, text encodings,
 * binary input and fields too large to be held in memory.
 */
#include "base/clock.h"
#include "kernel/csv.h"
#include "model/task.h"
#include "support/qt_print.h"
#include "support/test_kernel.h"

#include <QBuffer>
#include <QStringEncoder>
#include <gtest/gtest.h>

namespace quill {

using DateUtil::Make;

namespace {

// Flattens the callbacks into one list, with "|" for the start of a record and the text in
// brackets for a field. An empty field shows as "[]", which keeps it apart from no field at all.
class Collector : public CSVCallback
{
public:
    QStringList events;
    void OnField(const QString& text) override { events << QStringLiteral("[%1]").arg(text); }
    void OnBeginRecord() override { events << QStringLiteral("|"); }
};

QStringList ParseEvents(const QByteArray& bytes)
{
    Collector c;
    CSVParser parser(nullptr, &c);
    parser.Feed(bytes.constData(), bytes.size());
    // Finish is needed for input without a final line break: a quote as the last byte could still
    // be the first half of a doubled quote until the end of the input is known.
    parser.Finish();
    return c.events;
}

class CsvTest : public ::testing::Test
{
protected:
    void SetUp() override { Clock::SetFixed(Make(2024, 5, 1, 8, 0)); }
    // The clock setting is global, so it has to be put back or later tests in the same program
    // would run at the constant time.
    void TearDown() override { Clock::UseSystem(); }

    bool Import(const QByteArray& text)
    {
        QByteArray data = text;
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        return CSVImport(&kernel).Import(&buffer);
    }
    QByteArray Export()
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        CSVExport(&kernel).Export(&buffer);
        return buffer.data();
    }
    Task* TaskAt(int i) { return kernel.tasks->Items(i); }

    TestKernel kernel;
};

} // namespace

TEST(CsvParser, StateMachine)
{
    // A record begins with its first opening quote, not with a line break. So a final CR adds no
    // "|", a run of line breaks starts one record, and an unterminated field still leaves a "|"
    // without a field after it.
    struct Case
    {
        const char* what;
        QByteArray input;
        std::vector<const char*> events;
    } cases[] = {
        {"two records", "\"a\",\"b\"\r\"c\",\"d\"\r", {"|", "[a]", "[b]", "|", "[c]", "[d]"}},
        {"doubled quote, comma and line break inside",
         "\"x\"\r\"say \"\"hi\"\", a\r\nb\"\r",
         {"|", "[x]", "|", "[say \"hi\", a\r\nb]"}},
        {"empty field", "\"h\"\r\"\",\"v\"\r", {"|", "[h]", "|", "[]", "[v]"}},
        {"last line without a line break", "\"h\"\r\"last\"", {"|", "[h]", "|", "[last]"}},
        {"bytes outside quotes are skipped",
         "junk\"a\" x ,y\"b\"z\r\n\n\r\"c\"",
         {"|", "[a]", "[b]", "|", "[c]"}},
        {"unterminated field is dropped", "\"a\"\r\"open", {"|", "[a]", "|"}},
        {"nothing", "", {}},
    };
    for (const auto& c : cases) {
        QStringList expected;
        for (const char* e : c.events)
            expected << QString::fromLatin1(e);
        EXPECT_EQ(ParseEvents(c.input), expected) << c.what;
    }
}

TEST_F(CsvTest, ExportAndImportRoundTrip)
{
    Category* work = kernel.AddCategory(QStringLiteral("Work"));
    Task* t = kernel.tasks->CreateTask();
    t->SetName(QStringLiteral("Say \"hi\", then\r\nleave"));
    t->SetCategory(work);
    t->SetPriority(prHigh);
    t->SetIsDueDate(true);
    t->SetDueDate(Make(2024, 6, 2, 14, 30));
    t->SetEstimatedTime(1.25);
    // 0.1 has no exact binary form, so it comes back equal only if the exported text carries
    // enough digits.
    t->SetActualTime(0.1);
    t->SetStatus(stWaiting);
    t->SetComplete(30);
    t->SetIsReminder(true);
    t->SetReminderDate(Make(2024, 6, 1));
    t->SetReminderTime(Make(2000, 1, 1, 9, 15));
    t->SetReminderFile(QStringLiteral("/sounds/a.wav"));
    t->SetReminderMsgBox(false);
    t->SetURL(QStringLiteral("https://example.org/?a=1,b=2"));
    t->SetNotePlainText({QStringLiteral("one, \"two\""), QStringLiteral("three")});
    t->SetNoteRTFText({QStringLiteral("{\\rtf1 x}")});
    t->SetDateCreated(Make(2024, 1, 2, 3, 4, 5));
    const QByteArray csv = Export();
    EXPECT_TRUE(csv.startsWith("\"id\",\"name\",\"priority\",\"due_date\",\"estimated_time\""));
    EXPECT_TRUE(csv.endsWith("\r"));
    // Records end with a bare CR. The CRLF inside the name is followed by a letter, not a quote,
    // so it cannot match this pattern.
    EXPECT_FALSE(csv.contains("\"\r\n\""));

    // The second kernel knows neither the task id nor the category, so the import has to create
    // both, and the task must take over the id from the file.
    TestKernel other;
    QByteArray data = csv;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    ASSERT_TRUE(CSVImport(&other).Import(&buffer));
    ASSERT_EQ(other.tasks->Count(), 1);
    Task* u = other.tasks->Items(0);
    EXPECT_EQ(u->GetId(), t->GetId());
    EXPECT_EQ(u->GetName(), t->GetName());
    EXPECT_EQ(u->GetPriority(), prHigh);
    EXPECT_TRUE(u->GetIsDueDate());
    EXPECT_EQ(u->GetDueDate(), t->GetDueDate());
    EXPECT_DOUBLE_EQ(u->GetEstimatedTime(), 1.25);
    EXPECT_DOUBLE_EQ(u->GetActualTime(), 0.1);
    EXPECT_EQ(u->GetCategory()->GetName(), QStringLiteral("Work"));
    EXPECT_EQ(u->GetStatus(), stWaiting);
    EXPECT_EQ(u->GetComplete(), 30);
    EXPECT_TRUE(u->GetIsReminder());
    EXPECT_EQ(u->GetReminderDate(), Make(2024, 6, 1));
    // Only the time of day is compared, since the date part of the stored reminder time, 1 January
    // 2000 above, has no meaning of its own.
    EXPECT_EQ(DateUtil::ToQDateTime(u->GetReminderTime()).time(), QTime(9, 15));
    EXPECT_EQ(u->GetReminderFile(), QStringLiteral("/sounds/a.wav"));
    EXPECT_FALSE(u->GetReminderMsgBox());
    EXPECT_EQ(u->GetURL(), t->GetURL());
    EXPECT_EQ(u->NotePlainText(), t->NotePlainText());
    EXPECT_EQ(u->NoteRTFText(), t->NoteRTFText());
    EXPECT_EQ(u->GetDateCreated(), Make(2024, 1, 2, 3, 4, 5));
}

TEST_F(CsvTest, NameAndCategoryOnlyImportTwiceCreatesTwice)
{
    const QByteArray csv = "\"name\",\"category\"\r\"A\",\"Home\"\r\"B\",\"Work\"\r\"C\",\"Home\"";
    ASSERT_TRUE(Import(csv));
    ASSERT_TRUE(Import(csv));
    // Without an id column nothing ties a row to an existing task, so two imports of three rows
    // give six tasks. Categories are matched by name, so Home and Work exist once each. Row C also
    // shows that the last line needs no CR.
    ASSERT_EQ(kernel.tasks->Count(), 6);
    EXPECT_EQ(kernel.categories->GetRoot()->ChildCount(), 2);
    EXPECT_EQ(TaskAt(2)->GetName(), QStringLiteral("C"));
    EXPECT_EQ(TaskAt(2)->GetCategory(), TaskAt(0)->GetCategory());
    EXPECT_EQ(TaskAt(0)->GetPriority(), prNormal);
    EXPECT_EQ(TaskAt(0)->GetStatus(), stCreated);
}

TEST_F(CsvTest, IdUpdatesAnExistingTaskAndKeepsItsCategory)
{
    Category* home = kernel.AddCategory(QStringLiteral("Home"));
    Task* t = kernel.tasks->CreateTask();
    t->SetName(QStringLiteral("Old"));
    t->SetCategory(home);
    // Columns are applied from left to right. The name is read while no existing task has been
    // chosen yet, so it does not reach the task that the id selects afterwards; priority and
    // complete come later and do.
    const QByteArray csv =
        "\"name\",\"id\",\"priority\",\"category\",\"complete\"\r\"ignored\",\"" +
        t->GetId().toLatin1() + "\",\"Urgent\",\"Work\",\"x\"\r";
    // A value other than zero is set first, so the 0 expected below can only come from the import.
    t->SetComplete(50);
    ASSERT_TRUE(Import(csv));
    ASSERT_EQ(kernel.tasks->Count(), 1);
    EXPECT_EQ(t->GetName(), QStringLiteral("Old")); // the name came before the id column
    EXPECT_EQ(t->GetPriority(), prUrgent);
    EXPECT_EQ(t->GetCategory(), home);
    EXPECT_EQ(t->GetComplete(), 0); // unparsable: 0
}

TEST_F(CsvTest, ValuesFallBackWhenTheyDoNotParse)
{
    // Row A has ten fields for nine columns, and its last one is ignored, as is the unknown column
    // bogus. Row B has empty dates, which are treated differently from unreadable ones: an empty
    // due date means no due date, while 2024-13-45 sets one at the current time.
    const QByteArray csv =
        "\"name\",\"priority\",\"status\",\"due_date\",\"estimated_time\",\"done\",\"bogus\","
        "\"reminder_datetime\",\"date_created\"\r"
        "\"A\",\"high\",\"open\",\"2024-13-45\",\"abc\",\"true\",\"x\",\"2024-05-06 "
        "14:30:00\",\"?\","
        "\"extra\"\r"
        "\"B\",\"Low\",\"Ok\",\"\",\"2.5\",\"True\",\"\",\"\",\"2024-02-03 04:05:06\"\r";
    ASSERT_TRUE(Import(csv));
    ASSERT_EQ(kernel.tasks->Count(), 2);
    Task* a = TaskAt(0);
    EXPECT_EQ(a->GetPriority(), prNormal); // wrong case
    EXPECT_EQ(a->GetStatus(), stCreated);
    EXPECT_TRUE(a->GetIsDueDate());
    EXPECT_EQ(a->GetDueDate(), Clock::Now()); // unparsable date: now
    EXPECT_EQ(a->GetEstimatedTime(), 0.0);
    EXPECT_FALSE(a->GetDone()); // only "True"
    EXPECT_TRUE(a->GetIsReminder());
    EXPECT_EQ(a->GetReminderDate(), Make(2024, 5, 6));
    EXPECT_EQ(DateUtil::ToQDateTime(a->GetReminderTime()).time(), QTime(14, 30));
    EXPECT_EQ(a->GetDateCreated(), Clock::Now());
    Task* b = TaskAt(1);
    EXPECT_EQ(b->GetPriority(), prLow);
    EXPECT_TRUE(b->GetDone());
    EXPECT_FALSE(b->GetIsDueDate());
    EXPECT_DOUBLE_EQ(b->GetEstimatedTime(), 2.5);
    EXPECT_FALSE(b->GetIsReminder());
    EXPECT_EQ(b->GetDateCreated(), Make(2024, 2, 3, 4, 5, 6));
}

TEST_F(CsvTest, AReadErrorKeepsWhatWasImported)
{
    // A device that delivers part of the data, then fails.
    class Failing : public QIODevice
    {
    public:
        explicit Failing(QByteArray data) : mData(std::move(data)) { open(QIODevice::ReadOnly); }
        // A sequential device has no size to consult, so the reader learns of the failure only
        // from the -1 of readData.
        bool isSequential() const override { return true; }

    protected:
        qint64 readData(char* out, qint64 max) override
        {
            // With QIODevice, -1 reports an error, while 0 would mean that no data is there at the
            // moment. Both rows have been handed out by then.
            if (mPos >= mData.size())
                return -1;
            const qint64 n = std::min<qint64>(max, mData.size() - mPos);
            std::memcpy(out, mData.constData() + mPos, static_cast<std::size_t>(n));
            mPos += n;
            return n;
        }
        qint64 writeData(const char*, qint64) override { return -1; }

    private:
        QByteArray mData;
        qint64 mPos = 0;
    } device("\"name\"\r\"A\"\r\"B\"\r");
    EXPECT_FALSE(CSVImport(&kernel).Import(&device));
    EXPECT_EQ(kernel.tasks->Count(), 2);
    // The import must end its update on the failure path as well, or the kernel would stay in
    // update mode.
    EXPECT_TRUE(kernel.NotInUpdate());
}

TEST_F(CsvTest, TextIsReadInTheEncodingItComesIn)
{
    const QString name = QStringLiteral("Zürich café € Привет");
    const QString text = QStringLiteral("\"name\"\r\"%1\"\r").arg(name);
    auto utf16 = [&](QStringConverter::Encoding encoding, bool bom) {
        QStringEncoder encoder(encoding, bom ? QStringConverter::Flag::WriteBom
                                             : QStringConverter::Flag::Default);
        return QByteArray(encoder.encode(text));
    };
    // The sample name mixes Latin, Cyrillic and the euro sign. The ANSI case uses the bytes E9 and
    // 80, which are not valid UTF-8 in that position; in Windows-1252 they are é and €, whereas
    // Latin-1 would turn 80 into a control character.
    struct Case
    {
        const char* what;
        QByteArray bytes;
        QString expected;
    } cases[] = {
        {"UTF-8", text.toUtf8(), name},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + text.toUtf8(), name},
        {"UTF-16 LE with a byte-order mark", utf16(QStringConverter::Utf16LE, true), name},
        {"UTF-16 LE without one", utf16(QStringConverter::Utf16LE, false), name},
        {"UTF-16 BE with a byte-order mark", utf16(QStringConverter::Utf16BE, true), name},
        {"UTF-16 BE without one", utf16(QStringConverter::Utf16BE, false), name},
        {"ANSI", "\"name\"\r\"caf\xE9 \x80\"\r", QStringLiteral("café €")},
    };
    for (const auto& c : cases) {
        // The cases share one kernel, so the tasks of the case before must go for the count of 1
        // to hold.
        kernel.tasks->Clear();
        EXPECT_TRUE(Import(c.bytes)) << c.what;
        ASSERT_EQ(kernel.tasks->Count(), 1) << c.what;
        EXPECT_EQ(TaskAt(0)->GetName(), c.expected) << c.what;
    }
}

TEST_F(CsvTest, AFileThatIsNotTextIsRefusedWithAReason)
{
    // The length 13 is given because the data holds zero bytes, at which a plain C string would
    // end.
    QByteArray binary("\x16\x00\x00\x00\x01\x00\"\x00\x00\x05\"\x00\x07", 13);
    binary += QByteArray(8192, '\0');
    // The 70000 spaces lie outside quotes and are skipped by the parser. They push the binary part
    // far from the start, so a look at the first bytes alone would not find it; by then task A has
    // been imported.
    QByteArray laterBinary = QByteArray("\"name\"\r\"A\"\r") + QByteArray(70000, ' ');
    laterBinary += binary;
    for (const QByteArray& bytes : {binary, laterBinary}) {
        QByteArray data = bytes;
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        QString error;
        EXPECT_FALSE(CSVImport(&kernel).Import(&buffer, &error));
        EXPECT_EQ(error, QStringLiteral("it is not a text file"));
    }
    EXPECT_EQ(kernel.tasks->Count(), 1); // only what came before the binary part
    EXPECT_TRUE(kernel.NotInUpdate());
}

TEST_F(CsvTest, AnUnterminatedFieldAtTheEndAddsNoBlankTask)
{
    // The parser has already begun a record for the open quote when the input ends, yet a record
    // that never received a field must not become a task.
    EXPECT_TRUE(Import("\"name\",\"note\"\r\"A\",\"a\"\r\"never closed"));
    ASSERT_EQ(kernel.tasks->Count(), 1);
    EXPECT_EQ(TaskAt(0)->GetName(), QStringLiteral("A"));

    // Cut off inside a later field: the fields before it stay.
    EXPECT_TRUE(Import("\"name\",\"note\"\r\"B\",\"never closed"));
    ASSERT_EQ(kernel.tasks->Count(), 2);
    EXPECT_EQ(TaskAt(1)->GetName(), QStringLiteral("B"));
    EXPECT_TRUE(TaskAt(1)->NotePlainText().isEmpty());
}

// Fields larger than the parser holds while it reads are read back from the
// stream: they arrive whole, doubled quotes and chunk edges included.
TEST_F(CsvTest, HugeFieldsArriveWholeAndAnUnterminatedOneIsDropped)
{
    QByteArray name;
    // One line is 27 bytes and holds two quotes, so it takes 29 bytes once they are doubled. The
    // field is thus well above the held size in both forms, and doubled quotes occur all through
    // it.
    while (name.size() < 3 * CSVParser::kFieldHeld)
        name += "line \"quoted\", with comma\r\n";
    QByteArray quoted = name;
    quoted.replace("\"", "\"\"");
    EXPECT_TRUE(Import("\"name\",\"link_file\"\r\"" + quoted + "\",\"a\"\r\"small\",\"b\"\r"));
    ASSERT_EQ(kernel.tasks->Count(), 2);
    EXPECT_EQ(TaskAt(0)->GetName(), QString::fromLatin1(name));
    EXPECT_EQ(TaskAt(0)->GetURL(), QStringLiteral("a"));
    EXPECT_EQ(TaskAt(1)->GetName(), QStringLiteral("small"));

    // Here the closing quote is missing, so the only field of the record is dropped despite its
    // size and the count stays at 2.
    EXPECT_TRUE(Import("\"name\"\r\"" + quoted));
    EXPECT_EQ(kernel.tasks->Count(), 2);
}

} // namespace quill
