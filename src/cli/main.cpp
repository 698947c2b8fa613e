#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillmate-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    QTextStream out(stdout);
    out << "Usage: quillmate-cli [--now \"YYYY-MM-DD HH:MM:SS\"] [--password TEXT] COMMAND FILE "
           "[ARGS]\n"
           "Works on Quillmate to-do list files (.qmdb).\n";
    return 0;
}
