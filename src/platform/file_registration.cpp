/*
 * Describes the program and its file type to the desktop through two files in the user's data
 * directory. Register builds both texts, and WriteIfChanged puts each on disk. The MIME type name
 * ties them together: it must stay the same in both, or the desktop finds no program for the type.
 */
#include "platform/file_registration.h"

#include "base/atomic_file.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace quill {

namespace FileRegistration {
namespace {
// Compares whole contents first, so a repeated call with the same executable path writes nothing
// and leaves the modification times alone. A file that is missing or cannot be read counts as
// changed.
void WriteIfChanged(const QString& path, const QByteArray& content)
{
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content)
        return;
    existing.close();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Failures are ignored: the desktop then only misses the file type.
    WriteFileAtomically(path, [&content](QIODevice& file) { file.write(content); });
}
} // namespace

void Register(const QString& executablePath)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Without a data directory the paths below would begin at the root, as /mime/packages.
    if (data.isEmpty())
        return;
    WriteIfChanged(data + QStringLiteral("/mime/packages/quillmate.xml"),
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                   "  <mime-type type=\"application/x-quillmate-database\">\n"
                   "    <comment>Quillmate database</comment>\n"
                   "    <glob pattern=\"*.qmdb\"/>\n"
                   "  </mime-type>\n"
                   "</mime-info>\n");
    // The path is quoted for the desktop entry's Exec rules.
    QString exec = executablePath;
    exec.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('"'), QStringLiteral("\\\""));
    // Only %1 is a place for arg to fill; %f stays in the text for the desktop to replace with the
    // opened file.
    WriteIfChanged(
        data + QStringLiteral("/applications/quillmate.desktop"),
        QStringLiteral(
            "[Desktop Entry]\nType=Application\nName=Quillmate\nComment=To-do list manager\n"
            "Exec=\"%1\" %f\nMimeType=application/x-quillmate-database;\n"
            "Categories=Office;ProjectManagement;\nTerminal=false\n")
            .arg(exec)
            .toUtf8());
}
} // namespace FileRegistration

} // namespace quill
