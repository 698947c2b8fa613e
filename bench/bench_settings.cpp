// Reading the program's settings at start from settings files of growing
// size: the keys it reads sit behind lines it does not know.
#include "base/settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace quill {

namespace {

// Writes a settings file with about `bytes` of filler ahead of the sections that are read. The
// QFile closes on return, so the text has been flushed before a caller opens the path.
QString SettingsFile(const QTemporaryDir& dir, qint64 bytes)
{
    const QString path = dir.filePath(QStringLiteral("quillmate.dsk"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    const QByteArray line = "SomeOtherProgramsKey=some value that is not ours\r\n";
    file.write("[Other]\r\n");
    // A line is 50 bytes and the last one may pass the target: 4,096 bytes asked for gives 82
    // lines, or 4,100 bytes.
    for (qint64 written = 0; written < bytes; written += line.size())
        file.write(line);
    file.write("[Options]\r\nAutoSaveMin=5\r\nGridRowHeight=30\r\n[DatabaseFile]\r\n"
               "LastOpened=/nowhere/x.qmdb\r\n");
    return path;
}

// The keys read at start, as many as the application properties has.
void LoadProperties(benchmark::State& state)
{
    QTemporaryDir dir;
    // The argument is in KiB: 8000 << 10 is 8,192,000 bytes, or 163,840 filler lines.
    const QString path = SettingsFile(dir, state.range(0) << 10);
    const QString options = QStringLiteral("Options");
    const char* const keys[] = {"MinimizeOnStartUp", "AutoRun",       "AutoSaveMin",
                                "ShowTipsAtStartup", "MinimizeByEsc", "MinimizeToTray",
                                "GridRowHeight",     "CrossOutDone",  "NoteAsPlainText",
                                "NativeStyle",       "LookAndFeel",   "RoundEA"};
    for (auto _ : state) {
        // Built inside the loop, so that opening the file is part of the measured time and nothing
        // held by the object carries over.
        const Settings settings(path);
        // The sum ties all 21 reads to one value that must be kept, so none can be optimised away.
        // Just three of the keys are in the file: AutoSaveMin, GridRowHeight and LastOpened.
        int sum = 0;
        for (const char* key : keys)
            sum += settings.Read(options, QString::fromLatin1(key), 1);
        for (const char* key :
             {"Host", "User", "Password", "SenderEMail", "SenderName", "Type", "Port"})
            sum += settings.Read(QStringLiteral("Options_SMTP"), QString::fromLatin1(key), 1);
        sum +=
            settings.Read(QStringLiteral("DatabaseFile"), QStringLiteral("LastOpened"), QString())
                .size();
        sum +=
            settings.Read(QStringLiteral("DatabaseFile"), QStringLiteral("FileHistory"), QString())
                .size();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(LoadProperties)->Arg(4)->Arg(1024)->Arg(8000)->Unit(benchmark::kMillisecond);

} // namespace

} // namespace quill

BENCHMARK_MAIN();
