// Feeds arbitrary bytes to the settings reader as the settings file: reading
// any key must never crash or hang, and a key written must read back, from
// the same object and from the file read again.
#include "base/settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace quill;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quillmate.ini"));
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(bytes) != bytes.size())
            std::abort();
    }
    const QString section = QStringLiteral("Options");
    const QString key = QStringLiteral("AutoSaveMin");
    Settings settings(path);
    (void)settings.Read(section, key, 2);
    (void)settings.Read(section, QStringLiteral("CrossOutDone"), true);
    (void)settings.Read(section, QStringLiteral("Ratio"), 0.5);
    (void)settings.Read(section, QStringLiteral("Since"), QDate(2026, 1, 1));
    (void)settings.Read(QStringLiteral("SMTP"), QStringLiteral("Host"), QString());
    if (bytes.size() > Settings::kMaxFileSize)
        return 0;
    try {
        settings.Write(QStringLiteral("Fuzz"), QStringLiteral("Written"), 1234);
    } catch (const SettingsWriteError&) {
        std::abort(); // the folder is ours and writable
    }
    if (settings.Read(QStringLiteral("Fuzz"), QStringLiteral("Written"), 0) != 1234 ||
        Settings(path).Read(QStringLiteral("Fuzz"), QStringLiteral("Written"), 0) != 1234)
        std::abort();
    return 0;
}
