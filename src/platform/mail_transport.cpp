/*
 * Builds reminder mails as text and hands them to an SMTP server through libcurl. ParseMailboxes
 * splits the typed recipients, and both the envelope in Send and the To header in ComposeMail are
 * made from its result, so the two agree. Send sets up one curl handle and then, for each message
 * in turn, composes the text and lets libcurl pull it through ReadUpload. Progress watches the
 * cancel flag during a transfer. Errors leave Send as MailError, which ends the batch: messages
 * before the failing one have already been sent.
 */
#include "mail_transport.h"

#include <QRegularExpression>
#include <QUuid>
#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <optional>

namespace quill {

namespace {

// Accepts space to tilde only. Tabs and line breaks count as not plain, which callers have to
// allow for.
bool IsPlainAscii(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

// Line breaks in a header value would start new headers of the text's choosing.
QString OneLine(QString text)
{
    text.replace(QRegularExpression(QStringLiteral("[\\r\\n]+")), QStringLiteral(" "));
    return text;
}

// RFC 2047 encoded words of at most 75 characters, folded onto lines of their own.
QByteArray EncodedWords(const QString& text)
{
    // Plain text goes out as it is and is not folded.
    if (IsPlainAscii(text))
        return text.toLatin1();
    QByteArray out;
    QByteArray chunk;
    // Closes the current word. Words are separated by a line break and a space, which readers drop
    // between neighbouring encoded words, so the text joins again without a gap.
    const auto flush = [&] {
        if (chunk.isEmpty())
            return;
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (int i = 0; i < text.size(); ++i) {
        // A surrogate pair stays in one word.
        const int length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray character = text.mid(i, length).toUtf8();
        i += length - 1;
        // 45 bytes become 60 base64 characters, and with the 12 of the frame a word has 72, below
        // the limit of 75. Characters are added whole so that each word decodes by itself: of a
        // run of two-byte letters 22 fit (44 bytes), and the next starts a new word.
        if (chunk.size() + character.size() > 45)
            flush();
        chunk += character;
    }
    flush();
    return out;
}

// Formats one mailbox for a header. Both parts lose their line breaks first, and without a name
// the bare address is used without brackets.
QByteArray MailboxText(const QString& name, const QString& address)
{
    const QByteArray bare = OneLine(address).trimmed().toUtf8();
    const QString display = OneLine(name).trimmed();
    if (display.isEmpty())
        return bare;
    QByteArray shown;
    // A plain name is quoted because a comma in it, as in Lee, Bo, would otherwise split the
    // mailbox in two. Encoded words are not recognized inside quotes, so other names go unquoted.
    if (IsPlainAscii(display)) {
        QString quoted = display;
        // Backslashes first, or those added before the quotes would be doubled.
        quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        quoted.replace(QLatin1Char('"'), QStringLiteral("\\\""));
        shown = '"' + quoted.toLatin1() + '"';
    } else {
        shown = EncodedWords(display);
    }
    return shown + " <" + bare + '>';
}

// Encodes one line without its line end. Every byte stands for itself or as = and two hex digits:
// the letter é, two bytes in UTF-8, becomes =C3=A9.
QByteArray QuotedPrintable(const QByteArray& line)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    int column = 0;
    for (int i = 0; i < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line.at(i));
        const bool last = i + 1 == line.size();
        QByteArray piece;
        // A space or tab at the end of the line is encoded, as mail servers may strip trailing
        // blanks.
        if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last))
            piece = QByteArray(1, static_cast<char>(c));
        else
            piece = QByteArray{"="} + hex[c >> 4] + hex[c & 15];
        // Leaves room for the = of a soft break, which makes 76 characters at most. The check is
        // made on the whole piece, so an escape is never cut in two.
        if (column + piece.size() > 75) {
            out += "=\r\n";
            column = 0;
        }
        out += piece;
        column += static_cast<int>(piece.size());
    }
    return out;
}

} // namespace

namespace {

// One recipient as typed: `addr`, `Name <addr>` or `"Name" <addr>`.
std::optional<Mailbox> MailboxOf(const QString& part)
{
    // Both sides of the @ exclude blanks, brackets, quotes and separators, so an accepted address
    // cannot break out of the <...> it is later put into.
    static const QRegularExpression address(
        QStringLiteral("^[^\\s<>@\"(),;:\\\\]+@[^\\s<>@\"(),;:\\\\]+$"));
    Mailbox box;
    const QString text = part.trimmed();
    qsizetype open = -1;
    bool quoted = false;
    // Looks for the first < outside quotes; a backslash inside quotes hides the character after
    // it, so an escaped quote does not end the name.
    for (qsizetype i = 0; i < text.size() && open < 0; ++i) {
        const QChar c = text.at(i);
        if (quoted && c == QLatin1Char('\\'))
            ++i;
        else if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && c == QLatin1Char('<'))
            open = i;
    }
    if (open < 0) {
        box.address = text;
    } else {
        // Anything after the closing bracket makes the part ambiguous.
        if (!text.endsWith(QLatin1Char('>')))
            return std::nullopt;
        box.address = text.mid(open + 1, text.size() - open - 2).trimmed();
        QString name = text.left(open).trimmed();
        if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) &&
            name.endsWith(QLatin1Char('"'))) {
            QString plain;
            for (qsizetype i = 1; i + 1 < name.size(); ++i) {
                // A backslash just before the closing quote has nothing to escape and is kept as a
                // character.
                if (name.at(i) == QLatin1Char('\\') && i + 2 < name.size())
                    ++i;
                plain += name.at(i);
            }
            name = plain;
        }
        if (!name.contains(QLatin1Char('@')))
            box.name = name;
    }
    if (!address.match(box.address).hasMatch())
        return std::nullopt;
    return box;
}

} // namespace

std::vector<Mailbox> ParseMailboxes(const QString& recipients)
{
    std::vector<Mailbox> boxes;
    QString part;
    bool quoted = false;
    bool bracketed = false;
    const auto take = [&] {
        if (auto box = MailboxOf(part))
            boxes.push_back(*box);
        part.clear();
    };
    for (qsizetype i = 0; i < recipients.size(); ++i) {
        const QChar c = recipients.at(i);
        // The pair is copied unchanged, backslash included, because MailboxOf removes the escapes
        // later. Here it only matters that an escaped quote does not end the quoted text.
        if (quoted && c == QLatin1Char('\\') && i + 1 < recipients.size()) {
            part += c;
            part += recipients.at(++i);
            continue;
        }
        if (c == QLatin1Char('"') && !bracketed)
            quoted = !quoted;
        else if (c == QLatin1Char('<') && !quoted)
            bracketed = true;
        else if (c == QLatin1Char('>') && !quoted)
            bracketed = false;
        else if ((c == QLatin1Char(',') || c == QLatin1Char(';')) && !quoted && !bracketed) {
            take();
            continue;
        }
        part += c;
    }
    // The last part has no separator after it.
    take();
    return boxes;
}

QStringList ParseAddresses(const QString& recipients)
{
    QStringList addresses;
    for (const Mailbox& box : ParseMailboxes(recipients))
        addresses.append(box.address);
    return addresses;
}

// Writes the headers, an empty line and the body. The recipients are not checked here: without a
// valid one the To header stays empty, and Send refuses such a message before it gets this far.
QByteArray ComposeMail(const MailMessage& message, const QDateTime& date)
{
    const QByteArray sender = MailboxText(message.senderName, message.senderAddress);
    QByteArray mail;
    mail += "Date: " + date.toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    mail += "From: " + sender + "\r\n";
    mail += "Sender: " + sender + "\r\n";
    mail += "Reply-To: " + sender + "\r\n";
    QByteArray to;
    // The continuation line starts with a space, which marks it as part of the same header.
    for (const Mailbox& box : ParseMailboxes(message.recipients)) {
        if (!to.isEmpty())
            to += ",\r\n ";
        to += MailboxText(box.name, box.address);
    }
    mail += "To: " + to + "\r\n";
    mail += "Subject: " + EncodedWords(OneLine(message.subject)) + "\r\n";
    mail += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() +
            "@quillmate>\r\n";
    mail += "MIME-Version: 1.0\r\n";

    // The 7bit form needs each line to be ASCII and within the 998 characters that mail allows.
    // Tabs are taken out for the test only, since IsPlainAscii rejects them. One failing line
    // switches the whole body to quoted-printable, which also breaks up long lines.
    bool seven = true;
    for (const QString& line : message.bodyLines)
        seven =
            seven && line.size() <= 998 && IsPlainAscii(QString(line).remove(QLatin1Char('\t')));
    // 7bit carries ASCII only; other text would arrive mangled.
    if (seven) {
        mail += "Content-Type: text/plain; charset=us-ascii\r\n"
                "Content-Transfer-Encoding: 7bit\r\n";
    } else {
        mail += "Content-Type: text/plain; charset=utf-8\r\n"
                "Content-Transfer-Encoding: quoted-printable\r\n";
    }
    mail += "Content-Disposition: inline\r\n\r\n";
    for (int i = 0; i < message.bodyLines.size(); ++i) {
        if (i > 0)
            mail += "\r\n";
        const QByteArray line = message.bodyLines.at(i).toUtf8();
        mail += seven ? line : QuotedPrintable(line);
    }
    mail += "\r\n";
    return mail;
}

namespace {

// The composed mail and how much of it libcurl has already taken.
struct Upload
{
    QByteArray data;
    qsizetype offset = 0;
};

// Copies as much as fits into libcurl's buffer and moves the offset on. When the data is used up
// it returns 0, which libcurl takes as the end of the mail.
size_t ReadUpload(char* buffer, size_t size, size_t count, void* user)
{
    auto* upload = static_cast<Upload*>(user);
    const auto room = static_cast<qsizetype>(size * count);
    const qsizetype n = std::min(room, upload->data.size() - upload->offset);
    memcpy(buffer, upload->data.constData() + upload->offset, static_cast<size_t>(n));
    upload->offset += n;
    return static_cast<size_t>(n);
}

// Any result but 0 makes libcurl abort the transfer. It calls this regularly even while no data
// moves, so a cancel also works during a wait.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const std::atomic<bool>*>(user)->load() ? 1 : 0;
}

struct CurlCleanup
{
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListCleanup
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Global setup must happen once, before the first handle, even when several threads send.
void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

CurlMailTransport::CurlMailTransport(QString caFile) : mCaFile(std::move(caFile)) {}

// Runs in the calling thread until the batch is done or fails. The checks of host and port come
// before any network traffic.
void CurlMailTransport::Send(const MailServer& server, const std::vector<MailMessage>& messages,
                             const StatusCallback& status, const std::atomic<bool>& cancel)
{
    if (messages.empty())
        return;
    // The host is a name or an address, never the rest of a URL.
    static const QRegularExpression hostName(QStringLiteral("^[A-Za-z0-9._:-]+$"));
    const QString host = server.host.trimmed();
    if (!hostName.match(host).hasMatch())
        throw MailError(QStringLiteral("\"%1\" is not a host name").arg(server.host));
    if (server.port < 1 || server.port > 65535)
        throw MailError(QStringLiteral("%1 is not a port number").arg(server.port));
    GlobalInit();
    std::unique_ptr<CURL, CurlCleanup> curl(curl_easy_init());
    if (!curl)
        throw MailError(QStringLiteral("The mail library could not be started"));
    CURL* c = curl.get();
    const QString hostPart =
        host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    // Port 465 speaks TLS from the first byte; other ports switch with STARTTLS.
    const bool implicitTls = server.type == 2 && server.port == 465;
    const QByteArray url = QStringLiteral("%1://%2:%3")
                               .arg(implicitTls ? QStringLiteral("smtps") : QStringLiteral("smtp"),
                                    hostPart, QString::number(server.port))
                               .toUtf8();
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    // Limits the handle to the one scheme chosen above.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, implicitTls ? "smtps" : "smtp");
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    // Keeps libcurl from using signals for its timeouts, which do not go well with threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, kTimeoutSeconds);
    // Together with the next option: less than one byte per second for the whole timeout counts as
    // a stalled server.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kTimeoutSeconds);
    // Without this libcurl would not call Progress, and a cancel would go unnoticed.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &cancel);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    const QByteArray caFile = mCaFile.toLocal8Bit();
    if (!caFile.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
        // Drops the default certificate directory, so that only the given file decides.
        curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    }
    // A password never crosses the network in clear when the server can
    // encrypt; type 2 insists on it.
    const long ssl = server.type == 2   ? CURLUSESSL_ALL
                     : server.type == 1 ? CURLUSESSL_TRY
                                        : CURLUSESSL_NONE;
    curl_easy_setopt(c, CURLOPT_USE_SSL, ssl);
    const QByteArray user = server.user.toUtf8();
    const QByteArray password = server.password.toUtf8();
    if (server.type == 1 || server.type == 2) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadUpload);

    // Prefers libcurl's detailed text to the general one for the code. After a cancel both would
    // only describe the abort, so a text of its own replaces them.
    const auto fail = [&](CURLcode code) {
        QString reason = QString::fromUtf8(errorText).trimmed();
        if (reason.isEmpty())
            reason = QString::fromUtf8(curl_easy_strerror(code));
        if (cancel.load())
            reason = QStringLiteral("The transfer was abandoned");
        throw MailError(reason);
    };

    if (status)
        status(QStringLiteral("Connecting to %1...").arg(host));
    // One handle for all messages: libcurl keeps the connection open
    // between them and says QUIT when the handle goes.
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const MailMessage& message = messages[i];
        const QStringList to = ParseAddresses(message.recipients);
        if (to.isEmpty())
            throw MailError(
                QStringLiteral("No e-mail address in \"%1\"").arg(OneLine(message.recipients)));
        std::unique_ptr<curl_slist, ListCleanup> recipients;
        for (const QString& address : to) {
            const QByteArray item = '<' + address.toUtf8() + '>';
            // The list grows from null, and a failed append leaves the old one intact, still owned
            // by the pointer.
            curl_slist* grown = curl_slist_append(recipients.get(), item.constData());
            if (!grown)
                throw MailError(QStringLiteral("Out of memory"));
            // The append normally returns the same head again. Without the release, the reset
            // would free the list it is about to keep.
            static_cast<void>(recipients.release());
            recipients.reset(grown);
        }
        const QByteArray from = '<' + OneLine(message.senderAddress).trimmed().toUtf8() + '>';
        Upload upload{ComposeMail(message, QDateTime::currentDateTime()), 0};
        curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
        curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
        // The handle stores only this pointer, so upload has to live until the transfer returns.
        curl_easy_setopt(c, CURLOPT_READDATA, &upload);
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(upload.data.size()));
        if (status)
            status(messages.size() == 1 ? QStringLiteral("Sending message...")
                                        : QStringLiteral("Sending message %1 of %2...")
                                              .arg(i + 1)
                                              .arg(messages.size()));
        // An empty text tells fail that libcurl wrote nothing for this transfer.
        errorText[0] = '\0';
        const CURLcode code = curl_easy_perform(c);
        // libcurl does not copy the recipient list, which is freed at the end of this round, so
        // the handle must let go of it first.
        curl_easy_setopt(c, CURLOPT_MAIL_RCPT, nullptr);
        if (code != CURLE_OK)
            fail(code);
    }
    if (status)
        status(QStringLiteral("Disconnecting."));
}

} // namespace quill
