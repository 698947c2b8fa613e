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
    folders.mBaseName = exe.completeBaseName();
    const QString fromEnvironment = qEnvironmentVariable("QUILLMATE_HOME");
    if (!fromEnvironment.isEmpty()) {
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

void ProgramFolders::CreateMissing() const
{
    QDir().mkpath(Data());
    QDir().mkpath(Dsk());
    if (QFileInfo(Help()).isDir() && !QFileInfo::exists(TipsFile())) {
        QFile tips(TipsFile());
        tips.open(QIODevice::WriteOnly);
    }
}

} // namespace quill
