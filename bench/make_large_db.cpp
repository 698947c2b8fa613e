// Writes the large benchmark database to the path given.
#include "bench_data.h"
#include "kernel/database_file.h"

#include <QCoreApplication>
#include <cstdio>

using namespace quill;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "Usage: make_large_db FILE [TASKS]\n");
        return 2;
    }
    auto file = std::make_unique<DatabaseFile>();
    QString error;
    // Opened before the kernel is built, so a path that fails ends with status 1 before any task
    // is made.
    if (!file->Open(QString::fromLocal8Bit(argv[1]), true, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    Kernel kernel;
    kernel.SetStream(std::move(file));
    // atoi gives 0 for a count that is not a number; with no count given, 100000 is passed.
    FillLargeDatabase(kernel, argc > 2 ? std::atoi(argv[2]) : 100000);
    kernel.Save();
    return 0;
}
