// Exports of the window's task grid and category tree, and the window's CSV
// commands, read back from the files they write.
#include "base/settings.h"
#include "model/category.h"
#include "model/category_manager.h"
#include "model/filter_field.h"
#include "model/filter_item.h"
#include "model/filter_manager.h"
#include "model/task.h"
#include "model/task_fields.h"
#include "model/task_manager.h"
#include "presentation/export_sources.h"
#include "presentation/report_style.h"
#include "presentation/task_grid_model.h"
#include "presentation/view_exporter.h"
#include "support/scripted_dialogs.h"
#include "widgets/export_files.h"
#include "widgets/report_printer.h"
#include "widgets/task_grid.h"
#include "widgets/window_fixture.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTimer>
#include <QXmlStreamReader>

namespace quill {

namespace {

class ExportTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        WriteDatabase([](Kernel& k) {
            Category* home = k.Categories()->GetRoot()->Children(0);
            // Priority 2 is shown as Normal and 4 as Highest. The value of complete is a
            // percentage, so 50 appears as 50% in text and as 0.5 in a spreadsheet cell.
            struct Row
            {
                const char* name;
                int priority;
                int complete;
                double estimated;
            };
            // The order of creation differs from the expected order: "pay rent" is created before
            // "call Ann" but must follow it within the Highest group, so an unsorted export would
            // be noticed.
            for (const Row& row : {Row{"water plants", 2, 50, 0.25}, Row{"pay rent", 4, 0, 0},
                                   Row{"call Ann", 4, 100, 1.5}, Row{"hidden chore", 2, 0, 0}}) {
                Task* task = k.Tasks()->CreateTask();
                task->SetName(QString::fromLatin1(row.name));
                task->SetPriority(row.priority);
                task->SetComplete(row.complete);
                task->SetEstimatedTime(row.estimated);
                task->SetCategory(home);
            }
        });
        Start();
        // Grouped by priority, sorted by name, one task filtered away.
        TaskGrid* grid = window->Grid();
        grid->GroupBy(TaskGridColumnOfField(tfPriority));
        grid->SortBy(TaskGridColumnOfField(tfName), Qt::AscendingOrder);
        grid->SetColumnVisible(TaskGridColumnOfField(tfEstimatedTime), true);
        FilterManager* filters = dm->GetKernel().Filters();
        filters->BeginUpdate();
        // The filter text "a" occurs in "water plants", "pay rent" and "call Ann" but not in
        // "hidden chore". The cast fits because a field of the string kind is requested.
        static_cast<FilterItemField_String*>(
            filters->WorkItem()->AddField(kKindString, QStringLiteral("FTaskName")))
            ->SetText(QStringLiteral("a"));
        filters->Changed();
        filters->EndUpdate();
        // Lets pending events run, so the grid has taken in the filter before a test exports it.
        QApplication::processEvents();
        // The target is read when the command asks for a file, not when the callback is set, so
        // Run only has to assign it before triggering the action.
        files.save = [this](const QString& proposed, const QString&) {
            proposedNames << proposed;
            return target;
        };
        // The window works with the fixture's own objects, so a test can replace a callback such
        // as files.open later and the next command uses it.
        window->Exporter().SetFiles(&files);
        window->Printer().SetDialogs(&printDialogs);
    }
    // Triggers the action by its object name and returns the content of the written file. An
    // unreadable file and an empty one both give an empty string, so callers have to check for
    // content they expect.
    QString Run(const char* action, const char* file)
    {
        target = out.filePath(QLatin1String(file));
        // Brings the enabled state up to date first, since a disabled action would ignore the
        // trigger.
        window->UpdateCommands();
        window->findChild<QAction*>(QLatin1String(action))->trigger();
        QFile written(target);
        return written.open(QIODevice::ReadOnly) ? QString::fromUtf8(written.readAll()) : QString();
    }
    // A member of the written spreadsheet, through Python's zip reader.
    QString ZipMember(const QString& member)
    {
        // Reads from target, so the spreadsheet must be the last file written through Run. If the
        // member does not exist, the script ends with an error and the result is empty.
        QProcess unzip;
        unzip.start(
            QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys, zipfile; "
                            "sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2])"
                            ".decode('utf-8'))"),
             target, member});
        unzip.waitForFinished();
        return QString::fromUtf8(unzip.readAllStandardOutput());
    }

    // The folder and all exported files in it are deleted together with the fixture.
    QTemporaryDir out;
    QString target;
    QStringList proposedNames;
    ScriptedExportFiles files;
    ScriptedPrintDialogs printDialogs;
    // Another name for the list of files the commands asked to open. It has to be declared after
    // files, which it refers to.
    QStringList& opened = files.opened;
};

// Groups in their order (Normal before Highest), tasks sorted by name inside.
const QStringList kNamesInOrder{QStringLiteral("water plants"), QStringLiteral("call Ann"),
                                QStringLiteral("pay rent")};

} // namespace

TEST_F(ExportTest, TextAndHtmlShowTheViewAsItIs)
{
    // With Yes as the answer, the written file must be opened exactly once.
    BoxAnswerer yes(QMessageBox::Yes);
    const QString text = Run("actionExportViewToText", "view.txt");
    EXPECT_EQ(proposedNames.value(0), QStringLiteral("quill_export_file.txt"));
    EXPECT_EQ(yes.texts,
              QStringList{QStringLiteral(
                  "Operation is successfully accomplished.\nDo you want to open the file?")});
    EXPECT_EQ(opened, QStringList{target});
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 6) << text.toStdString(); // header, two groups, three tasks
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Done"))) << lines[0].toStdString();
    // The columns are padded with spaces, which is what makes the position checks below
    // meaningful.
    EXPECT_FALSE(text.contains(QLatin1Char('\t')));
    EXPECT_FALSE(text.contains(QStringLiteral("hidden chore"))) << "the filter holds";
    EXPECT_EQ(lines[1].trimmed(), QStringLiteral("Priority: Normal"));
    EXPECT_TRUE(lines[2].contains(QStringLiteral("water plants")));
    EXPECT_TRUE(lines[2].contains(QStringLiteral("50%")));
    EXPECT_EQ(lines[3].trimmed(), QStringLiteral("Priority: Highest"));
    EXPECT_TRUE(lines[4].contains(QStringLiteral("call Ann")));
    EXPECT_TRUE(lines[5].contains(QStringLiteral("pay rent")));
    // Columns line up: the name starts at the same place in every task
    // line, indented by its group's level.
    const int nameAt = lines[0].indexOf(QStringLiteral("Name")) + 2;
    // The 2 added above is the indent of one group level: with the caption at position 10 of the
    // header line, the names would start at 12.
    EXPECT_EQ(lines[2].indexOf(QStringLiteral("water plants")), nameAt);
    EXPECT_EQ(lines[4].indexOf(QStringLiteral("call Ann")), nameAt);
    EXPECT_EQ(lines[5].indexOf(QStringLiteral("pay rent")), nameAt);

    const QString html = Run("actionExportViewToHTML", "view.html");
    EXPECT_TRUE(html.startsWith(QStringLiteral("<!DOCTYPE html>")));
    // The page is turned into plain text first, so names and their order are checked as a reader
    // sees them, not as they stand in the markup.
    QTextDocument page;
    page.setHtml(html);
    const QString shown = page.toPlainText();
    // Starting at -1 makes one comparison cover presence and order: a missing name gives -1, which
    // is never greater than last, and a name out of order gives a position before the previous
    // one.
    int last = -1;
    for (const QString& name : kNamesInOrder) {
        const int at = shown.indexOf(name);
        EXPECT_GT(at, last) << name.toStdString();
        last = at;
    }
    EXPECT_FALSE(shown.contains(QStringLiteral("hidden chore")));
}

TEST_F(ExportTest, XmlIsWellFormedWithAnElementPerRow)
{
    BoxAnswerer no(QMessageBox::No);
    const QString xml = Run("actionExportViewToXML", "view.xml");
    EXPECT_TRUE(opened.isEmpty()) << "No leaves the file closed";
    QXmlStreamReader reader(xml);
    QStringList names;
    QStringList groups;
    QString due;
    // No task is given a due date in SetUp, so only the presence of the element is checked, not
    // its content.
    bool sawDueElement = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        // readElementText reads up to the closing tag and by default reports an error on a child
        // element. Groups and names therefore have to hold plain text only, and task rows cannot
        // be nested inside a group element.
        if (reader.name() == QStringLiteral("group"))
            groups << reader.readElementText();
        else if (reader.name() == QStringLiteral("Name"))
            names << reader.readElementText();
        else if (reader.name() == QStringLiteral("Due_Date_Time"))
            sawDueElement = true;
    }
    // The loop also ends at the first syntax error, so this check tells a complete document from a
    // broken one.
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(names, (QStringList{QStringLiteral("water plants"), QStringLiteral("call Ann"),
                                  QStringLiteral("pay rent")}));
    EXPECT_EQ(groups, (QStringList{QStringLiteral("Priority: Normal"),
                                   QStringLiteral("Priority: Highest")}));
    EXPECT_TRUE(sawDueElement) << "field names become element names";
}

TEST_F(ExportTest, SpreadsheetCellsAreTypedAndGroupsAreOutlineLevels)
{
    BoxAnswerer no(QMessageBox::No);
    Run("actionExportViewToExcel", "view.xlsx");
    EXPECT_EQ(proposedNames.value(0), QStringLiteral("quill_export_file.xlsx"));
    const QString sheet = ZipMember(QStringLiteral("xl/worksheets/sheet1.xml"));
    ASSERT_FALSE(sheet.isEmpty());
    // Cell texts may stand in the sheet itself or in the shared string table, so both are searched
    // together.
    const QString strings = sheet + ZipMember(QStringLiteral("xl/sharedStrings.xml"));
    for (const QString& name : kNamesInOrder)
        EXPECT_TRUE(strings.contains(name)) << name.toStdString();
    EXPECT_FALSE(strings.contains(QStringLiteral("hidden chore")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("outlineLevel=\"1\""))) << "tasks inside groups";
    EXPECT_TRUE(sheet.contains(QStringLiteral("t=\"b\""))) << "Done is a true/false cell";
    // 50 % as the number 0.5, 1.5 days of estimated time as the number 1.5.
    EXPECT_TRUE(sheet.contains(QStringLiteral("<v>0.5</v>")));
    // The cells hold bare numbers and the styles checked below decide how they look: 1.5 days
    // under [h]:mm reads 36:00, and 0.5 under 0% reads 50%.
    EXPECT_TRUE(sheet.contains(QStringLiteral("<v>1.5</v>")));
    const QString styles = ZipMember(QStringLiteral("xl/styles.xml"));
    EXPECT_TRUE(styles.contains(QStringLiteral("[h]:mm")));
    EXPECT_TRUE(styles.contains(QStringLiteral("0%")));
}

TEST_F(ExportTest, AFailedExportSaysWhyAndOffersNothing)
{
    // Yes would open the file if the question were asked, so the empty list of opened files shows
    // that a failure ends with the error message alone.
    BoxAnswerer boxes(QMessageBox::Yes);
    // The parent folders do not exist, so the file cannot be created. Run is not used here because
    // it would set its own target.
    target = out.filePath(QStringLiteral("missing/folder/view.html"));
    files.save = [this](const QString&, const QString&) { return target; };
    window->UpdateCommands();
    window->findChild<QAction*>(QStringLiteral("actionExportViewToHTML"))->trigger();
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].startsWith(QStringLiteral("The export could not be written: ")))
        << boxes.texts[0].toStdString();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(ExportTest, CategoryTreeExport)
{
    BoxAnswerer no(QMessageBox::No);
    const QString text = Run("actionExportCategoryToTxt", "tree.txt");
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Name")));
    // The name is taken from the database, so the test does not depend on how the first category
    // is called.
    EXPECT_TRUE(text.contains(dm->GetKernel().Categories()->GetRoot()->Children(0)->GetName()));
}

TEST_F(ExportTest, CsvCommandsWriteAndReadTasks)
{
    BoxAnswerer boxes(QMessageBox::Ok);
    const QString csv = Run("actionExportCSV", "tasks.csv");
    EXPECT_TRUE(csv.contains(QStringLiteral("\"hidden chore\""))) << "CSV holds every task";
    // Unlike the view exports, a successful CSV export shows no message. The box counted after the
    // failed import is therefore the first one.
    EXPECT_TRUE(boxes.texts.isEmpty());
    TaskManager* tasks = dm->GetKernel().Tasks();
    ASSERT_EQ(tasks->Count(), 4);

    // A file that is not text changes nothing and says why.
    const QString binary = out.filePath(QStringLiteral("binary.csv"));
    {
        // The block closes the file, and so flushes it, before the import reads it.
        QFile file(binary);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The length is given because the text contains a zero byte, at which a plain C string
        // would end. The 13 characters and the literal's own closing zero make 14.
        file.write(QByteArray("\"name\"\r\n\"x\0y\"", 14));
    }
    files.open = [&](const QString&) { return binary; };
    window->findChild<QAction*>(QStringLiteral("actionImportCSV"))->trigger();
    EXPECT_EQ(tasks->Count(), 4);
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].contains(QStringLiteral("The database is unchanged.")));

    // The target still names tasks.csv, since the imports do not go through Run.
    files.open = [&](const QString&) { return target; };
    window->findChild<QAction*>(QStringLiteral("actionImportCSV"))->trigger();
    // value(1) gives an empty string if there was no second message, so the test fails here
    // instead of reading past the end of the list.
    EXPECT_EQ(boxes.texts.value(1), QStringLiteral("Operation is successfully accomplished"));
    EXPECT_EQ(tasks->Count(), 4) << "the same identifiers update the tasks";
}

TEST_F(ExportTest, CalendarAndTaskwarriorCommands)
{
    BoxAnswerer boxes(QMessageBox::Ok);
    // The view in its order, without the task the filter hides; all tasks;
    // the selected category with its sub-categories.
    const QString view = Run("actionExportICalendarView", "view.ics");
    EXPECT_EQ(proposedNames.value(0), QStringLiteral("quill_export_file.ics"));
    int last = -1;
    for (const QString& name : kNamesInOrder) {
        // The property name is part of the search, so a task name found elsewhere in the calendar
        // does not count.
        const int at = view.indexOf(QStringLiteral("SUMMARY:") + name);
        EXPECT_GT(at, last) << name.toStdString();
        last = at;
    }
    EXPECT_FALSE(view.contains(QStringLiteral("hidden chore")));
    // Four entries mean that the grid's filter does not apply to this export.
    EXPECT_EQ(Run("actionExportICalendarAll", "all.ics").count(QStringLiteral("BEGIN:VTODO")), 4);
    QAction* byCategory =
        window->findChild<QAction*>(QStringLiteral("actionExportICalendarCategory"));
    // With no category selected the command has nothing to export. UpdateCommands must follow each
    // change of selection before the enabled state is read.
    dm->CategoryTree().SelectCategory(nullptr);
    window->UpdateCommands();
    EXPECT_FALSE(byCategory->isEnabled()) << "no category is selected";
    dm->CategoryTree().SelectCategory(dm->GetKernel().Categories()->GetRoot()->Children(0));
    window->UpdateCommands();
    ASSERT_TRUE(byCategory->isEnabled()) << "a category is selected";
    // SetUp puts all four tasks into this category, so the filtered one is counted here as well.
    EXPECT_EQ(
        Run("actionExportICalendarCategory", "category.ics").count(QStringLiteral("BEGIN:VTODO")),
        4);
    // The exports must leave the list empty, because the checks below find each import's message
    // by its position: 0, 1 and 2.
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(u'\n').toStdString();

    // Read back: the same identifiers update the same tasks.
    TaskManager* tasks = dm->GetKernel().Tasks();
    // The path is spelled out because the target has moved on to category.ics by now.
    files.open = [&](const QString&) { return out.filePath(QStringLiteral("all.ics")); };
    window->findChild<QAction*>(QStringLiteral("actionImportICalendar"))->trigger();
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_EQ(boxes.texts[0], QStringLiteral("Imported 0 new and 4 updated task(s)."));
    EXPECT_EQ(tasks->Count(), 4);

    // A damaged calendar and a Taskwarrior export.
    const QString damaged = out.filePath(QStringLiteral("damaged.ics"));
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The due date "soon" is not a date a calendar can hold, and the whole import has to be
        // refused for it.
        file.write("BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nDUE:soon\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
    }
    files.open = [&](const QString&) { return damaged; };
    window->findChild<QAction*>(QStringLiteral("actionImportICalendar"))->trigger();
    ASSERT_EQ(boxes.texts.size(), 2);
    EXPECT_TRUE(boxes.texts[1].contains(QStringLiteral("The database is unchanged.")))
        << boxes.texts[1].toStdString();
    EXPECT_EQ(tasks->Count(), 4);
    files.open = [&](const QString&) {
        return QStringLiteral(QUILL_FIXTURES_DIR "/taskwarrior/export.json");
    };
    window->findChild<QAction*>(QStringLiteral("actionImportTaskwarrior"))->trigger();
    ASSERT_EQ(boxes.texts.size(), 3);
    EXPECT_TRUE(boxes.texts[2].startsWith(QStringLiteral("Imported 7 task(s).\n\n")))
        << boxes.texts[2].toStdString();
    // The four tasks from SetUp and seven imported ones make 11.
    EXPECT_EQ(tasks->Count(), 11);
}

TEST_F(ExportTest, PrintingTheGridToPdf)
{
    const QString pdf = out.filePath(QStringLiteral("grid.pdf"));
    QString docName;
    // Stands in for the print dialog: returning true confirms the print and false cancels it. The
    // document name is noted before the output is redirected into a PDF file.
    printDialogs.printer = [&](QPrinter& printer) {
        docName = printer.docName();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    };
    window->UpdateCommands();
    window->findChild<QAction*>(QStringLiteral("actionPrint"))->trigger();
    EXPECT_EQ(docName, dm->ApplicationTitle());
    QProcess text;
    // The final "-" makes pdftotext write to standard output, and -layout keeps the text in its
    // printed arrangement, so the rows come out in order.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished()) << "pdftotext (poppler-utils) is needed";
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    int last = -1;
    for (const QString& name : kNamesInOrder) {
        const int at = printed.indexOf(name);
        EXPECT_GT(at, last) << name.toStdString() << "\n" << printed.toStdString();
        last = at;
    }
    EXPECT_TRUE(printed.contains(QStringLiteral("Priority: Highest")));
    EXPECT_FALSE(printed.contains(QStringLiteral("hidden chore")));
    // The page settings are kept for the next print.
    EXPECT_TRUE(QFile::exists(QDir(dm->Folders().Dsk()).filePath(QStringLiteral("Print.dsk"))));

    // Pictures are taken only when the variable is set. The timer has to be started before the
    // preview opens, because the trigger does not return until the modal preview is closed.
    if (const QByteArray shots = qgetenv("QUILLMATE_SCREENSHOT_DIR"); !shots.isEmpty()) {
        QTimer::singleShot(1000, [shots] {
            QWidget* preview = QApplication::activeModalWidget();
            if (!preview)
                return;
            preview->resize(1100, 800);
            if (auto* pages = preview->findChild<QPrintPreviewWidget*>())
                pages->fitToWidth();
            // The second delay leaves time for the new size to be laid out and painted before the
            // picture is taken. Closing the preview then lets the test go on.
            QTimer::singleShot(800, [shots, preview] {
                preview->grab().save(QString::fromLocal8Bit(shots) +
                                     QStringLiteral("/print-preview.png"));
                preview->close();
            });
        });
        window->findChild<QAction*>(QStringLiteral("actionPrintPreview"))->trigger();
    }

    // Cancelled: nothing printed.
    QFile::remove(pdf);
    printDialogs.printer = [](QPrinter&) { return false; };
    window->findChild<QAction*>(QStringLiteral("actionPrint"))->trigger();
    // The PDF of the first print was removed above, so a file found here could only come from the
    // cancelled one.
    EXPECT_FALSE(QFile::exists(pdf));
}

namespace {

// The fonts a PDF embeds, as `pdffonts` lists them.
QString FontsOf(const QString& pdf)
{
    QProcess fonts;
    fonts.start(QStringLiteral("pdffonts"), {pdf});
    // If pdffonts cannot be run the result is empty, which makes a check for an expected font
    // fail.
    return fonts.waitForFinished() ? QString::fromUtf8(fonts.readAllStandardOutput()) : QString();
}

} // namespace

TEST_F(ExportTest, ThePrintStyleIsTheUsersAndIsKept)
{
    const QString pdf = out.filePath(QStringLiteral("styled.pdf"));
    printDialogs.printer = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    };
    const QString gridStyle =
        QDir(dm->Folders().Dsk()).filePath(QStringLiteral("GridReportStyleSheet.dsk"));
    ReportStyle serif = ReportStyle::Load(gridStyle, 7);
    serif.fontFamily = QStringLiteral("DejaVu Serif");
    // The style reaches the print command through this file, so it must be saved before the action
    // is triggered.
    serif.Save(gridStyle);
    window->UpdateCommands();
    window->findChild<QAction*>(QStringLiteral("actionPrint"))->trigger();
    // Font names in a PDF carry no spaces, so "DejaVu Serif" is looked for as "DejaVuSerif".
    ASSERT_TRUE(FontsOf(pdf).contains(QStringLiteral("DejaVuSerif"))) << FontsOf(pdf).toStdString();

    // The preview changes the style through "Print Style...", and the
    // window's size given by the user is kept for the next preview.
    printDialogs.style = [](ReportStyle& style, QWidget*) {
        // The style is edited in place, and returning true accepts the changes.
        style.fontFamily = QStringLiteral("DejaVu Sans Mono");
        style.gridLines = false;
        style.landscape = false;
        return true;
    };
    bool styleCommand = false;
    // Started before the preview opens, since the modal preview holds up the test until it is
    // closed. If no dialog is found, styleCommand stays false and the check after the trigger
    // fails.
    QTimer::singleShot(300, [&] {
        auto* preview = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!preview)
            return;
        if (auto* edit = preview->findChild<QAction*>(QStringLiteral("actionPrintStyle"))) {
            styleCommand = true;
            edit->trigger();
        }
        // A maximized window would not keep the new size, so it is put back to its normal state
        // before it is resized.
        preview->setWindowState(Qt::WindowNoState);
        preview->resize(720, 540);
        // Closing the preview by rejecting it must still keep the edited style and the window
        // size, as the checks below expect.
        preview->reject();
    });
    window->findChild<QAction*>(QStringLiteral("actionPrintPreview"))->trigger();
    EXPECT_TRUE(styleCommand);
    // Loaded from the file again, so the values are those that were stored, not those left in
    // memory.
    const ReportStyle kept = ReportStyle::Load(gridStyle, 7);
    EXPECT_EQ(kept.fontFamily, QStringLiteral("DejaVu Sans Mono"));
    EXPECT_FALSE(kept.gridLines);
    EXPECT_FALSE(kept.landscape);
    EXPECT_EQ(kept.points, 7);
    // The file name is "Store", the settings file's base name and ".dsk": a settings file called
    // my.ini would give Storemy.dsk.
    const Settings store(QDir(dm->Folders().Dsk())
                             .filePath(QStringLiteral("Store") +
                                       QFileInfo(dm->Folders().SettingsFile()).completeBaseName() +
                                       QStringLiteral(".dsk")));
    // The default is the opposite of the expected value, so a missing entry fails the check. The
    // default width of 0 works in the same way.
    EXPECT_FALSE(store.Read(QStringLiteral("PrintPreview"), QStringLiteral("Maximized"), true));
    EXPECT_EQ(store.Read(QStringLiteral("PrintPreview"), QStringLiteral("Width"), 0), 720);

    bool reopenedAtItsSize = false;
    QTimer::singleShot(300, [&] {
        QWidget* preview = QApplication::activeModalWidget();
        if (!preview)
            return;
        reopenedAtItsSize = !preview->isMaximized() && preview->width() == 720;
        // The preview has to be closed here, or the trigger below would not return.
        qobject_cast<QDialog*>(preview)->reject();
    });
    window->findChild<QAction*>(QStringLiteral("actionPrintPreview"))->trigger();
    EXPECT_TRUE(reopenedAtItsSize);

    // The earlier PDF is removed, so the fonts found next belong to this print.
    QFile::remove(pdf);
    window->findChild<QAction*>(QStringLiteral("actionPrint"))->trigger();
    EXPECT_TRUE(FontsOf(pdf).contains(QStringLiteral("DejaVuSansMono")))
        << FontsOf(pdf).toStdString();
    // An empty font list would pass this check, so it counts only together with the one before it.
    EXPECT_FALSE(FontsOf(pdf).contains(QStringLiteral("DejaVuSerif")));
}

namespace {

// The text of a PDF, page by page, as `pdftotext` reads it.
QStringList PagesOf(const QString& pdf)
{
    // Returns one string per page, or an empty list if pdftotext does not finish.
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!text.waitForFinished())
        return {};
    // Ligatures read back as the letters they join.
    QStringList pages = QString::fromUtf8(text.readAllStandardOutput())
                            .replace(QChar(0xFB01), QStringLiteral("fi"))
                            .replace(QChar(0xFB02), QStringLiteral("fl"))
                            .split(QChar(u'\f'));
    // Each page ends with a form feed, so two pages split into three pieces. The empty last piece
    // is dropped to keep the page count right.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// With QUILLMATE_SCREENSHOT_DIR set, the PDF's first pages as pictures there.
void KeepPages(const QString& pdf, const QString& name, int pages)
{
    // Does nothing without the variable, so ordinary runs do not need pdftoppm.
    const QByteArray shots = qgetenv("QUILLMATE_SCREENSHOT_DIR");
    if (shots.isEmpty())
        return;
    // Waits for the program to end, so the PDF may be overwritten afterwards. The number after -l
    // is the last page to be drawn.
    QProcess::execute(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"),
                       QStringLiteral("-l"), QString::number(pages), pdf,
                       QString::fromLocal8Bit(shots) + QLatin1Char('/') + name});
}

} // namespace

// Every column shown is printed, on any page: the type shrinks, long texts
// wrap, and what still does not fit continues on the next pages, each
// repeating the name. Read back from the PDF, every caption and every name
// is there, whole.
TEST_F(ExportTest, APrintoutHoldsEveryShownColumn)
{
    TaskGrid* grid = window->Grid();
    for (int column = 0; column < int(TaskGridColumns().size()); ++column)
        grid->SetColumnVisible(column, true);
    // The grouping from SetUp is removed, so the tasks are printed as one plain list.
    grid->Ungroup(TaskGridColumnOfField(tfPriority));
    FilterManager* filters = dm->GetKernel().Filters();
    filters->BeginUpdate();
    // Without its name filter the view shows all four tasks, so "chore" is expected on paper this
    // time.
    filters->WorkItem()->ClearField(QStringLiteral("FTaskName"));
    filters->Changed();
    filters->EndUpdate();
    // The first task gets a name long enough to need wrapping in a narrow column.
    dm->GetKernel().Tasks()->Items(0)->SetName(
        QStringLiteral("water the plants on the balcony and the ones in the kitchen"));
    QApplication::processEvents();
    // Built from the same model and the same shown columns as the grid, this source only supplies
    // the captions to look for. The printing itself goes through the window's command.
    const std::unique_ptr<ExportSource> source =
        GridExportSource(*grid->Model(), ShownColumns(*grid->Header()), QStringLiteral("view"));
    QStringList captions;
    for (int c = 0; c < source->ColumnCount(); ++c)
        captions << source->Caption(c);
    // Guards the loops below: with only a few captions the columns might fit on any page and the
    // test would show little.
    ASSERT_GE(captions.size(), 20);

    const QString pdf = out.filePath(QStringLiteral("wide.pdf"));
    const QString gridStyle =
        QDir(dm->Folders().Dsk()).filePath(QStringLiteral("GridReportStyleSheet.dsk"));
    // The less width a page offers, the more bands of columns are expected: one on A4 landscape,
    // two on A4 portrait and four on A6.
    const struct
    {
        const char* name;
        QPageSize::PageSizeId size;
        bool landscape;
        int bands; // at least
    } pages[] = {
        {"printout-landscape", QPageSize::A4, true, 1},
        {"printout-portrait", QPageSize::A4, false, 2},
        {"printout-a6", QPageSize::A6, false, 4},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.name);
        // The orientation travels through the stored style, while the page size is set in the
        // printer callback.
        ReportStyle style = ReportStyle::Load(gridStyle, 9);
        style.landscape = page.landscape;
        style.Save(gridStyle);
        bool turned = false;
        printDialogs.printer = [&](QPrinter& printer) {
            // Read before the callback changes anything, so it shows the orientation the print
            // command itself has set.
            turned = printer.pageLayout().orientation() ==
                     (page.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
            printer.setPageSize(QPageSize(page.size));
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        };
        window->UpdateCommands();
        window->findChild<QAction*>(QStringLiteral("actionPrint"))->trigger();
        EXPECT_TRUE(turned) << "the style's orientation reaches the printer";
        const QStringList printed = PagesOf(pdf);
        // Each pass writes to the same PDF, so its pictures have to be made before the next pass.
        KeepPages(pdf, QString::fromLatin1(page.name), 2);
        ASSERT_FALSE(printed.isEmpty()) << "pdftotext (poppler-utils) is needed";
        // Words may wrap onto lines of their own, never break.
        QStringList words;
        // Inside this loop page is a printed page and hides the page format of the outer loop.
        // Splitting at white space keeps whole words: a word broken across two lines would give
        // two fragments, and neither would match.
        for (const QString& page : printed)
            words << page.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        const QString all = printed.join(QLatin1Char(' '));
        // Captions are compared word by word, because the words of one caption may be printed on
        // different lines.
        for (const QString& caption : captions)
            for (const QString& word : caption.split(QLatin1Char(' ')))
                EXPECT_TRUE(words.contains(word)) << caption.toStdString() << "\n"
                                                  << all.toStdString();
        // The first three words come from the long name and the others from the remaining three
        // tasks, so each task is looked for.
        for (const char* name : {"water", "balcony", "kitchen", "rent", "Ann", "chore"})
            EXPECT_TRUE(words.contains(QLatin1String(name))) << name << "\n" << all.toStdString();
        int nameCaptions = 0;
        // The comparison counts as 1 or 0. With four bands the word has to turn up at least four
        // times.
        for (const QString& word : words)
            nameCaptions += word == QStringLiteral("Name");
        EXPECT_GE(nameCaptions, page.bands) << "every band of pages repeats the name";
    }
}

} // namespace quill
