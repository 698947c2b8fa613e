/*
 * Reads and writes the desktop clipboard through Qt, deriving the MIME type from the format name
 * by one rule for storing and reading, so that both sides agree.
 */
#include "system_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

// Qt names clipboard formats by MIME type.
QString MimeOf(const QString& format)
{
    // "Quill Listwright Data" -> "application/x-quill-listwright-data"
    return QStringLiteral("application/x-") +
           QString(format).replace(QLatin1Char(' '), QLatin1Char('-')).toLower();
}

// Null when Qt has no clipboard or no data to offer; the readers then answer false or empty. The
// clipboard keeps ownership.
const QMimeData* Current()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->mimeData() : nullptr;
}

} // namespace

bool TSystemClipboard::HasFormat(const QString& format) const
{
    const QMimeData* data = Current();
    return data && data->hasFormat(MimeOf(format));
}

QByteArray TSystemClipboard::Data(const QString& format) const
{
    const QMimeData* data = Current();
    return data ? data->data(MimeOf(format)) : QByteArray();
}

void TSystemClipboard::SetData(const QString& format, const QByteArray& bytes)
{
    auto* data = new QMimeData;
    data->setData(MimeOf(format), bytes);
    // The clipboard takes ownership of data, and whatever it held before, text included, is
    // replaced.
    QGuiApplication::clipboard()->setMimeData(data);
}

bool TSystemClipboard::HasText() const
{
    const QMimeData* data = Current();
    return data && data->hasText();
}

QString TSystemClipboard::Text() const
{
    const QMimeData* data = Current();
    return data ? data->text() : QString();
}
