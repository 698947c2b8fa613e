// The tip of the day, the about box and the help command.
#include "widgets/help_windows.h"
#include "widgets/window_fixture.h"

#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>

namespace quill {

namespace {

// Takes the file URLs the program hands to the desktop.
class UrlCatcher final : public QObject
{
    Q_OBJECT

public:
    // Qt calls the handler by its name, so Open must stay a slot of a Q_OBJECT class. The
    // registration holds for the whole process and for file URLs only.
    UrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    // Without this, a file URL opened by a later test would still be directed at the destroyed
    // object.
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;

public Q_SLOTS:
    void Open(const QUrl& url) { urls << url; }
};

} // namespace

TEST(TipDialogTest, TipsGoRoundAndNextNeedsTwo)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("tips.txt"));
    {
        // The block closes the file, so its bytes are on disk before ReadTips opens it by name.
        QFile tips(file);
        ASSERT_TRUE(tips.open(QIODevice::WriteOnly));
        // The blank line and the spaces around the second tip must both vanish: three tips come
        // back, trimmed.
        tips.write("First tip.\n\n  Second tip.  \nThird tip.\n");
    }
    const QStringList tips = TipDialog::ReadTips(file);
    ASSERT_EQ(tips, (QStringList{QStringLiteral("First tip."), QStringLiteral("Second tip."),
                                 QStringLiteral("Third tip.")}));
    TipDialog dialog(tips, true);
    EXPECT_TRUE(dialog.NextButton()->isEnabled());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("The Tip of the Day"));
    // Positions count from 0, so 2 is the last of three tips and Next has to wrap to 0. TipText
    // puts three spaces before the tip.
    dialog.ShowTip(2);
    EXPECT_EQ(dialog.TipText(), QStringLiteral("   Third tip."));
    dialog.NextButton()->click();
    EXPECT_EQ(dialog.TipText(), QStringLiteral("   First tip.")) << "after the last, the first";
    EXPECT_TRUE(dialog.ShowAtStartup());

    TipDialog single({QStringLiteral("Only one.")}, false);
    EXPECT_FALSE(single.NextButton()->isEnabled());
    EXPECT_FALSE(single.ShowAtStartup());
    // A missing file gives an empty list, the same as a file without tips.
    EXPECT_TRUE(TipDialog::ReadTips(dir.filePath(QStringLiteral("missing.txt"))).isEmpty());
}

TEST(AboutDialogTest, ShowsTheVersionAndItsBuild)
{
    AboutDialog about(QStringLiteral("Quillmate"));
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Quillmate"));
    const QString version = AboutDialog::VersionText();
    EXPECT_TRUE(version.startsWith(QStringLiteral("Version: "))) << version.toStdString();
    EXPECT_TRUE(version.contains(QStringLiteral("  (Build: "))) << version.toStdString();
}

class HelpCommandTest : public WindowFixture
{
};

TEST_F(HelpCommandTest, F1OpensTheGuideAndTipsComeFromTheHelpFolder)
{
    QDir().mkpath(home.filePath(QStringLiteral("Help")));
    {
        QFile guide(home.filePath(QStringLiteral("Help/Quillmate.html")));
        ASSERT_TRUE(guide.open(QIODevice::WriteOnly));
        guide.write("<html><body>Guide</body></html>");
        QFile tips(home.filePath(QStringLiteral("Help/tips.txt")));
        ASSERT_TRUE(tips.open(QIODevice::WriteOnly));
        tips.write("Press F1 for help.\n");
    }
    WriteDatabase([](Kernel&) {});
    Start();
    // Must be in place before the command runs, or the guide would open in a real browser.
    UrlCatcher desktop;
    window->findChild<QAction*>(QStringLiteral("actionHelp"))->trigger();
    // An ASSERT, because the next check reads urls[0].
    ASSERT_EQ(desktop.urls.size(), 1);
    EXPECT_EQ(desktop.urls[0].toLocalFile(), home.filePath(QStringLiteral("Help/Quillmate.html")));

    window->findChild<QAction*>(QStringLiteral("actionShowTips"))->trigger();
    // trigger() has returned with the dialog still open, so it does not block the window and can
    // be found among its children.
    auto* tip = window->findChild<TipDialog*>();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->TipText(), QStringLiteral("   Press F1 for help."));
    tip->close();

    // Without a guide the command says so instead of doing nothing.
    QFile::remove(home.filePath(QStringLiteral("Help/Quillmate.html")));
    BoxAnswerer boxes;
    window->findChild<QAction*>(QStringLiteral("actionHelp"))->trigger();
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].startsWith(QStringLiteral("The help file is missing.")));
    // Still the one URL from the first call: with the guide gone, nothing more is handed to the
    // desktop.
    EXPECT_EQ(desktop.urls.size(), 1);
}

// Without a program to open web pages, F1 says where the help is.
TEST_F(HelpCommandTest, F1WithoutABrowserSaysWhereTheHelpIs)
{
    QDir().mkpath(home.filePath(QStringLiteral("Help")));
    const QString guide = home.filePath(QStringLiteral("Help/Quillmate.html"));
    {
        QFile file(guide);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<html><body>Guide</body></html>");
    }
    WriteDatabase([](Kernel&) {});
    Start();
    // No UrlCatcher in this test: the request has to go the real way and fail there.
    QTemporaryDir nothing; // a PATH with no xdg-open and no browser in it
    const QByteArray path = qgetenv("PATH");
    const QByteArray browser = qgetenv("BROWSER");
    qputenv("PATH", nothing.path().toLocal8Bit());
    qunsetenv("BROWSER");
    qunsetenv("DEFAULT_BROWSER");
    BoxAnswerer boxes;
    window->findChild<QAction*>(QStringLiteral("actionHelp"))->trigger();
    // The environment belongs to the whole process. PATH and BROWSER are put back before the
    // checks, because a failed ASSERT leaves the test at once.
    qputenv("PATH", path);
    if (!browser.isEmpty())
        qputenv("BROWSER", browser);
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].contains(guide)) << boxes.texts[0].toStdString();
}

} // namespace quill

#include "help_windows_test.moc"
