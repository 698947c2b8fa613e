/*
 * Finds, creates, reads and changes task lists on a CalDAV server. Each call goes through Request,
 * which turns a refused login into an exception; other unwanted statuses mostly end in Fail, which
 * always throws. Discovery runs on PropFind, which follows redirects and updates the caller's
 * address, so that the hrefs in an answer are resolved against the place that gave it.
 * ChangesSince and Versions yield addresses with etags, Fetch yields the contents as well, and Put
 * and Delete take an etag back as the condition under which the server may act.
 */
#include "sync/caldav_client.h"

#include <QUrl>
#include <QUuid>

namespace quill {

// The last segment of `base` counts only if a slash follows it: "a.ics" against "/cal/list/" gives
// "/cal/list/a.ics", but against "/cal/list" it gives "/cal/a.ics". An href that starts with a
// slash replaces the whole path.
QString ResolvedUrl(const QString& base, const QString& href)
{
    return QUrl(base).resolved(QUrl(href)).toString(QUrl::FullyEncoded);
}

// A key for comparing addresses, not for requests. Servers may spell one resource with or without
// escapes and a final slash: "/cal/my%20list/" and "/cal/my list" both give "/cal/my list". Scheme
// and host are left out, so only addresses on one server may be compared.
QString ResourceKey(const QString& url)
{
    QString path = QUrl(url).path(QUrl::FullyDecoded);
    // The size test keeps the root "/" from becoming an empty path.
    while (path.endsWith(QLatin1Char('/')) && path.size() > 1)
        path.chop(1);
    return path;
}

namespace {

const QByteArray kXmlType = QByteArrayLiteral("application/xml; charset=utf-8");
const QByteArray kXmlHead = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n");
// Starts with a space because it is placed directly behind an element's name. Every request body
// relies on the prefixes d and c bound here.
const QByteArray kNamespaces =
    QByteArrayLiteral(" xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\"");

// Needed for any text put into a request body: a list name with "&" or "<" in it would otherwise
// break the XML.
QByteArray Escaped(const QString& text)
{
    return text.toHtmlEscaped().toUtf8();
}

// Redirects are taken only to the same server: the password goes nowhere else.
bool SameServer(const QUrl& from, const QUrl& to)
{
    const bool upgrade =
        from.scheme() == QLatin1String("http") && to.scheme() == QLatin1String("https");
    // A port that is not written out counts as -1, so an explicit 443 differs from none. With the
    // step from http to https the port may change too: http on 8080 may lead to https on 8443,
    // while https to http is refused.
    return to.host().compare(from.host(), Qt::CaseInsensitive) == 0 &&
           (to.scheme() == from.scheme() || upgrade) && (upgrade || to.port(-1) == from.port(-1));
}

bool HoldsTodos(const DavResponse& response)
{
    // Ordinary folders and other collections fail this test, so a listing of a home can be
    // filtered with this function alone.
    const DavProperty* type = response.Find(Dav::kDav, QStringLiteral("resourcetype"));
    if (!type || !type->Has(Dav::kCalDav, QStringLiteral("calendar")))
        return false;
    // A calendar that does not say what it holds takes every component.
    const DavProperty* kinds =
        response.Find(Dav::kCalDav, QStringLiteral("supported-calendar-component-set"));
    return !kinds || kinds->components.isEmpty() ||
           kinds->components.contains(QLatin1String("VTODO"));
}

// A null response, a missing property and a property without hrefs all give an empty text, so
// callers have one case to test.
QString FirstHref(const DavResponse* response, const QString& ns, const char* name)
{
    if (!response)
        return {};
    const DavProperty* property = response->Find(ns, QLatin1String(name));
    return property && !property->hrefs.isEmpty() ? property->hrefs.first() : QString();
}

} // namespace

HttpResponse CalDavClient::Request(const QByteArray& method, const QString& url,
                                   const QByteArray& body,
                                   const QList<QPair<QByteArray, QByteArray>>& headers)
{
    HttpRequest request;
    request.method = method;
    request.url = url;
    request.body = body;
    request.headers = headers;
    HttpResponse response = mTransport.Send(request);
    // Handled here so that every method reports a refused login alike. All other statuses are
    // returned for the caller to judge.
    if (response.status == 401)
        throw SyncError(SyncError::Kind::Login,
                        QStringLiteral("The server %1 refused the user name or the password.")
                            .arg(QUrl(url).host()));
    return response;
}

// Never returns: each path ends in a throw, and callers go on to read the answer without a return
// after this call. `what` is a phrase that completes the sentence, such as "writing" and an
// address. The specific statuses must be tested first, since 507 and 503 would also match the
// general test for 500 and above.
void CalDavClient::Fail(const HttpResponse& response, const QString& url, const QString& what)
{
    const QString server = QUrl(url).host();
    const int status = response.status;
    if (status == 507 || status == 413)
        throw SyncError(SyncError::Kind::ServerFull,
                        QStringLiteral("The server %1 has no room left for %2.").arg(server, what));
    if (status == 403)
        throw SyncError(SyncError::Kind::Refused,
                        QStringLiteral("The server %1 does not allow %2.").arg(server, what));
    if (status == 404 || status == 410)
        throw SyncError(SyncError::Kind::ListGone,
                        QStringLiteral("There is nothing at %1 any more.").arg(url));
    if (status == 503) {
        bool ok = false;
        // Retry-After may hold a date instead of seconds. The conversion then fails and the
        // message names no waiting time.
        const int wait = response.Header("retry-after").trimmed().toInt(&ok);
        throw SyncError(
            SyncError::Kind::Unreachable,
            ok && wait > 0
                ? QStringLiteral("The server %1 is busy and asks to wait %2 "
                                 "seconds; nothing more was changed.")
                      .arg(server)
                      .arg(wait)
                : QStringLiteral("The server %1 is busy; nothing more was changed.").arg(server));
    }
    if (status >= 500)
        throw SyncError(SyncError::Kind::Refused,
                        QStringLiteral("The server %1 had a fault while %2 (status %3); nothing "
                                       "more was changed.")
                            .arg(server, what)
                            .arg(status));
    throw SyncError(
        SyncError::Kind::Refused,
        QStringLiteral("The server %1 refused %2 (status %3).").arg(server, what).arg(status));
}

// `url` is both input and output: after a redirect it holds the address that answered, and callers
// must resolve the answer's hrefs against that one. `props` is inserted as XML, not escaped.
Multistatus CalDavClient::PropFind(QString& url, int depth, const QByteArray& props)
{
    const QByteArray body =
        kXmlHead + "<d:propfind" + kNamespaces + "><d:prop>" + props + "</d:prop></d:propfind>";
    // The loop has no end condition of its own; it is left by the return or by a throw. Five
    // redirects are followed, and a sixth falls through to Fail because its status is not 207.
    for (int redirects = 0;; ++redirects) {
        const HttpResponse response =
            Request("PROPFIND", url, body,
                    {{"Depth", QByteArray::number(depth)}, {"Content-Type", kXmlType}});
        if (response.status >= 300 && response.status < 400 && redirects < 5) {
            const QUrl from(url);
            // The location may be relative, so it is resolved against the current address before
            // the servers are compared.
            const QUrl to = from.resolved(QUrl(QString::fromUtf8(response.Header("location"))));
            if (!to.isValid() || !SameServer(from, to))
                throw SyncError(SyncError::Kind::Refused,
                                QStringLiteral("%1 sends to another server (%2); give that "
                                               "address if it is yours.")
                                    .arg(url, to.toString()));
            url = to.toString(QUrl::FullyEncoded);
            continue;
        }
        if (response.status != 207)
            Fail(response, url, QStringLiteral("reading %1").arg(url));
        QString error;
        std::optional<Multistatus> answer = ReadMultistatus(response.body, error);
        if (!answer)
            throw SyncError(SyncError::Kind::Refused,
                            QStringLiteral("%1 is not a CalDAV address: %2").arg(url, error));
        // The move is written out because a dereferenced optional would otherwise be copied.
        return std::move(*answer);
    }
}

// Unlike PropFind this follows no redirect: any status but 207 is an error, and the address stays
// as given.
Multistatus CalDavClient::Report(const QString& url, const QByteArray& body, int depth)
{
    const HttpResponse response = Request(
        "REPORT", url, body, {{"Depth", QByteArray::number(depth)}, {"Content-Type", kXmlType}});
    if (response.status != 207)
        Fail(response, url, QStringLiteral("reading the list %1").arg(url));
    QString error;
    std::optional<Multistatus> answer = ReadMultistatus(response.body, error);
    if (!answer)
        throw SyncError(
            SyncError::Kind::Refused,
            QStringLiteral("The list %1 gave an answer that cannot be read: %2").arg(url, error));
    return std::move(*answer);
}

QString CalDavClient::PrincipalOf(const QString& url, const Multistatus& answer) const
{
    for (const DavResponse& response : answer.responses)
        if (const QString href = FirstHref(&response, Dav::kDav, "current-user-principal");
            !href.isEmpty())
            return ResolvedUrl(url, href);
    return {};
}

// Tries in turn the address itself, the principal it names, and the principal found through the
// server's well-known address. Each step costs a further request and is skipped once an earlier
// one has given the answer.
QString CalDavClient::CalendarHome(const QString& given)
{
    QString url = given;
    const Multistatus answer = PropFind(url, 0,
                                        "<d:current-user-principal/><c:calendar-home-set/>"
                                        "<d:resourcetype/>");
    // At depth 0 the answer is about the address itself, so the first response is enough. The
    // pointer is valid only while `answer` lives.
    const DavResponse* own = answer.responses.empty() ? nullptr : &answer.responses.front();
    if (const QString home = FirstHref(own, Dav::kCalDav, "calendar-home-set"); !home.isEmpty())
        return ResolvedUrl(url, home);
    QString principal = PrincipalOf(url, answer);
    if (principal.isEmpty()) {
        QString wellKnown = ResolvedUrl(url, QStringLiteral("/.well-known/caldav"));
        try {
            // PropFind may change wellKnown while the arguments are evaluated. PrincipalOf takes
            // it by reference, so it sees the redirected address in whichever order that happens.
            principal =
                PrincipalOf(wellKnown, PropFind(wellKnown, 0, "<d:current-user-principal/>"));
        } catch (const SyncError& e) {
            // A server need not offer the well-known address, so other failures just leave the
            // principal empty. A refused login is passed on, because the user has to act on it.
            if (e.GetKind() == SyncError::Kind::Login)
                throw;
        }
    }
    if (!principal.isEmpty()) {
        // Outside the try block: once a principal is named, a failure to read it ends the search
        // with an error.
        const Multistatus home = PropFind(principal, 0, "<c:calendar-home-set/>");
        const DavResponse* first = home.responses.empty() ? nullptr : &home.responses.front();
        if (const QString href = FirstHref(first, Dav::kCalDav, "calendar-home-set");
            !href.isEmpty())
            return ResolvedUrl(principal, href);
    }
    // A server that names no home: the address given is taken as one.
    return url;
}

// Accepts the address of a single calendar or one from which the calendar home can be found. A
// calendar gives a list with one entry; otherwise the members of the home are searched, and the
// result may be empty.
std::vector<RemoteList> CalDavClient::FindTaskLists(const QString& given)
{
    QString url = given;
    const QByteArray props = "<d:resourcetype/><d:displayname/>"
                             "<c:supported-calendar-component-set/>";
    const Multistatus self = PropFind(url, 0, props);
    if (!self.responses.empty()) {
        const DavResponse& own = self.responses.front();
        const DavProperty* type = own.Find(Dav::kDav, QStringLiteral("resourcetype"));
        if (type && type->Has(Dav::kCalDav, QStringLiteral("calendar"))) {
            // The address plainly names one calendar, so one without to-dos is reported instead of
            // searching the home for others.
            if (!HoldsTodos(own))
                throw SyncError(SyncError::Kind::ListGone,
                                QStringLiteral("%1 is a calendar that holds no to-dos.").arg(url));
            const DavProperty* name = own.Find(Dav::kDav, QStringLiteral("displayname"));
            return {{url, name ? name->text.trimmed() : QString()}};
        }
    }
    QString home = CalendarHome(url);
    const Multistatus members = PropFind(home, 1, props);
    std::vector<RemoteList> lists;
    for (const DavResponse& response : members.responses) {
        const QString address = ResolvedUrl(home, response.href);
        // An answer at depth 1 includes the collection itself, which must not be listed as its own
        // member. The keys are compared because the href may be spelled differently from the
        // address asked.
        if (ResourceKey(address) == ResourceKey(home) || !HoldsTodos(response))
            continue;
        const DavProperty* name = response.Find(Dav::kDav, QStringLiteral("displayname"));
        lists.push_back({address, name ? name->text.trimmed() : QString()});
    }
    return lists;
}

void CalDavClient::CheckTaskList(const QString& given)
{
    // Redirects change this copy only; the caller keeps its address and does not learn the new
    // one.
    QString url = given;
    const Multistatus self =
        PropFind(url, 0, "<d:resourcetype/><c:supported-calendar-component-set/>");
    // Raises the same kind as Fail does for 404 and 410, so a list that is gone and one that is no
    // longer a task list look alike to the caller.
    if (self.responses.empty() || !HoldsTodos(self.responses.front()))
        throw SyncError(SyncError::Kind::ListGone,
                        QStringLiteral("%1 is not a task list any more.").arg(given));
}

QString CalDavClient::MakeTaskList(const QString& home, const QString& name)
{
    QString base = home;
    // Without the final slash, resolving would replace the last segment of the home and create the
    // list beside it.
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    // A random name keeps two lists with the same title apart and frees the address from the
    // title's characters. The final slash lets names of resources resolve beneath the list.
    const QString url =
        ResolvedUrl(base, QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('/'));
    const QByteArray body = kXmlHead + "<c:mkcalendar" + kNamespaces +
                            "><d:set><d:prop><d:displayname>" + Escaped(name) +
                            "</d:displayname><c:supported-calendar-component-set>"
                            "<c:comp name=\"VTODO\"/></c:supported-calendar-component-set>"
                            "</d:prop></d:set></c:mkcalendar>";
    const HttpResponse response = Request("MKCALENDAR", url, body, {{"Content-Type", kXmlType}});
    if (response.status != 201)
        Fail(response, url, QStringLiteral("making the task list \"%1\"").arg(name));
    return url;
}

// Gathers what changed after `token`, along with the token for the next call. For example, a first
// answer with a, b, a 507 on the list and token t1 leads to a second request with t1; if that
// brings c and token t2 without a 507, the result is a, b, c and t2. The parts are appended in
// order without merging, so a resource named in two parts appears twice.
ListChanges CalDavClient::ChangesSince(const QString& list, const QString& token)
{
    ListChanges changes;
    changes.token = token;
    // A server may answer in parts (507 on the list itself): ask again from
    // where it stopped.
    for (int part = 0; part < 10000; ++part) {
        const QByteArray body = kXmlHead + "<d:sync-collection" + kNamespaces + "><d:sync-token>" +
                                Escaped(changes.token) +
                                "</d:sync-token><d:sync-level>1</d:sync-level>"
                                "<d:prop><d:getetag/></d:prop></d:sync-collection>";
        const HttpResponse response =
            Request("REPORT", list, body, {{"Depth", "0"}, {"Content-Type", kXmlType}});
        // Must come before the test for NoSyncReport, because 403 and 400 can mean either. The
        // name of the failed condition in the body tells an unusable token from a server that does
        // not do this report.
        if (response.status == 403 || response.status == 409 || response.status == 400) {
            if (response.body.contains("valid-sync-token"))
                throw TokenRefused();
        }
        // The phrase can stay empty because Fail's message for these two statuses uses only the
        // address.
        if (response.status == 404 || response.status == 410)
            Fail(response, list, {});
        if (response.status == 501 || response.status == 405 || response.status == 403 ||
            response.status == 400)
            throw NoSyncReport();
        if (response.status != 207)
            Fail(response, list, QStringLiteral("the changes of the list %1").arg(list));
        QString error;
        std::optional<Multistatus> answer = ReadMultistatus(response.body, error);
        if (!answer)
            throw SyncError(SyncError::Kind::Refused,
                            QStringLiteral("The list %1 gave an answer that cannot be read: %2")
                                .arg(list, error));
        bool truncated = false;
        for (const DavResponse& member : answer->responses) {
            const QString url = ResolvedUrl(list, member.href);
            // The entry for the list itself is no task; it matters only for its status, where 507
            // says that the answer was cut short.
            if (ResourceKey(url) == ResourceKey(list)) {
                truncated = truncated || member.status == 507;
                continue;
            }
            // In this report a member with status 404 is a deletion, not an error.
            if (member.status == 404) {
                changes.removed << url;
                continue;
            }
            if (const DavProperty* etag = member.Find(Dav::kDav, QStringLiteral("getetag")))
                changes.changed.push_back({url, etag->text.trimmed().toUtf8()});
        }
        // Without a new token there is no point to continue from, so the changes read so far are
        // dropped and the report counts as unavailable.
        if (answer->syncToken.isEmpty())
            throw NoSyncReport();
        // A cut answer that repeats the token would bring the same request again and again, so it
        // ends the loop too.
        const bool same = answer->syncToken == changes.token;
        changes.token = answer->syncToken;
        if (!truncated || same)
            return changes;
    }
    // Reached only after 10000 cut answers. The token belongs to the last part read, so a later
    // call can go on from there.
    return changes;
}

// Lists the etag of each to-do resource without needing a token. Deletions are not reported: a
// resource that is gone is simply absent.
std::vector<RemoteVersion> CalDavClient::Versions(const QString& list)
{
    const QByteArray body =
        kXmlHead + "<c:calendar-query" + kNamespaces +
        "><d:prop><d:getetag/></d:prop><c:filter><c:comp-filter name=\"VCALENDAR\">"
        "<c:comp-filter name=\"VTODO\"/></c:comp-filter></c:filter></c:calendar-query>";
    const Multistatus answer = Report(list, body, 1);
    std::vector<RemoteVersion> versions;
    for (const DavResponse& member : answer.responses) {
        const QString url = ResolvedUrl(list, member.href);
        if (ResourceKey(url) == ResourceKey(list))
            continue;
        if (const DavProperty* etag = member.Find(Dav::kDav, QStringLiteral("getetag")))
            versions.push_back({url, etag->text.trimmed().toUtf8()});
    }
    return versions;
}

// Asks for the contents in batches to keep each request small. If kFetchBatch were 50, 120
// addresses would make requests for 50, 50 and 20, and `progress` would hear 50, 100 and 120. The
// result follows the server's order and may be shorter than `urls`, so match entries by address,
// not by position. With no addresses nothing is sent.
std::vector<RemoteResource> CalDavClient::Fetch(const QString& list, const QStringList& urls,
                                                const std::function<void(int asked)>& progress)
{
    std::vector<RemoteResource> resources;
    for (qsizetype at = 0; at < urls.size(); at += kFetchBatch) {
        QByteArray body = kXmlHead + "<c:calendar-multiget" + kNamespaces +
                          "><d:prop><d:getetag/><c:calendar-data/></d:prop>";
        // Only the encoded path is sent, without scheme and host; ResolvedUrl makes the hrefs of
        // the answer full addresses again.
        for (const QString& url : urls.mid(at, kFetchBatch))
            body += "<d:href>" + Escaped(QUrl(url).path(QUrl::FullyEncoded)) + "</d:href>";
        body += "</c:calendar-multiget>";
        const Multistatus answer = Report(list, body, 1);
        for (const DavResponse& member : answer.responses) {
            const DavProperty* etag = member.Find(Dav::kDav, QStringLiteral("getetag"));
            const DavProperty* data = member.Find(Dav::kCalDav, QStringLiteral("calendar-data"));
            // A resource that vanished after it was listed comes back without these properties and
            // is left out.
            if (!etag || !data)
                continue;
            resources.push_back({ResolvedUrl(list, member.href), etag->text.trimmed().toUtf8(),
                                 data->text.toUtf8()});
        }
        if (progress)
            progress(static_cast<int>(std::min<qsizetype>(at + kFetchBatch, urls.size())));
    }
    return resources;
}

CalDavClient::PutResult CalDavClient::Put(const QString& url, const QByteArray& data,
                                          const QByteArray& etag, QByteArray& newEtag)
{
    QList<QPair<QByteArray, QByteArray>> headers{
        {"Content-Type", QByteArrayLiteral("text/calendar; charset=utf-8")}};
    // An empty etag means a new resource: the server is to write only if nothing exists at the
    // address. Otherwise it is to replace only the version the caller last saw. Either way another
    // client's change is not overwritten but comes back as status 412.
    if (etag.isEmpty())
        headers.append(qMakePair(QByteArray("If-None-Match"), QByteArray("*")));
    else
        headers.append(qMakePair(QByteArray("If-Match"), etag));
    const HttpResponse response = Request("PUT", url, data, headers);
    if (response.status == 412)
        return PutResult::Changed;
    if (response.status != 200 && response.status != 201 && response.status != 204)
        Fail(response, url, QStringLiteral("writing %1").arg(url));
    // Set only on this path; for Changed or an exception the caller's value stays as it was.
    newEtag = response.Header("etag");
    return PutResult::Written;
}

CalDavClient::DeleteResult CalDavClient::Delete(const QString& url, const QByteArray& etag)
{
    // The condition is sent every time, so the caller needs the etag of the version it means to
    // delete.
    const HttpResponse response = Request("DELETE", url, {}, {{"If-Match", etag}});
    if (response.status == 412)
        return DeleteResult::Changed;
    // Tested before Fail, which would report these as a vanished list. For a deletion the goal is
    // already reached, so it is a result and not an error.
    if (response.status == 404 || response.status == 410)
        return DeleteResult::Gone;
    if (response.status != 200 && response.status != 204)
        Fail(response, url, QStringLiteral("deleting %1").arg(url));
    return DeleteResult::Deleted;
}

} // namespace quill
