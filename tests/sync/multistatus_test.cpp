/*
 * Feeds hand-written server answers to ReadMultistatus and checks what comes out: responses found
 * by index, their properties found by namespace and name, and the sync token. A good answer gives
 * a value, while a refused one gives none and leaves its reason in the error string, which the
 * second test matches by a key word. The last test covers the helpers that turn an href into a
 * full address, an address into a comparable key and a status line into a number.
 */
#include "support/qt_print.h"
#include "sync/caldav_client.h"
#include "sync/multistatus.h"

#include <gtest/gtest.h>

namespace quill {

// What servers send, with the prefixes each likes: the reader goes by
// namespace, never by prefix.
TEST(Multistatus, ReadsWhatServersSendWhateverTheirPrefixes)
{
    // DAV: is the default namespace here, so the elements have no prefix at all; the second answer
    // below uses d: and cal: for the same namespaces.
    const QByteArray sync = R"(<?xml version="1.0"?>
<multistatus xmlns="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav">
  <response><href>/ann/tasks/a.ics</href>
    <propstat><prop><getetag>"e1"</getetag></prop><status>HTTP/1.1 200 OK</status></propstat>
  </response>
  <response><href>/ann/tasks/b%20c.ics</href><status>HTTP/1.1 404 Not Found</status></response>
  <sync-token>http://radicale.org/ns/sync/42</sync-token>
</multistatus>)";
    QString error;
    const std::optional<Multistatus> changes = ReadMultistatus(sync, error);
    ASSERT_TRUE(changes) << error.toStdString();
    ASSERT_EQ(changes->responses.size(), 2u);
    EXPECT_EQ(changes->responses[0].href, QStringLiteral("/ann/tasks/a.ics"));
    ASSERT_NE(changes->responses[0].Find(Dav::kDav, QStringLiteral("getetag")), nullptr);
    // The quotes belong to the ETag's value and must survive, since the tag is compared as a
    // whole.
    EXPECT_EQ(changes->responses[0].Find(Dav::kDav, QStringLiteral("getetag"))->text,
              QStringLiteral("\"e1\""));
    // This response has its status directly under it and no propstat, which is how a sync report
    // tells that a resource is gone.
    EXPECT_EQ(changes->responses[1].status, 404);
    EXPECT_EQ(changes->syncToken, QStringLiteral("http://radicale.org/ns/sync/42"));

    const QByteArray found =
        R"(<d:multistatus xmlns:d="DAV:" xmlns:cal="urn:ietf:params:xml:ns:caldav">
 <d:response><d:href>/ann/work/</d:href>
  <d:propstat><d:prop>
   <d:resourcetype><d:collection/><cal:calendar/></d:resourcetype>
   <d:displayname>Work &amp; home</d:displayname>
   <cal:supported-calendar-component-set><cal:comp name="VEVENT"/><cal:comp name="vtodo"/></cal:supported-calendar-component-set>
   <d:current-user-principal><d:href>/ann/</d:href></d:current-user-principal>
   <cal:calendar-data><![CDATA[BEGIN:VCALENDAR
END:VCALENDAR
]]></cal:calendar-data>
  </d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>
  <d:propstat><d:prop><cal:calendar-home-set/></d:prop><d:status>HTTP/1.1 404 Not Found</d:status></d:propstat>
 </d:response>
</d:multistatus>)";
    const std::optional<Multistatus> props = ReadMultistatus(found, error);
    ASSERT_TRUE(props) << error.toStdString();
    const DavResponse& work = props->responses.at(0);
    const DavProperty* type = work.Find(Dav::kDav, QStringLiteral("resourcetype"));
    ASSERT_NE(type, nullptr);
    EXPECT_TRUE(type->Has(Dav::kCalDav, QStringLiteral("calendar")));
    EXPECT_TRUE(type->Has(Dav::kDav, QStringLiteral("collection")));
    EXPECT_EQ(work.Find(Dav::kDav, QStringLiteral("displayname"))->text,
              QStringLiteral("Work & home"));
    // Component names come out in upper case: the answer says "vtodo" and the list holds "VTODO".
    EXPECT_EQ(
        work.Find(Dav::kCalDav, QStringLiteral("supported-calendar-component-set"))->components,
        (QStringList{QStringLiteral("VEVENT"), QStringLiteral("VTODO")}));
    // An href inside a property belongs to that property and is kept apart from the response's
    // own, /ann/work/.
    EXPECT_EQ(work.Find(Dav::kDav, QStringLiteral("current-user-principal"))->hrefs,
              QStringList{QStringLiteral("/ann/")});
    // The text comes from a CDATA section with its line breaks kept; startsWith leaves the break
    // after END:VCALENDAR out of the comparison.
    EXPECT_TRUE(work.Find(Dav::kCalDav, QStringLiteral("calendar-data"))
                    ->text.startsWith(QLatin1String("BEGIN:VCALENDAR\nEND:VCALENDAR")));
    // One response can hold several propstats with a status each. This property stands in the one
    // with 404, so Find gives null although the element was in the answer.
    EXPECT_EQ(work.Find(Dav::kCalDav, QStringLiteral("calendar-home-set")), nullptr)
        << "a property the server could not give is not there";
}

// A server's answer is outside data: anything but a plain multi-status is
// a reason, never a crash or an expansion.
TEST(Multistatus, RefusesWhatIsNoPlainMultiStatus)
{
    QByteArray deep = "<d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>/x</d:href>"
                      "<d:propstat><d:prop><d:x>";
    // The 100 open elements are never closed. The expected reason is the depth, so the limit must
    // strike before the reader reaches the missing end tags.
    for (int i = 0; i < 100; ++i)
        deep += "<d:y>";
    const struct
    {
        QByteArray xml;
        // A piece of the message, matched without regard to case, so the rest of the wording may
        // change.
        const char* reason;
    } cases[] = {
        {R"(<?xml version="1.0"?><!DOCTYPE m [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;">]>
<d:multistatus xmlns:d="DAV:"><d:response><d:href>&b;</d:href></d:response></d:multistatus>)",
         "document type"},
        {"<d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>/x</d:href>", "well-formed"},
        {deep, "deeper"},
        {"<html><body>Login</body></html>", "not a WebDAV multi-status"},
        {"", "well-formed"},
        {"<d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>&undefined;</d:href>"
         "</d:response></d:multistatus>",
         "entity"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        QString error;
        EXPECT_FALSE(ReadMultistatus(c.xml, error));
        EXPECT_TRUE(error.contains(QLatin1String(c.reason), Qt::CaseInsensitive))
            << error.toStdString();
    }
}

TEST(Multistatus, AddressesOfOneResourceShareAKey)
{
    const QString list = QStringLiteral("https://dav.example/ann/tasks/");
    // The relative name resolves against the list to .../tasks/a%20b.ics, and its key equals that
    // of the address with a plain space: escaping makes no difference to a key.
    EXPECT_EQ(ResourceKey(ResolvedUrl(list, QStringLiteral("a%20b.ics"))),
              ResourceKey(QStringLiteral("https://dav.example/ann/tasks/a b.ics")));
    // An href that starts with a slash replaces the whole path and keeps the scheme and host.
    EXPECT_EQ(ResolvedUrl(list, QStringLiteral("/ann/tasks/x.ics")),
              QStringLiteral("https://dav.example/ann/tasks/x.ics"));
    // A slash at the end makes no difference either.
    EXPECT_EQ(ResourceKey(list), ResourceKey(QStringLiteral("https://dav.example/ann/tasks")));
    EXPECT_EQ(StatusOfLine(QStringLiteral("HTTP/1.1 507 Insufficient Storage")), 507);
    // Zero stands for a line without a readable status.
    EXPECT_EQ(StatusOfLine(QStringLiteral("nonsense")), 0);
}

} // namespace quill
