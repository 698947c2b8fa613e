/*
 * Gives a reminder its sound and its desktop message. Each sound gets a QSoundEffect of its own,
 * which loads, plays and deletes itself through its signals; a message becomes one D-Bus call on a
 * connection that is kept for the next. Neither waits for the sound to end or the service to
 * answer.
 */
#include "reminder_alerts.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>
#include <QVariantMap>

namespace quill {

void QtSoundPlayer::Play(const QString& file)
{
    const QFileInfo info(file);
    if (!info.isFile() || !info.isReadable())
        return;
    auto* effect = new QSoundEffect(this);
    // playingChanged also fires when the sound starts, so isPlaying is tested to keep the effect
    // until it stops. deleteLater, because this runs inside the effect's own signal.
    const auto done = [effect] {
        if (effect->status() == QSoundEffect::Error || !effect->isPlaying())
            effect->deleteLater();
    };
    connect(effect, &QSoundEffect::statusChanged, effect, [effect, done] {
        if (effect->status() == QSoundEffect::Ready)
            effect->play();
        else if (effect->status() == QSoundEffect::Error)
            done();
    });
    connect(effect, &QSoundEffect::playingChanged, effect, done);
    // Set last, so that no status change of the loading comes before the connections.
    effect->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
}

DBusNotifier::DBusNotifier(const QString& applicationName) : mApplication(applicationName) {}

DBusNotifier::DBusNotifier(const QString& applicationName, QDBusConnection bus)
    : mApplication(applicationName), mBus(std::move(bus))
{
}

bool DBusNotifier::Notify(const QString& title, const QString& text)
{
    if (!mBus)
        mBus = QDBusConnection::sessionBus();
    if (!mBus->isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(1));
    hints.insert(QStringLiteral("category"), QStringLiteral("reminder"));
    // The 0 means that no earlier notification is replaced, and -1 leaves the display time to the
    // service.
    call << mApplication << uint(0) << QStringLiteral("appointment-soon") << title << text
         << QStringList() << hints << int(-1);
    // Sent without waiting for the answer: a slow notification service must
    // not hold up the reminder pass.
    return mBus->send(call);
}

} // namespace quill
