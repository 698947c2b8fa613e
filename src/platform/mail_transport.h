#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <vector>

namespace quill {

// Where reminder mail goes: the SMTP settings of the application.
struct MailServer
{
    QString host;
    int port = 25;
    QString user;
    QString password;
    // 0 no authentication; 1 user name and password; 2 the same, and the
    // connection must switch to TLS (STARTTLS) after the greeting.
    int type = 0;
};

struct MailMessage
{
    QString senderName;
    QString senderAddress;
    QString subject;
    QString recipients; // as the user typed them: one or more, comma separated
    QStringList bodyLines;
};

class MailError : public std::runtime_error
{
public:
    explicit MailError(const QString& message)
        : std::runtime_error(message.toStdString()), mMessage(message)
    {
    }
    const QString& Message() const { return mMessage; }

private:
    QString mMessage;
};

struct Mailbox
{
    QString name; // may be empty
    QString address;
};

// The mailboxes of a recipients text: "Ann <ann@x.org>, \"Lee, Bo\" <bo@y.org>;
// cy@z.org". A part without a valid address is left out, and so is a
// display name that holds an '@': it would show an address mail does not go to.
std::vector<Mailbox> ParseMailboxes(const QString& recipients);
// Their bare addresses, the envelope of the message.
QStringList ParseAddresses(const QString& recipients);

// The message as it goes over the wire (CRLF line ends): the From, Sender
// and Reply-To of the sender, "To" with exactly the mailboxes the envelope
// goes to (names beyond ASCII as RFC 2047 words), one inline text/plain part.
QByteArray ComposeMail(const MailMessage& message, const QDateTime& date);

// Sends messages over one SMTP connection, in the order given. Throws
// MailError with the reason when the connection, the login, TLS or a send
// fails. `status` receives short progress texts; `cancel` abandons the
// transfer as soon as it is set.
class MailTransport
{
public:
    using StatusCallback = std::function<void(const QString&)>;

    virtual ~MailTransport() = default;
    virtual void Send(const MailServer& server, const std::vector<MailMessage>& messages,
                      const StatusCallback& status, const std::atomic<bool>& cancel) = 0;
};

// libcurl with OpenSSL. TLS always verifies the certificate and the host
// name against the system's trusted roots, or against `caFile` when given
// (tests bring a CA of their own).
class CurlMailTransport final : public MailTransport
{
public:
    explicit CurlMailTransport(QString caFile = {});
    void Send(const MailServer& server, const std::vector<MailMessage>& messages,
              const StatusCallback& status, const std::atomic<bool>& cancel) override;

    // A connect, or a server that stops answering, gives up after this.
    static constexpr long kTimeoutSeconds = 60;

private:
    QString mCaFile;
};

} // namespace quill
