// quillmate: the window program.
#include "base/text_format.h"
#include "platform/program_folders.h"
#include "platform/single_instance.h"
#include "presentation/database_commands.h"
#include "widgets/app_context.h"
#include "widgets/main_window.h"

#include <QApplication>
#include <QFileInfo>

using namespace quill;

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmate"));
    // No display name: the platform would add it to every window title, and
    // the caption already starts with the program's name.
    const QString executable = QApplication::applicationFilePath();

    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    // Only an existing file is taken from the command line.
    const QString file = QFileInfo(arguments.value(0)).isFile() ? arguments.value(0) : QString();
    SingleInstance instance(ProgramFolders::Resolve(executable).Home());
    if (!instance.Claim(file))
        return 0; // the running instance comes forward (and opens the file) instead

    TextFormat::SetSettings(FormatSettings::FromSystem());
    AppContext dm(executable);
    dm.StartUp(arguments);
    // Saves write the file on a thread of their own: a tick never waits for the disk.
    dm.Commands().SetBackgroundSaves(true);
    MainWindow window(dm);
    // The program lives on in the notification area with no window shown:
    // closing the last visible one (a dialog, the reminders) must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&window, &MainWindow::Closed, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    QObject::connect(&instance, &SingleInstance::ActivateRequested, &window,
                     &MainWindow::ComeForward);
    QObject::connect(&instance, &SingleInstance::OpenRequested, &window,
                     &MainWindow::OpenFromOutside);
    window.ShowAtStart(dm.Props().MinimizeOnStartUp());
    return QApplication::exec();
}
