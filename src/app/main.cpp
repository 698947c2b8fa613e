// quillmate: the window program.
#include "base/text_format.h"
#include "platform/single_instance.h"
#include "widgets/app_context.h"
#include "widgets/main_window.h"

#include <QApplication>

using namespace quill;

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmate"));
    // No display name: the platform would add it to every window title, and
    // the caption already starts with the program's name.
    const QString executable = QApplication::applicationFilePath();

    SingleInstance instance(executable);
    if (!instance.Claim())
        return 0; // the running instance comes forward instead

    TextFormat::SetSettings(FormatSettings::FromSystem());
    AppContext dm(executable);
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    dm.StartUp(arguments);
    MainWindow window(dm);
    QObject::connect(&instance, &SingleInstance::ActivateRequested, &window, [&window] {
        window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window.show();
        window.raise();
        window.activateWindow();
    });
    if (dm.Props().MinimizeOnStartUp())
        window.showMinimized();
    else
        window.ShowAtStart();
    return QApplication::exec();
}
