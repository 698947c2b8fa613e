// Writes the large benchmark database to the path given.
#include "bench_data.h"

#include <QCoreApplication>
#include <cstdio>

using namespace quill;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Exit status tells a calling script what happened: 2 for a missing path, 1 for a failed
    // write, 0 for success.
    if (argc < 2) {
        std::fprintf(stderr, "Usage: make_large_db FILE [TASKS]\n");
        return 2;
    }
    // An empty string means success; TASKS defaults to 100000, and text without leading digits
    // becomes 0.
    if (const QString error = WriteLargeDatabase(QString::fromLocal8Bit(argv[1]),
                                                 argc > 2 ? std::atoi(argv[2]) : 100000);
        !error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
