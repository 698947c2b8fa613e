/*
 * Works out the program's folders once, from the environment and the executable's path; the other
 * methods build their paths on that result. Folders are created on disk by CreateMissing, not by
 * Resolve.
 */
#include "platform/program_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace quill {

ProgramFolders ProgramFolders::Resolve(const QString& executablePath)
{
    ProgramFolders folders;
    const QFileInfo exe(executablePath);
    // Only the last suffix is cut off: quill.bin.x gives quill.bin, and so the settings file
    // quill.bin.dsk.
    folders.mBaseName = exe.completeBaseName();
    folders.mExecutableFolder = exe.absolutePath();
    const QString fromEnvironment = qEnvironmentVariable("QUILLMATE_HOME");
    if (!fromEnvironment.isEmpty()) {
        // A relative value is fixed against the current folder here, so a later change of that
        // folder does not move the home.
        folders.mHome = QDir(fromEnvironment).absolutePath();
    } else if (QFileInfo(exe.absolutePath()).isWritable()) {
        folders.mHome = exe.absolutePath();
    } else {
        folders.mHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                        QStringLiteral("/quillmate");
    }
    return folders;
}

QString ProgramFolders::SettingsFile() const
{
    return Dsk() + QLatin1Char('/') + mBaseName + QStringLiteral(".dsk");
}

QString ProgramFolders::HelpFile(const QString& name) const
{
    const QStringList folders{Help(), mExecutableFolder + QStringLiteral("/Help"),
                              mExecutableFolder + QStringLiteral("/../share/quillmate/help")};
    for (const QString& folder : folders) {
        const QString file = QDir(folder).filePath(name);
        if (QFileInfo::exists(file))
            return QDir::cleanPath(file);
    }
    // Found nowhere: the path in the home is returned all the same, so a caller must cope with a
    // file that is not there.
    return QDir(Help()).filePath(name);
}

void ProgramFolders::CreateMissing() const
{
    QDir().mkpath(Data());
    QDir().mkpath(Dsk());
}

} // namespace quill
