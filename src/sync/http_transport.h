#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <atomic>
#include <stdexcept>
#include <utility>

namespace quill {

// Why a sync stopped, in a sentence for the user. The kind lets a caller
// tell a refused login from a server that cannot be reached.
class SyncError : public std::runtime_error
{
public:
    enum class Kind
    {
        Unreachable,
        Certificate,
        Login,
        ListGone,
        ServerFull,
        Refused,   // the server answered, but not as a CalDAV server does
        Unsafe,    // what was asked would expose the password
        NotAllowed // the user did not allow what the sync would do
    };

    SyncError(Kind kind, const QString& message)
        : std::runtime_error(message.toStdString()), mKind(kind), mMessage(message)
    {
    }
    Kind GetKind() const { return mKind; }
    const QString& Message() const { return mMessage; }

    // A certificate that no trusted authority signed: its SHA-256
    // fingerprint for the user to compare, and the pin of its key that
    // accepting it keeps.
    const QString& Fingerprint() const { return mFingerprint; }
    const QString& Pin() const { return mPin; }
    void SetCertificate(const QString& fingerprint, const QString& pin)
    {
        mFingerprint = fingerprint;
        mPin = pin;
    }

private:
    Kind mKind;
    QString mMessage;
    QString mFingerprint;
    QString mPin;
};

struct HttpRequest
{
    QByteArray method;
    QString url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

struct HttpResponse
{
    int status = 0;
    // Names in lower case; a name given twice keeps the last value.
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray Header(const QByteArray& lowerCaseName) const;
};

// One request, one answer: whatever carries them (libcurl in the programs,
// a test's recorder around it).
class HttpTransport
{
public:
    virtual ~HttpTransport() = default;
    // Throws SyncError when no answer came (unreachable, certificate,
    // time-out, an answer larger than any calendar). Any status is an answer.
    virtual HttpResponse Send(const HttpRequest& request) = 0;
};

// What this process's HTTP requests have cost so far, headers included:
// for the benchmarks.
struct HttpTraffic
{
    std::atomic<long long> requests{0};
    std::atomic<long long> bytesSent{0};
    std::atomic<long long> bytesReceived{0};
};
HttpTraffic& ProcessHttpTraffic();

// How to reach a server, and as whom.
struct ServerAccess
{
    QString user;
    QString password;
    // Certificates of authorities to trust instead of the system's.
    QString caFile;
    // Plain HTTP beyond this computer: the password readable on the way.
    bool allowHttp = false;
    // A server that sends nothing for this long has gone.
    long stallSeconds = 60;
    // The key the user accepted for a certificate no authority vouches for
    // ("sha256//" and its base64 hash): that key, and only that, is trusted.
    QString pinnedKey;
};

// libcurl with OpenSSL: HTTPS checks the certificate and the host name (the
// system's roots, or `caFile`); plain HTTP goes only to this computer unless
// allowed; Basic or Digest authentication, whichever the server asks for.
// Redirects are not followed here: the CalDAV client decides which to take.
class CurlHttpTransport final : public HttpTransport
{
public:
    explicit CurlHttpTransport(ServerAccess access, const std::atomic<bool>* cancel = nullptr);
    ~CurlHttpTransport() override;
    CurlHttpTransport(const CurlHttpTransport&) = delete;
    CurlHttpTransport& operator=(const CurlHttpTransport&) = delete;

    HttpResponse Send(const HttpRequest& request) override;

    static constexpr long kConnectSeconds = 30;
    static constexpr qsizetype kMaxAnswerBytes = qsizetype{256} << 20;

    // The server's certificate as it shows it, checked by nothing: its
    // fingerprint and key pin, empty when none could be had.
    static std::pair<QString, QString> ProbeCertificate(const QString& url);

private:
    ServerAccess mAccess;
    const std::atomic<bool>* mCancel;
    void* mCurl = nullptr;
    long mAuth = 0; // the scheme the server asked for, once known
};

// Whether `url` names this computer (a loopback address or "localhost").
bool IsLoopbackUrl(const QString& url);

} // namespace quill
