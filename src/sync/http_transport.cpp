/*
 * Carries HTTP requests over one libcurl handle that lives as long as its transport, and turns
 * each outcome into a response or a SyncError. Send first refuses unsuitable addresses, then sets
 * up the handle, lets the callbacks fill a Received during the transfer, adds to the process-wide
 * traffic counters, and last maps curl's result code. A certificate failure makes it open a second
 * connection through ProbeCertificate, so that the error can show what the server presented. The
 * handle and the remembered login scheme have no lock, so a transport serves one thread at a time.
 */
#include "sync/http_transport.h"

#include "base/process_privacy.h"

#include <QUrl>
#include <algorithm>
#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace quill {

// Searches from the back, so that the last of several equal names wins. The comparison is exact
// and OnHeader stores names in lower case: ask for "etag", since "ETag" finds nothing. A missing
// header and an empty one both come back empty.
QByteArray HttpResponse::Header(const QByteArray& lowerCaseName) const
{
    for (auto it = headers.crbegin(); it != headers.crend(); ++it)
        if (it->first == lowerCaseName)
            return it->second;
    return {};
}

bool IsLoopbackUrl(const QString& url)
{
    const QString host = QUrl(url).host().toLower();
    if (host == QLatin1String("localhost") || host == QLatin1String("::1"))
        return true;
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4 || parts.first() != QLatin1String("127"))
        return false;
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok || value < 0 || value > 255)
            return false;
    }
    return true;
}

namespace {

struct Received
{
    HttpResponse* response;
    // Tells Send that OnBody ended the transfer itself; curl reports other failed writes with the
    // same code.
    bool tooLarge = false;
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* context)
{
    auto* received = static_cast<Received*>(context);
    const auto bytes = static_cast<qsizetype>(size * count);
    // Checked before appending, so the body never grows past the limit: exactly kMaxAnswerBytes
    // still passes, one byte more does not.
    if (received->response->body.size() + bytes > CurlHttpTransport::kMaxAnswerBytes) {
        received->tooLarge = true;
        return 0; // ends the transfer
    }
    received->response->body.append(data, bytes);
    return size * count;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* context)
{
    auto* received = static_cast<Received*>(context);
    // Curl passes one header line per call, with its line end but no terminating zero; hence the
    // explicit length and the trim.
    const QByteArray line = QByteArray(data, static_cast<qsizetype>(size * count)).trimmed();
    // Each answer of a request (a 401 before the real one) starts afresh.
    if (line.startsWith("HTTP/")) {
        received->response->headers.clear();
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        // Only the first colon splits, so a Location value keeps the colon of its "https:". The
        // blank line after the headers has none and is skipped.
        received->response->headers.append(
            {line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    }
    return size * count;
}

int OnProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* cancel = static_cast<const std::atomic<bool>*>(context);
    // A non-zero return makes curl stop with CURLE_ABORTED_BY_CALLBACK. A transport built without
    // a cancel flag passes null here and runs on.
    return cancel && cancel->load() ? 1 : 0;
}

QString ServerOf(const QString& url)
{
    return QUrl(url).host();
}

} // namespace

CurlHttpTransport::CurlHttpTransport(ServerAccess access, const std::atomic<bool>* cancel)
    : mAccess(std::move(access)), mCancel(cancel)
{
    // Asks the member, since `access` has been moved from by now.
    if (!mAccess.password.isEmpty())
        KeepSecretsOutOfCoreDumps();
    // The static runs curl's global start once per process, even when several threads build
    // transports at the same moment. If it fails, mCurl stays null and it is Send that throws, not
    // the constructor.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (initialised)
        mCurl = curl_easy_init();
}

CurlHttpTransport::~CurlHttpTransport()
{
    if (mCurl)
        curl_easy_cleanup(static_cast<CURL*>(mCurl));
}

HttpTraffic& ProcessHttpTraffic()
{
    static HttpTraffic traffic;
    return traffic;
}

HttpResponse CurlHttpTransport::Send(const HttpRequest& request)
{
    const QUrl url(request.url);
    const QString server = ServerOf(request.url);
    if (!url.isValid() ||
        (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        throw SyncError(SyncError::Kind::Refused,
                        QStringLiteral("%1 is not an http or https address.").arg(request.url));
    // Comes before the plain HTTP check, whose message repeats the address as given. Here the user
    // info is cut out of the text, so that a password does not end up in it.
    if (!url.userInfo().isEmpty())
        throw SyncError(SyncError::Kind::Unsafe,
                        QStringLiteral("The address %1 holds a user name or password; give the "
                                       "user name on its own.")
                            .arg(url.toString(QUrl::RemoveUserInfo)));
    if (url.scheme() == QLatin1String("http") && !mAccess.allowHttp && !IsLoopbackUrl(request.url))
        throw SyncError(SyncError::Kind::Unsafe,
                        QStringLiteral("%1 is a plain HTTP address: the password and the tasks "
                                       "would travel readable by anyone on the way. Use https, "
                                       "or allow plain HTTP for this server.")
                            .arg(request.url));
    if (!mCurl)
        throw SyncError(SyncError::Kind::Unreachable,
                        QStringLiteral("The network library could not be started."));

    auto* curl = static_cast<CURL*>(mCurl);
    // Clears the options of the previous request but keeps open connections, so the next request
    // to the same server can skip the handshake. Every option must therefore be set again below.
    curl_easy_reset(curl);
    HttpResponse response;
    Received received{&response};
    const QByteArray address = url.toString(QUrl::FullyEncoded).toUtf8();
    const QByteArray user = mAccess.user.toUtf8();
    QByteArray password = mAccess.password.toUtf8();
    const QByteArray caFile = mAccess.caFile.toLocal8Bit();
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    // Less than 1 byte a second over stallSeconds ends the transfer as timed out. The total time
    // has no limit, so a long answer that keeps coming is left alone. A time of 0 would turn the
    // check off, hence the floor of 1.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, std::max(1L, mAccess.stallSeconds));
    const QByteArray pin = mAccess.pinnedKey.toLatin1();
    if (!pin.isEmpty()) {
        // The key the user accepted stands in for an authority.
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
        curl_easy_setopt(curl, CURLOPT_PINNEDPUBLICKEY, pin.constData());
    } else {
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        // The value 2 checks the host name; verifying the peer alone would accept a valid
        // certificate issued for another host.
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    }
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    if (!user.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
        // While the scheme is unknown, curl has to wait for the server's 401 to choose between the
        // two. Once mAuth holds Basic alone, the login goes along with the first try and saves a
        // round trip.
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, mAuth ? mAuth : CURLAUTH_BASIC | CURLAUTH_DIGEST);
    }
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &received);
    // Curl calls the progress function only with this off; otherwise a cancel would go unnoticed.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, mCancel);
    if (request.method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
        // Replaces only the method's word, for example with PROPFIND; curl otherwise treats the
        // request as a POST.
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.constData());
        // Curl does not copy the body, so `request` must outlive curl_easy_perform, as it does
        // here. The explicit size keeps curl from measuring the body by its first zero byte.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
    }
    curl_slist* headers = nullptr;
    // A body goes at once: a server that refuses it says so after.
    headers = curl_slist_append(headers, "Expect:");
    // The list copies each string, so the temporaries may go. Curl only borrows the list itself,
    // which is why it is freed after the transfer.
    for (const auto& [name, value] : request.headers)
        headers = curl_slist_append(headers, (name + ": " + value).constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    const CURLcode result = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    {
        // Failed transfers count too, since the result is looked at later. One Send is one
        // request, even when curl went twice to answer a 401. Within this block `received` is a
        // byte count that hides the Received of the same name.
        long requestHeaders = 0, answerHeaders = 0;
        curl_off_t sent = 0, received = 0;
        curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &requestHeaders);
        curl_easy_getinfo(curl, CURLINFO_HEADER_SIZE, &answerHeaders);
        curl_easy_getinfo(curl, CURLINFO_SIZE_UPLOAD_T, &sent);
        curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &received);
        HttpTraffic& traffic = ProcessHttpTraffic();
        ++traffic.requests;
        traffic.bytesSent += requestHeaders + sent;
        traffic.bytesReceived += answerHeaders + received;
    }
    // The password stays in the handle until the next reset; wipe our copy.
    password.fill('\0');
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<int>(status);
    // The available schemes are those the server named in a 401, so one that never asked leaves
    // mAuth at 0. A final 401 teaches nothing, and the next request tries both again. Digest wins
    // when both are offered.
    if (!mAuth && status != 401) {
        long available = 0;
        curl_easy_getinfo(curl, CURLINFO_HTTPAUTH_AVAIL, &available);
        if (available & CURLAUTH_DIGEST)
            mAuth = CURLAUTH_DIGEST;
        else if (available & CURLAUTH_BASIC)
            mAuth = CURLAUTH_BASIC;
    }
    curl_easy_setopt(curl, CURLOPT_PASSWORD, "");

    switch (result) {
    // Curl is not told to fail on HTTP errors, so a 404 or 500 also ends as CURLE_OK and reaches
    // the caller as a response.
    case CURLE_OK:
        return response;
    case CURLE_WRITE_ERROR:
        if (received.tooLarge)
            throw SyncError(SyncError::Kind::Refused,
                            QStringLiteral("%1 sent an answer larger than %2 MB; no calendar "
                                           "needs that.")
                                .arg(server)
                                .arg(kMaxAnswerBytes >> 20));
        break;
    case CURLE_ABORTED_BY_CALLBACK:
        throw SyncError(SyncError::Kind::NotAllowed, QStringLiteral("The sync was stopped."));
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH: {
        SyncError error(SyncError::Kind::Certificate,
                        QStringLiteral("The certificate of %1 is not the one accepted for this "
                                       "account: it changed, and nothing was sent to it. If its "
                                       "owner changed it, find the task lists again on the "
                                       "Sync page of the options to see the new one.")
                            .arg(server));
        // Told, for the options to show; never trusted without the user.
        const auto [fingerprint, key] = ProbeCertificate(request.url);
        // Both texts are empty when the probe got no certificate; the error is thrown all the
        // same.
        error.SetCertificate(fingerprint, key);
        throw error;
    }
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM: {
        SyncError error(SyncError::Kind::Certificate,
                        QStringLiteral("The certificate of %1 is not trusted (%2); nothing was "
                                       "sent to it.")
                            .arg(server, QString::fromUtf8(curl_easy_strerror(result))));
        const auto [fingerprint, key] = ProbeCertificate(request.url);
        error.SetCertificate(fingerprint, key);
        throw error;
    }
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        throw SyncError(SyncError::Kind::Unreachable,
                        QStringLiteral("The server %1 cannot be reached (%2).")
                            .arg(server, QString::fromUtf8(curl_easy_strerror(result))));
    // Also reached when connecting takes longer than kConnectSeconds.
    case CURLE_OPERATION_TIMEDOUT:
        throw SyncError(SyncError::Kind::Unreachable,
                        QStringLiteral("The server %1 stopped answering.").arg(server));
    default:
        break;
    }
    throw SyncError(SyncError::Kind::Unreachable,
                    QStringLiteral("The connection to %1 failed (%2).")
                        .arg(server, QString::fromUtf8(curl_easy_strerror(result))));
}

// Works on a handle of its own, so a transport's login, pin and cancel flag do not apply, and a
// cancel does not interrupt it. A plain HTTP address fails at the protocol limit and gives an
// empty pair.
std::pair<QString, QString> CurlHttpTransport::ProbeCertificate(const QString& url)
{
    CURL* probe = curl_easy_init();
    if (!probe)
        return {};
    const QByteArray address = QUrl(url).toString(QUrl::FullyEncoded).toUtf8();
    curl_easy_setopt(probe, CURLOPT_URL, address.constData());
    curl_easy_setopt(probe, CURLOPT_PROTOCOLS_STR, "https");
    // Only the handshake: nothing, least of all a password, is sent.
    curl_easy_setopt(probe, CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(probe, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(probe, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(probe, CURLOPT_CERTINFO, 1L);
    curl_easy_setopt(probe, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    curl_easy_setopt(probe, CURLOPT_NOSIGNAL, 1L);
    QByteArray pem;
    if (curl_easy_perform(probe) == CURLE_OK) {
        // Entry 0 is the server's own certificate, followed by its issuers. The list belongs to
        // the handle, so the text is copied out before the cleanup.
        curl_certinfo* info = nullptr;
        if (curl_easy_getinfo(probe, CURLINFO_CERTINFO, &info) == CURLE_OK && info &&
            info->num_of_certs > 0)
            for (curl_slist* field = info->certinfo[0]; field; field = field->next)
                if (qstrncmp(field->data, "Cert:", 5) == 0)
                    pem = QByteArray(field->data + 5);
    }
    curl_easy_cleanup(probe);
    if (pem.isEmpty())
        return {};
    // The BIO reads pem's memory without copying it, so pem must live until the certificate is
    // parsed.
    BIO* bio = BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size()));
    X509* certificate = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
    if (bio)
        BIO_free(bio);
    if (!certificate)
        return {};
    const auto sha256 = [](const unsigned char* data, int size) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_Digest(data, static_cast<std::size_t>(size), digest, &length, EVP_sha256(), nullptr);
        return QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length));
    };
    unsigned char* der = nullptr;
    // Given a null pointer, i2d allocates the buffer, which OPENSSL_free must release. The key
    // from X509_get0_pubkey is only borrowed from the certificate and is not freed.
    const int derSize = i2d_X509(certificate, &der);
    unsigned char* key = nullptr;
    const int keySize = i2d_PUBKEY(X509_get0_pubkey(certificate), &key);
    // The fingerprint covers the whole certificate, the pin only its public key: a renewal with
    // the same key changes the first and keeps the second. The 32 hash bytes become 64 hex digits
    // with 31 colons, or 44 base64 characters behind the prefix that CURLOPT_PINNEDPUBLICKEY
    // expects.
    QString fingerprint;
    QString pin;
    if (derSize > 0)
        fingerprint = QString::fromLatin1(sha256(der, derSize).toHex(':').toUpper());
    if (keySize > 0)
        pin = QStringLiteral("sha256//") + QString::fromLatin1(sha256(key, keySize).toBase64());
    OPENSSL_free(der);
    OPENSSL_free(key);
    X509_free(certificate);
    return {fingerprint, pin};
}

} // namespace quill
