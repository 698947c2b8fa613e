#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>
#include <functional>
#include <initializer_list>

namespace quill {

inline bool WaitUntil(const std::function<bool()>& done, int milliseconds = 20000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        if (done())
            return true;
        QThread::msleep(100);
    }
    return done();
}

// The first of `tools` that is not installed; empty when all are.
inline QString MissingTool(std::initializer_list<const char*> tools)
{
    for (const char* tool : tools)
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QString::fromLatin1(tool);
    return {};
}

// An Xvfb server on a free display, for the life of the test.
struct VirtualDisplay
{
    VirtualDisplay()
    {
        server.start(QStringLiteral("Xvfb"),
                     {QStringLiteral("-displayfd"), QStringLiteral("1"),
                      QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                      QStringLiteral("0"), QStringLiteral("1280x800x24")});
        if (server.waitForReadyRead(10000))
            name = QStringLiteral(":") + QString::fromLatin1(server.readLine().trimmed());
    }
    ~VirtualDisplay()
    {
        server.terminate();
        server.waitForFinished(5000);
    }
    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), name);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return env;
    }
    // Starts a program on this display with its own program folder and
    // runtime folder, its output going to the test's; `extra` adds to its
    // environment. False when it does not start.
    bool Start(QProcess& program, const QString& executable, const QString& home,
               const QString& runtime, const QStringList& arguments,
               const QProcessEnvironment& extra = {}) const
    {
        QProcessEnvironment env = Environment();
        env.insert(QStringLiteral("QUILLMATE_HOME"), home);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(extra);
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(executable, arguments);
        return program.waitForStarted(10000);
    }
    // Runs xdotool on this display; its output, trimmed.
    QString Xdo(const QStringList& arguments, bool* ok = nullptr) const
    {
        QProcess xdotool;
        xdotool.setProcessEnvironment(Environment());
        xdotool.start(QStringLiteral("xdotool"), arguments);
        const bool done = xdotool.waitForFinished(10000) && xdotool.exitCode() == 0;
        if (ok)
            *ok = done;
        return QString::fromUtf8(xdotool.readAllStandardOutput().trimmed());
    }
    // The visible windows with exactly this title.
    QStringList Windows(const QString& title) const
    {
        bool ok = false;
        const QString found =
            Xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                 QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$')},
                &ok);
        return ok ? found.split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList();
    }
    int CountWindows(const QString& title) const { return static_cast<int>(Windows(title).size()); }
    QProcess server;
    QString name;
};

} // namespace quill
