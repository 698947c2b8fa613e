#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QStandardPaths>
#include <QThread>
#include <functional>
#include <initializer_list>
#include <memory>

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
    // The window's place and size on the screen; empty when it has none.
    QRect Geometry(const QString& window) const
    {
        int x = 0, y = 0, width = 0, height = 0;
        const QString shell =
            Xdo({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
        for (const QString& line : shell.split(QLatin1Char('\n'))) {
            const int value = line.section(QLatin1Char('='), 1).toInt();
            if (line.startsWith(QStringLiteral("X=")))
                x = value;
            else if (line.startsWith(QStringLiteral("Y=")))
                y = value;
            else if (line.startsWith(QStringLiteral("WIDTH=")))
                width = value;
            else if (line.startsWith(QStringLiteral("HEIGHT=")))
                height = value;
        }
        return {x, y, width, height};
    }
    void Click(const QPoint& at) const
    {
        Xdo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
             QStringLiteral("click"), QStringLiteral("1")});
    }
    // The keys go to the window that has the keyboard.
    void Keys(const QString& keys) const { Xdo({QStringLiteral("key"), keys}); }
    QProcess server;
    QString name;
};

// A helper program on the display, ended with the test.
struct DisplayProgram
{
    DisplayProgram(const VirtualDisplay& display, const QString& program,
                   const QStringList& arguments)
    {
        process.setProcessEnvironment(display.Environment());
        process.start(program, arguments);
    }
    ~DisplayProgram()
    {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
    }
    DisplayProgram(const DisplayProgram&) = delete;
    DisplayProgram& operator=(const DisplayProgram&) = delete;
    QProcess process;
};

// A notification area on the display (trayer at the bottom right); false
// when it does not come up.
inline bool StartTrayHost(const VirtualDisplay& display, std::unique_ptr<DisplayProgram>& host)
{
    const QStringList arguments{QStringLiteral("--edge"),      QStringLiteral("bottom"),
                                QStringLiteral("--align"),     QStringLiteral("right"),
                                QStringLiteral("--widthtype"), QStringLiteral("request"),
                                QStringLiteral("--height"),    QStringLiteral("32")};
    host = std::make_unique<DisplayProgram>(display, QStringLiteral("trayer"), arguments);
    bool found = false;
    return WaitUntil([&] {
        // On a busy machine the host may give up on a display that was slow
        // to answer: it is started again.
        if (host->process.state() == QProcess::NotRunning)
            host = std::make_unique<DisplayProgram>(display, QStringLiteral("trayer"), arguments);
        display.Xdo(
            {QStringLiteral("search"), QStringLiteral("--classname"), QStringLiteral("^panel$")},
            &found);
        return found;
    });
}

} // namespace quill
