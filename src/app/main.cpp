// quillmate: the window program.
#include "app/main_window.h"
#include "app/tdm.h"
#include "engine/text_format.h"
#include "platform/single_instance.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmate"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quillmate"));
    const QString executable = QApplication::applicationFilePath();

    TSingleInstance instance(executable);
    if (!instance.Claim())
        return 0; // the running instance comes forward instead

    TTextFormat::SetSettings(TFormatSettings::FromSystem());
    Tdm dm(executable);
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    dm.StartUp(arguments);
    TFrmMain window(dm);
    QObject::connect(&instance, &TSingleInstance::ActivateRequested, &window, [&window] {
        window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window.show();
        window.raise();
        window.activateWindow();
    });
    if (dm.Props().MinimizeOnStartUp())
        window.showMinimized();
    else
        window.showMaximized();
    return QApplication::exec();
}
