#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace quill {

// One property of a WebDAV answer, as far as CalDAV needs it: its text,
// the addresses in it, the names of the elements inside it (a resource's
// types, a collection's reports) and the calendar components it names.
struct DavProperty
{
    QString ns;
    QString name;
    int status = 200;
    QString text;
    QStringList hrefs;
    QStringList elements; // "namespace name", each once
    QStringList components;

    bool Has(const QString& elementNs, const QString& elementName) const;
};

struct DavResponse
{
    QString href;
    int status = 0; // the response's own status (a sync report's 404), else 0
    std::vector<DavProperty> properties;

    // The property of that name that came with status 200, if any.
    const DavProperty* Find(const QString& ns, const QString& name) const;
};

struct Multistatus
{
    std::vector<DavResponse> responses;
    QString syncToken;
};

namespace Dav {
inline const QString kDav = QStringLiteral("DAV:");
inline const QString kCalDav = QStringLiteral("urn:ietf:params:xml:ns:caldav");
inline const QString kCalendarServer = QStringLiteral("http://calendarserver.org/ns/");
} // namespace Dav

// Reads a 207 Multi-Status body. A server's answer is outside data: no
// document type (so no entities of its own), at most 64 levels deep, and
// anything that is not well-formed XML gives the reason in `error`.
std::optional<Multistatus> ReadMultistatus(const QByteArray& xml, QString& error);

// The status code of "HTTP/1.1 404 Not Found"; 0 when it is not one.
int StatusOfLine(const QString& line);

} // namespace quill
