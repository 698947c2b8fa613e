#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <optional>

namespace quill {

// Plays a reminder's sound file. Playing never blocks, and a file that is
// missing or cannot be played is ignored.
class SoundPlayer
{
public:
    virtual ~SoundPlayer() = default;
    virtual void Play(const QString& file) = 0;
};

// Qt Multimedia's sound effect (WAV files); each sound lives until it ends.
class QtSoundPlayer final : public QObject, public SoundPlayer
{
    Q_OBJECT

public:
    using QObject::QObject;
    void Play(const QString& file) override;
};

// A message in the desktop's notification area, so that a reminder is seen
// while the program's windows are behind others.
class DesktopNotifier
{
public:
    virtual ~DesktopNotifier() = default;
    // False when it could not be handed to the desktop.
    virtual bool Notify(const QString& title, const QString& text) = 0;
};

// org.freedesktop.Notifications on the session bus (or the bus given). The
// session bus is reached at the first notification, not at start-up.
class DBusNotifier final : public DesktopNotifier
{
public:
    explicit DBusNotifier(const QString& applicationName);
    DBusNotifier(const QString& applicationName, QDBusConnection bus);
    bool Notify(const QString& title, const QString& text) override;

private:
    QString mApplication;
    std::optional<QDBusConnection> mBus;
};

} // namespace quill
