/*
 * Exchanges data with the desktop clipboard under MIME names derived from the program's own format
 * names. Questions about formats are answered from a cached list, which a change signal or a write
 * of our own marks stale and the next question refills. Reads of the contents bypass that list and
 * go to the clipboard each time.
 */
#include "system_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace quill {

namespace {

// Qt names clipboard formats by MIME type.
QString MimeOf(const QString& format)
{
    // "Quill Listwright Data" -> "application/x-quill-listwright-data"
    return QStringLiteral("application/x-") +
           QString(format).replace(QLatin1Char(' '), QLatin1Char('-')).toLower();
}

const QMimeData* Current()
{
    // Without a GUI application this gives null, which callers turn into empty results.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->mimeData() : nullptr;
}

} // namespace

SystemClipboard::SystemClipboard()
{
    // Only a program with a display has a clipboard.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        QObject::connect(clipboard, &QClipboard::dataChanged, &mContext, [this] { mStale = true; });
}

const QStringList& SystemClipboard::Formats() const
{
    // The flag is cleared only after the list is refilled, so repeated questions cost nothing
    // until the next change.
    if (mStale) {
        const QMimeData* data = Current();
        mFormats = data ? data->formats() : QStringList();
        mStale = false;
    }
    return mFormats;
}

bool SystemClipboard::HasFormat(const QString& format) const
{
    return Formats().contains(MimeOf(format));
}

QByteArray SystemClipboard::Data(const QString& format) const
{
    const QMimeData* data = Current();
    return data ? data->data(MimeOf(format)) : QByteArray();
}

void SystemClipboard::SetData(const QString& format, const QByteArray& bytes)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    auto* data = new QMimeData;
    data->setData(MimeOf(format), bytes);
    // The clipboard takes ownership of the QMimeData, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    mStale = true;
}

bool SystemClipboard::HasText() const
{
    // A prefix match also accepts names with parameters, such as "text/plain;charset=utf-8".
    for (const QString& format : Formats())
        if (format.startsWith(QStringLiteral("text/plain")))
            return true;
    return false;
}

QString SystemClipboard::Text() const
{
    const QMimeData* data = Current();
    return data ? data->text() : QString();
}

} // namespace quill
