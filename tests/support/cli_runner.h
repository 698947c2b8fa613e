/*
 * Runs a program to its end with given arguments, input and environment, and hands back its exit
 * code and both output streams decoded as UTF-8.
 */
#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace quill {

// What a run of the real quillmate-cli gave.
struct Result
{
    int code = -1;
    QString out;
    QString err;
    // Blank lines are dropped, so "a\n\nb\n" gives two entries.
    QStringList Lines() const { return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

inline Result Cli(const QStringList& args, const QByteArray& input = {},
                  const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                  const QString& program = QStringLiteral(QUILLMATE_CLI))
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProgram(program);
    process.setArguments(args);
    process.start();
    process.write(input);
    // Signals end of input; a program reading standard input to its end would otherwise keep
    // waiting.
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

inline QByteArray Bytes(const QString& path)
{
    QFile f(path);
    // An unreadable file and an empty one both give an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace quill
