#pragma once

#include "sync/http_transport.h"
#include "sync/multistatus.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace quill {

// A calendar collection that holds to-dos.
struct RemoteList
{
    QString url;
    QString name;
};

// A resource of a list as the server names it: its address and version.
struct RemoteVersion
{
    QString url;
    QByteArray etag;
};

struct RemoteResource
{
    QString url;
    QByteArray etag;
    QByteArray data; // the calendar text
};

// What changed in a list since a sync token.
struct ListChanges
{
    std::vector<RemoteVersion> changed;
    QStringList removed;
    QString token;
};

// The CalDAV protocol (RFC 4791, with RFC 6578's sync reports) over an
// HTTP transport. Every answer is checked before it is believed; a failure
// throws SyncError with a sentence for the user.
class CalDavClient
{
public:
    explicit CalDavClient(HttpTransport& transport) : mTransport(transport) {}

    // The task lists that `url` leads to: the address itself when it is
    // one, else those of the user's calendar home, found through
    // /.well-known/caldav, the current user's principal and its home set.
    std::vector<RemoteList> FindTaskLists(const QString& url);
    // The user's calendar home (for a new list) as `url` leads to it.
    QString CalendarHome(const QString& url);
    // A new task list in the calendar home; its address.
    QString MakeTaskList(const QString& home, const QString& name);
    // Whether `url` is a collection that holds to-dos (ListGone if not).
    void CheckTaskList(const QString& url);

    // Changes since `token` (everything for an empty one). Throws
    // TokenRefused when the server no longer knows the token, and
    // NoSyncReport when it offers no sync report at all.
    ListChanges ChangesSince(const QString& list, const QString& token);
    // Every to-do resource of the list with its version.
    std::vector<RemoteVersion> Versions(const QString& list);
    // The resources themselves, fetched in batches; a resource gone
    // meanwhile is left out.
    std::vector<RemoteResource> Fetch(const QString& list, const QStringList& urls,
                                      const std::function<void(int asked)>& progress = {});

    enum class PutResult
    {
        Written,
        Changed, // 412: the resource is not (or no longer) the version given
    };
    // Writes a resource: over `etag` when given (If-Match), else only as a
    // new one (If-None-Match: *). The new version's tag, when the server
    // tells it, goes to `newEtag`.
    PutResult Put(const QString& url, const QByteArray& data, const QByteArray& etag,
                  QByteArray& newEtag);
    enum class DeleteResult
    {
        Deleted,
        Gone,
        Changed
    };
    DeleteResult Delete(const QString& url, const QByteArray& etag);

    class TokenRefused : public std::runtime_error
    {
    public:
        TokenRefused() : std::runtime_error("sync token refused") {}
    };
    class NoSyncReport : public std::runtime_error
    {
    public:
        NoSyncReport() : std::runtime_error("no sync report") {}
    };

    // How many resources a multiget asks for at once.
    static constexpr int kFetchBatch = 200;

private:
    HttpResponse Request(const QByteArray& method, const QString& url, const QByteArray& body,
                         const QList<QPair<QByteArray, QByteArray>>& headers = {});
    // PROPFIND with `props` (inner XML of <prop>), following redirects on
    // the same server.
    Multistatus PropFind(QString& url, int depth, const QByteArray& props);
    Multistatus Report(const QString& url, const QByteArray& body, int depth);
    // Sentences for statuses that end the sync whatever was asked.
    [[noreturn]] void Fail(const HttpResponse& response, const QString& url, const QString& what);
    QString PrincipalOf(const QString& url, const Multistatus& answer) const;

    HttpTransport& mTransport;
};

// `href` as an absolute address, resolved against `base`.
QString ResolvedUrl(const QString& base, const QString& href);
// The key two addresses of one resource share, however they are encoded.
QString ResourceKey(const QString& url);

} // namespace quill
