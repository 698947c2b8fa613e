// Reading the application properties from settings files of growing size:
// the keys the program reads sit behind lines it does not know.
#include "presentation/application_prop_manager.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace quill {

namespace {

QString SettingsFile(const QTemporaryDir& dir, qint64 bytes)
{
    const QString path = dir.filePath(QStringLiteral("quillmate.dsk"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    const QByteArray line = "SomeOtherProgramsKey=some value that is not ours\r\n";
    file.write("[Other]\r\n");
    for (qint64 written = 0; written < bytes; written += line.size())
        file.write(line);
    file.write("[Options]\r\nAutoSaveMin=5\r\nGridRowHeight=30\r\n[DatabaseFile]\r\n"
               "LastOpened=/nowhere/x.qmdb\r\n");
    return path;
}

void LoadProperties(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = SettingsFile(dir, state.range(0) << 10);
    for (auto _ : state) {
        ApplicationPropManager props;
        props.SetSettingsFile(path);
        props.Load();
        benchmark::DoNotOptimize(props.AutoSaveMin());
    }
}
BENCHMARK(LoadProperties)->Arg(4)->Arg(1024)->Arg(8000)->Unit(benchmark::kMillisecond);

} // namespace

} // namespace quill

BENCHMARK_MAIN();
