/*
 * Turns a WebDAV multi-status answer into plain structures in one forward pass over the XML, and
 * answers lookups on them. ReadMultistatus finds its place by nesting depth: properties gather in
 * a propstat, take its status when it closes and move into the response, which joins the result at
 * its own end. Find later uses that status to hide properties the server did not deliver. A
 * failure gives no result at all, with the reason in `error`.
 */
#include "sync/multistatus.h"

#include <QXmlStreamReader>

namespace quill {

// Matches the keys ReadMultistatus builds: namespace, a space, local name. They cover the elements
// below the property at any depth, but not the property itself.
bool DavProperty::Has(const QString& elementNs, const QString& elementName) const
{
    return elements.contains(elementNs + QLatin1Char(' ') + elementName);
}

// A property listed under 404 looks absent, as does one whose propstat had no readable status (0).
// The pointer leads into `properties` and holds only while that list is unchanged.
const DavProperty* DavResponse::Find(const QString& ns, const QString& name) const
{
    for (const DavProperty& property : properties)
        if (property.name == name && property.ns == ns && property.status / 100 == 2)
            return &property;
    return nullptr;
}

// Gives 0 for what is not a status line: "HTTP/2 404" gives 404, while "200 OK" lacks the protocol
// and gives 0.
int StatusOfLine(const QString& line)
{
    // "HTTP/1.1 200 OK"
    const QStringList parts = line.simplified().split(QLatin1Char(' '));
    if (parts.size() < 2 || !parts.first().startsWith(QLatin1String("HTTP/")))
        return 0;
    bool ok = false;
    const int code = parts.at(1).toInt(&ok);
    return ok && code >= 100 && code <= 599 ? code : 0;
}

namespace {

constexpr int kMaxDepth = 64;

bool Is(QStringView ns, QStringView name, const QString& wantedNs, const char* wanted)
{
    return ns == wantedNs && name == QLatin1String(wanted);
}

} // namespace

std::optional<Multistatus> ReadMultistatus(const QByteArray& xml, QString& error)
{
    QXmlStreamReader reader(xml);
    Multistatus result;
    // Where the reader is: 1 multistatus, 2 response, 3 propstat, 4 prop,
    // 5 a property and below.
    int depth = 0;
    int propertyDepth = 0; // the depth of the property being read, or 0
    DavResponse response;
    // Properties wait here because their status may follow them within the propstat.
    std::vector<DavProperty> propstat;
    int propstatStatus = 0;
    DavProperty property;
    QString text;            // the text of the element being read
    QString* into = nullptr; // where that text goes when it ends
    int intoDepth = 0;
    QString hrefText;
    bool inPropertyHref = false;

    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        // Ends the reading before an entity declared there could be expanded in the content.
        case QXmlStreamReader::DTD:
            error = QStringLiteral("the answer declares a document type");
            return std::nullopt;
        case QXmlStreamReader::EntityReference:
            error = QStringLiteral("the answer names an entity it does not define");
            return std::nullopt;
        case QXmlStreamReader::StartElement: {
            if (++depth > kMaxDepth) {
                error = QStringLiteral("the answer is nested deeper than %1 levels").arg(kMaxDepth);
                return std::nullopt;
            }
            const QStringView ns = reader.namespaceUri();
            const QStringView name = reader.name();
            // Inside a property, depth no longer selects anything: element names, hrefs and comp
            // elements are collected wherever they stand, while `into` still points at the
            // property's text.
            if (propertyDepth > 0) {
                const QString key = ns.toString() + QLatin1Char(' ') + name.toString();
                if (!property.elements.contains(key))
                    property.elements << key;
                if (Is(ns, name, Dav::kDav, "href")) {
                    inPropertyHref = true;
                    hrefText.clear();
                }
                if (Is(ns, name, Dav::kCalDav, "comp"))
                    property.components
                        << reader.attributes().value(QLatin1String("name")).toString().toUpper();
                break;
            }
            if (depth == 1) {
                if (!Is(ns, name, Dav::kDav, "multistatus")) {
                    error = QStringLiteral("the answer is not a WebDAV multi-status");
                    return std::nullopt;
                }
            } else if (depth == 2 && Is(ns, name, Dav::kDav, "response")) {
                response = {};
            } else if (depth == 2 && Is(ns, name, Dav::kDav, "sync-token")) {
                into = &result.syncToken;
            } else if (depth == 3 && Is(ns, name, Dav::kDav, "href")) {
                into = &response.href;
            } else if (depth == 3 && Is(ns, name, Dav::kDav, "status")) {
                into = &text;
            } else if (depth == 3 && Is(ns, name, Dav::kDav, "propstat")) {
                propstat.clear();
                propstatStatus = 0;
            } else if (depth == 4 && Is(ns, name, Dav::kDav, "status")) {
                into = &text;
            } else if (depth == 5) {
                property = {};
                property.ns = ns.toString();
                property.name = name.toString();
                propertyDepth = depth;
                into = &property.text;
            }
            if (into) {
                into->clear();
                intoDepth = depth;
            }
            break;
        }
        // One text may arrive in several pieces, so they are appended. Text of an href inside a
        // property goes to its hrefs and stays out of the property's text.
        case QXmlStreamReader::Characters:
            if (inPropertyHref)
                hrefText += reader.text();
            else if (into)
                into->append(reader.text());
            break;
        case QXmlStreamReader::EndElement: {
            const QStringView ns = reader.namespaceUri();
            const QStringView name = reader.name();
            if (propertyDepth > 0) {
                if (inPropertyHref && Is(ns, name, Dav::kDav, "href")) {
                    property.hrefs << hrefText.trimmed();
                    inPropertyHref = false;
                }
                // Only the property's own end tag closes it; the end tags of its children just
                // lower the depth.
                if (depth == propertyDepth) {
                    propstat.push_back(std::move(property));
                    property = {};
                    propertyDepth = 0;
                    into = nullptr;
                }
                --depth;
                break;
            }
            // An href or sync token was written straight to its place; only a status still has to
            // become a number, for the response at depth 3 or the propstat at depth 4.
            if (into && depth == intoDepth) {
                if (depth == 3 && Is(ns, name, Dav::kDav, "status"))
                    response.status = StatusOfLine(text);
                else if (depth == 4 && Is(ns, name, Dav::kDav, "status"))
                    propstatStatus = StatusOfLine(text);
                into = nullptr;
            }
            if (depth == 3 && Is(ns, name, Dav::kDav, "propstat")) {
                // Two properties in a propstat that ends with "HTTP/1.1 404 Not Found" both get
                // 404. Without a status they get 0.
                for (DavProperty& p : propstat) {
                    p.status = propstatStatus;
                    response.properties.push_back(std::move(p));
                }
                propstat.clear();
            } else if (depth == 2 && Is(ns, name, Dav::kDav, "response")) {
                response.href = response.href.trimmed();
                // A response without an address names no resource and is dropped.
                if (!response.href.isEmpty())
                    result.responses.push_back(std::move(response));
                response = {};
            }
            --depth;
            break;
        }
        default:
            break;
        }
    }
    // The loop ends on an error as well as at the end of the document. An answer cut off halfway
    // lands here, so a partial list is not taken for a complete one.
    if (reader.hasError()) {
        error = QStringLiteral("the answer is not well-formed XML (%1)").arg(reader.errorString());
        return std::nullopt;
    }
    result.syncToken = result.syncToken.trimmed();
    return result;
}

} // namespace quill
