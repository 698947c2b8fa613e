#pragma once

#include "kernel/database_file.h"
#include "kernel/kernel.h"
#include "widgets/app_context.h"
#include "widgets/main_window.h"
#include "widgets/report_printer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace quill {

// The window program on the offscreen platform: a program folder of its own
// with "Data/list.qmdb", and the application context and main window started
// on it the way the program starts.
class WindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir().mkpath(home.filePath(QStringLiteral("Data")));
        qputenv("QUILLMATE_HOME", home.path().toUtf8());
        path = home.filePath(QStringLiteral("Data/list.qmdb"));
    }
    void TearDown() override
    {
        window.reset();
        dm.reset();
        qunsetenv("QUILLMATE_HOME");
    }
    // Writes the database through a kernel of its own, which lets go of the
    // file before the program opens it.
    void WriteDatabase(const std::function<void(Kernel&)>& fill)
    {
        auto file = std::make_unique<DatabaseFile>();
        ASSERT_TRUE(file->Open(path, true));
        Kernel k;
        k.SetStream(std::move(file));
        fill(k);
        k.Save();
    }
    // Starts the program on the database; a second call closes it first, as
    // a user who quits and starts again.
    void Start()
    {
        window.reset();
        if (dm)
            dm->Shutdown();
        dm.reset();
        dm = std::make_unique<AppContext>(home.filePath(QStringLiteral("quillmate")));
        dm->StartUp({path});
        window = std::make_unique<MainWindow>(*dm);
        window->show();
        QApplication::processEvents();
    }

    QTemporaryDir home;
    QString path;
    std::unique_ptr<AppContext> dm;
    std::unique_ptr<MainWindow> window;
};

// Answers every message box that opens with `button` and keeps its text.
// A box opens in a nested event loop, so the answer comes from a timer.
class BoxAnswerer
{
public:
    explicit BoxAnswerer(QMessageBox::StandardButton button = QMessageBox::Ok) : mButton(button)
    {
        mTimer.setInterval(20);
        QObject::connect(&mTimer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts.append(box->text());
                if (QAbstractButton* answer = box->button(mButton))
                    answer->click();
                else
                    box->accept();
            }
        });
        mTimer.start();
    }
    void Answer(QMessageBox::StandardButton button) { mButton = button; }

    QStringList texts;

private:
    QMessageBox::StandardButton mButton;
    QTimer mTimer;
};

// Answers every "enter a name" window that opens with `text` (types it and
// presses OK) and keeps the window's title.
class TextAnswerer
{
public:
    explicit TextAnswerer(QString text) : mText(std::move(text))
    {
        mTimer.setInterval(20);
        QObject::connect(&mTimer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal->objectName() != QStringLiteral("TFrmInputText"))
                return;
            captions.append(modal->windowTitle());
            if (auto* edit = modal->findChild<QLineEdit*>(QStringLiteral("eText")))
                edit->setText(mText);
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->accept();
        });
        mTimer.start();
    }

    QStringList captions;

private:
    QString mText;
    QTimer mTimer;
};

// The print and print style dialogs, answered by the test.
class ScriptedPrintDialogs final : public ReportPrinter::Dialogs
{
public:
    std::function<bool(QPrinter&)> printer;
    std::function<bool(ReportStyle&, QWidget*)> style;

    bool AskPrinter(QPrinter& target, QWidget*) override { return printer && printer(target); }
    bool AskStyle(ReportStyle& target, QWidget* parent) override
    {
        return style ? style(target, parent) : ReportPrinter::EditStyle(target, parent);
    }
};

} // namespace quill
