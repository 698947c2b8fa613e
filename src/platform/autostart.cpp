/*
 * Turns starting with the desktop session on or off by writing or deleting one desktop entry,
 * whose location EntryPath works out anew from the environment on each call.
 */
#include "autostart.h"

#include "base/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

namespace quill {

namespace Autostart {

QString EntryPath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative value counts as unset, since it would make the location depend on the working
    // directory.
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/quillmate.desktop");
}

void Apply(bool on, const QString& executablePath)
{
    const QString entry = EntryPath();
    if (!on) {
        QFile::remove(entry);
        return;
    }
    // Quoted for the desktop entry's Exec rules.
    QString exec = QFileInfo(executablePath).absoluteFilePath();
    // Backslashes go first, or the ones added for the other characters would be doubled: a"b must
    // become a\"b, not a\\"b.
    exec.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('"'), QStringLiteral("\\\""))
        .replace(QLatin1Char('$'), QStringLiteral("\\$"))
        .replace(QLatin1Char('`'), QStringLiteral("\\`"));
    const QByteArray text =
        QStringLiteral("[Desktop Entry]\nType=Application\nName=Quillmate\n"
                       "Comment=To-do list manager\nExec=\"%1\"\nTerminal=false\n"
                       "X-GNOME-Autostart-enabled=true\n")
            .arg(exec)
            .toUtf8();
    // The autostart directory may not exist yet.
    QDir().mkpath(QFileInfo(entry).absolutePath());
    WriteFileAtomically(entry, [&text](QIODevice& file) { file.write(text); });
}

} // namespace Autostart

} // namespace quill
