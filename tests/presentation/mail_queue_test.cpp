// The reminder e-mail against a real SMTP server on loopback.
#include "presentation/mail_queue.h"
#include "support/smtp_peer.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

namespace quill {

namespace {

// Mail is queued, sent through the real curl transport to a local peer, and judged from two sides:
// the texts the queue signals and the messages the peer recorded. Queue builds a queue whose
// signals fill the three lists, and Send runs one pass and waits for its end. The peer's messages
// are therefore read only after Send has returned. One test puts a silent TCP server in the peer's
// place to hold a send open.
class MailQueueTest : public ::testing::Test
{
protected:
    // Skipping in SetUp keeps the test body from running, so all tests of this fixture depend on
    // the peer being available.
    void SetUp() override
    {
        QString why;
        if (!SmtpPeer::Available(&why))
            GTEST_SKIP() << why.toStdString();
    }

    // The connections have the queue as their context and end with it. The lists belong to the
    // fixture and keep growing over several queues of one test, so a test that counts errors must
    // know what is already there.
    std::unique_ptr<MailQueue> Queue(const MailServer& server, const QString& caFile = {})
    {
        auto queue = std::make_unique<MailQueue>(std::make_unique<CurlMailTransport>(caFile));
        queue->SetServer(server, QStringLiteral("Quill"), QStringLiteral("quill@example.org"));
        QObject::connect(queue.get(), &MailQueue::errorOccurred, queue.get(),
                         [this](const QString& text) { errors.append(text); });
        QObject::connect(queue.get(), &MailQueue::warningOccurred, queue.get(),
                         [this](const QString& text) { warnings.append(text); });
        QObject::connect(queue.get(), &MailQueue::statusChanged, queue.get(),
                         [this](const QString& text) { statuses.append(text); });
        return queue;
    }
    // Type 0 is used with plain peers, 1 for a login without TLS and 2 where TLS is required. With
    // type 2 the port decides how TLS begins: at once on 465, by STARTTLS elsewhere.
    static MailServer Server(int port, int type = 0, const char* user = "",
                             const char* password = "")
    {
        MailServer server;
        server.host = QStringLiteral("127.0.0.1");
        server.port = port;
        server.type = type;
        server.user = QString::fromLatin1(user);
        server.password = QString::fromLatin1(password);
        return server;
    }
    // The wait runs the event loop, through which the result of the background send is delivered.
    // It counts only signals that arrive while it waits, so it does not suit a pass that ends
    // inside SendQueuedMail; the test without a host calls that method directly.
    static bool Send(MailQueue& queue)
    {
        QSignalSpy finished(&queue, &MailQueue::SendFinished);
        queue.SendQueuedMail();
        return finished.wait(30000);
    }

    QStringList errors;
    QStringList warnings;
    QStringList statuses;
};

} // namespace

TEST_F(MailQueueTest, TwoRemindersGoOverOneConnectionTheLastQueuedFirst)
{
    SmtpPeer peer;
    // A port above 0 shows that the peer is up and listening.
    ASSERT_GT(peer.Port(), 0);
    auto queue = Queue(Server(peer.Port()));
    queue->QueueMail(QStringLiteral("first"), QStringLiteral("ann@example.org"),
                     {QStringLiteral("note of the first")});
    queue->QueueMail(QStringLiteral("second"), QStringLiteral("bob@example.org"), {});
    ASSERT_TRUE(Send(*queue));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(queue->QueuedCount(), 0);

    const auto messages = peer.Messages();
    ASSERT_EQ(messages.size(), 2);
    // The queue is emptied from its end, so the reminder added last is the first message the peer
    // sees.
    EXPECT_TRUE(messages[0][QStringLiteral("content")].toString().contains(
        QStringLiteral("Subject: second")));
    EXPECT_TRUE(messages[1][QStringLiteral("content")].toString().contains(
        QStringLiteral("Subject: first")));
    // The blank line ends the headers, so this also shows that nothing stands between them and the
    // note.
    EXPECT_TRUE(messages[1][QStringLiteral("content")].toString().endsWith(
        QStringLiteral("\r\n\r\nnote of the first\r\n")));
    // This is the port on the client's side. A second connection would come from a port of its
    // own.
    EXPECT_EQ(messages[0][QStringLiteral("client_port")],
              messages[1][QStringLiteral("client_port")])
        << "one connection for both";
    EXPECT_EQ(messages[0][QStringLiteral("mail_from")].toString(),
              QStringLiteral("quill@example.org"));
    EXPECT_TRUE(statuses.contains(QStringLiteral("Sending message...")));
    EXPECT_TRUE(statuses.contains(QStringLiteral("SMTP: Sending message 2 of 2...")))
        << statuses.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(statuses.last().isEmpty()) << "the status bar is cleared at the end";
}

// The "To" header names exactly the mailboxes of the envelope: a name that
// looks like an address is not shown, and names beyond ASCII are encoded.
TEST_F(MailQueueTest, TheEnvelopeGoesToExactlyTheAddressesShown)
{
    SmtpPeer peer;
    auto queue = Queue(Server(peer.Port()));
    // Both the comma and the semicolon separate addresses, but the comma inside the quoted "Lee,
    // Bob" does not, which makes four recipients. The third has a display name that is itself an
    // address of somebody else.
    queue->QueueMail(QStringLiteral("s"),
                     QStringLiteral("ann@example.org, \"Lee, Bob\" <bob@example.net>; "
                                    "boss@example.com <evil@example.com>, Jörg <jm@example.de>"),
                     {});
    ASSERT_TRUE(Send(*queue));
    const auto messages = peer.Messages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0][QStringLiteral("rcpt_tos")].toVariant().toStringList(),
              (QStringList{QStringLiteral("ann@example.org"), QStringLiteral("bob@example.net"),
                           QStringLiteral("evil@example.com"), QStringLiteral("jm@example.de")}));
    QString content = messages[0][QStringLiteral("content")].toString();
    // Long headers are folded by a line break and a space. They are joined again here so that the
    // To header can be compared as one line.
    content.replace(QStringLiteral("\r\n "), QStringLiteral(" "));
    // The line breaks at both ends pin down the whole header, so an extra recipient at the front
    // or the end would be noticed.
    EXPECT_TRUE(content.contains(
        QStringLiteral("\r\nTo: ann@example.org, \"Lee, Bob\" <bob@example.net>, evil@example.com, "
                       "=?UTF-8?B?SsO2cmc=?= <jm@example.de>\r\n")))
        << content.toStdString();
    EXPECT_FALSE(content.contains(QStringLiteral("boss@")));
}

TEST_F(MailQueueTest, StartTlsWithLoginAgainstATrustedCertificate)
{
    TestCa ca;
    ASSERT_TRUE(ca.ok);
    SmtpPeer peer({QStringLiteral("--starttls"), ca.Path("server.pem"), ca.Path("server.key"),
                   QStringLiteral("--auth"), QStringLiteral("ann:secret")});
    // The client is given the CA's certificate and the peer the server certificate with its key,
    // so the check succeeds without touching the system's list of CAs.
    auto queue = Queue(Server(peer.Port(), 2, "ann", "secret"), ca.Path("ca.pem"));
    queue->QueueMail(QStringLiteral("s"), QStringLiteral("ann@example.org"), {});
    ASSERT_TRUE(Send(*queue));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    const auto messages = peer.Messages();
    ASSERT_EQ(messages.size(), 1);
    // Delivery alone would not prove encryption, so the peer's own record of the connection is
    // asked.
    EXPECT_TRUE(messages[0][QStringLiteral("tls")].toBool());
}

// Port 465 speaks TLS from the first byte (no STARTTLS), with the
// certificate checked as on any other port.
TEST_F(MailQueueTest, Port465SpeaksTlsFromTheFirstByte)
{
    // Both CAs supply a server certificate in the same way, but the client is only ever given the
    // first one's ca.pem. The issuer is what separates the good server from the impostor.
    TestCa trusted;
    TestCa stranger;
    ASSERT_TRUE(trusted.ok && stranger.ok);
    {
        SmtpPeer peer({QStringLiteral("--tls"), trusted.Path("server.pem"),
                       trusted.Path("server.key"), QStringLiteral("--auth"),
                       QStringLiteral("ann:secret"), QStringLiteral("--port"),
                       QStringLiteral("465")});
        // Listening on a port below 1024 needs extra rights on many systems, and the port may be
        // in use. Another port would not do, since TLS from the first byte depends on the number
        // 465.
        if (peer.Port() != 465)
            GTEST_SKIP() << "port 465 cannot be listened on here";
        auto queue = Queue(Server(465, 2, "ann", "secret"), trusted.Path("ca.pem"));
        queue->QueueMail(QStringLiteral("s"), QStringLiteral("ann@example.org"), {});
        ASSERT_TRUE(Send(*queue));
        EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
        const auto messages = peer.Messages();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0][QStringLiteral("tls")].toBool());
    }
    // The port is free again once the first server's process has gone.
    std::unique_ptr<SmtpPeer> impostor;
    QDeadlineTimer free(10000);
    // The port may be released with a delay, so new peers are started until one gets it or ten
    // seconds have passed. The assertion after the loop tells the two outcomes apart.
    do {
        impostor = std::make_unique<SmtpPeer>(QStringList{
            QStringLiteral("--tls"), stranger.Path("server.pem"), stranger.Path("server.key"),
            QStringLiteral("--port"), QStringLiteral("465")});
    } while (impostor->Port() != 465 && !free.hasExpired());
    ASSERT_EQ(impostor->Port(), 465);
    auto queue = Queue(Server(465, 2, "ann", "secret"), trusted.Path("ca.pem"));
    queue->QueueMail(QStringLiteral("s"), QStringLiteral("ann@example.org"), {});
    ASSERT_TRUE(Send(*queue));
    // The list was empty after the first send, so this one error belongs to the impostor.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("certificate"), Qt::CaseInsensitive))
        << errors[0].toStdString();
    EXPECT_TRUE(impostor->Messages().isEmpty());
}

// Every failure gives the error box, sends nothing and empties the queue.
TEST_F(MailQueueTest, FailuresGiveTheErrorBoxAndSendNothing)
{
    TestCa trusted;
    TestCa stranger;
    ASSERT_TRUE(trusted.ok && stranger.ok);
    SmtpPeer tls(
        {QStringLiteral("--starttls"), stranger.Path("server.pem"), stranger.Path("server.key")});
    SmtpPeer login({QStringLiteral("--auth"), QStringLiteral("ann:secret")});
    SmtpPeer plain;
    // The peers must exist before this table because their ports are read while it is filled. In
    // the last case nothing is expected to listen on port 1, and the plain peer is there only to
    // show that it received nothing.
    const struct
    {
        const char* what;
        SmtpPeer* peer;
        MailServer server;
        const char* reason; // a part of the reason shown
    } cases[] = {
        {"a certificate from a CA we do not trust", &tls, Server(tls.Port(), 2, "ann", "secret"),
         "certificate"},
        {"wrong credentials", &login, Server(login.Port(), 1, "ann", "wrong"), "Login denied"},
        {"no STARTTLS offered where it is required", &plain, Server(plain.Port(), 2, "a", "b"),
         "STARTTLS"},
        {"nobody listening", &plain, Server(1), "onnect"},
    };
    for (const auto& c : cases) {
        // The fixture's list outlives each case's queue, and the count below must cover this case
        // alone.
        errors.clear();
        auto queue = Queue(c.server, trusted.Path("ca.pem"));
        queue->QueueMail(QStringLiteral("s"), QStringLiteral("ann@example.org"), {});
        // With two mails waiting, the single error expected below shows that a failure is reported
        // once per pass and not once per mail.
        queue->QueueMail(QStringLiteral("t"), QStringLiteral("bob@example.org"), {});
        ASSERT_TRUE(Send(*queue)) << c.what;
        ASSERT_EQ(errors.size(), 1) << c.what;
        EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Error while trying to send email.\n(")))
            << c.what;
        EXPECT_TRUE(errors[0].endsWith(
            QStringLiteral(")\nThe error can occur with failing internet connections or wrong "
                           "SMTP options(Tools->Options->SMTP).")))
            << c.what;
        // The part in parentheses varies with the cause, so only a typical word of it is compared,
        // in any case of letters.
        EXPECT_TRUE(errors[0].contains(QString::fromLatin1(c.reason), Qt::CaseInsensitive))
            << c.what << ": " << errors[0].toStdString();
        // The reason comes from the transport and is shown to the user, so the password must not
        // appear in it.
        EXPECT_FALSE(errors[0].contains(QStringLiteral("secret")));
        EXPECT_EQ(queue->QueuedCount(), 0);
        EXPECT_TRUE(c.peer->Messages().isEmpty()) << c.what;
    }
}

TEST_F(MailQueueTest, WithoutAHostTheWarningComesOncePerPass)
{
    auto queue = Queue(Server(25));
    // Queue was only needed to connect the signals. These settings replace its server with one
    // that has no host.
    queue->SetServer(MailServer{}, {}, {});
    queue->QueueMail(QStringLiteral("s"), QStringLiteral("a@b.c"), {});
    queue->QueueMail(QStringLiteral("t"), QStringLiteral("a@b.c"), {});
    queue->SendQueuedMail();
    // The warning is already there when SendQueuedMail returns, without any event loop. Two mails
    // give one warning, and both are dropped rather than kept for a later pass.
    EXPECT_EQ(warnings, QStringList{MailQueue::NoHostText()});
    EXPECT_EQ(queue->QueuedCount(), 0);
    queue->SendQueuedMail(); // a pass without e-mail reminders says nothing
    EXPECT_EQ(warnings.size(), 1);
    EXPECT_EQ(MailQueue::NoHostText(),
              QStringLiteral(
                  "You need to fill SMTP Options (Tools->Options->SMTP), before sending email."));
}

// A server that accepts and then never answers: a second pass during the send
// keeps its mail for later, and closing the program abandons the send quickly.
TEST_F(MailQueueTest, AHangingServerNeitherBlocksNorDoublesAConnection)
{
    // The system completes the TCP connection for a listening socket, but no SMTP greeting ever
    // follows, so the client stays in the middle of its send.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    auto queue = Queue(Server(silent.serverPort()));
    queue->QueueMail(QStringLiteral("s"), QStringLiteral("a@b.c"), {});
    QElapsedTimer clock;
    clock.start();
    queue->SendQueuedMail();
    EXPECT_LT(clock.elapsed(), 1000) << "the send runs off the user-interface thread";
    EXPECT_TRUE(queue->IsSending());
    // The server lives in this thread and notices connections only through the event loop, which
    // this wait keeps running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.hasPendingConnections(); }, 5000));
    // Taking the connection out of the pending list matters for the later check: anything pending
    // after this point must be a second connection.
    QTcpSocket* first = silent.nextPendingConnection();
    ASSERT_NE(first, nullptr);

    queue->QueueMail(QStringLiteral("later"), QStringLiteral("a@b.c"), {});
    queue->SendQueuedMail();
    EXPECT_EQ(queue->QueuedCount(), 1) << "kept for the next pass";
    // A second connection would need a moment to arrive, so the check waits instead of looking at
    // once.
    QTest::qWait(300);
    EXPECT_FALSE(silent.hasPendingConnections()) << "no second connection while one is open";

    clock.restart();
    // The server still holds the first connection open and stays silent, so the send cannot end by
    // itself. Shutdown has to give it up, and IsSending must be false when it returns.
    queue->Shutdown(200);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(queue->IsSending());
}

} // namespace quill
