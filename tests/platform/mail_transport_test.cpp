/*
 * Checks how typed recipients become addresses and how a message becomes the bytes of a mail. The
 * composing tests build a MailMessage with one helper, pass it to ComposeMail, and take the result
 * apart at the first blank line, which divides headers from body. Headers are compared after
 * unfolding, bodies byte for byte, so line endings and encoding count. Nothing is sent, and no
 * order of calls matters between the tests.
 */
#include "platform/mail_transport.h"

#include <gtest/gtest.h>

namespace quill {

namespace {

MailMessage Message(const QString& subject, const QString& recipients, const QStringList& body)
{
    MailMessage message;
    message.senderName = QStringLiteral("Quill Reminders");
    message.senderAddress = QStringLiteral("quill@example.org");
    message.subject = subject;
    message.recipients = recipients;
    message.bodyLines = body;
    return message;
}

// Gives the value of the first header with this name, matched case-sensitively, or a null string
// if there is none. Callers can therefore test for absence with isEmpty.
QString Header(const QByteArray& mail, const char* name)
{
    const QByteArray head = mail.left(mail.indexOf("\r\n\r\n"));
    // Unfold continuation lines first.
    const QString text =
        QString::fromUtf8(head).replace(QStringLiteral("\r\n "), QStringLiteral(" "));
    // The colon and space belong to the match, so a name that merely begins another header's name
    // is not taken for it. For "To" the value starts at index 2 + 2 = 4.
    for (const QString& line : text.split(QStringLiteral("\r\n")))
        if (line.startsWith(QString::fromLatin1(name) + QStringLiteral(": ")))
            return line.mid(static_cast<int>(qstrlen(name)) + 2);
    return {};
}

QByteArray Body(const QByteArray& mail)
{
    return mail.mid(mail.indexOf("\r\n\r\n") + 4);
}

} // namespace

TEST(MailTransport, AddressesAreTakenFromWhatTheUserTyped)
{
    // An empty list means that nothing in the typed text was accepted. The third case shows that a
    // semicolon separates entries just as a comma does.
    const struct
    {
        const char* typed;
        QStringList addresses;
    } cases[] = {
        {"ann@example.org", {QStringLiteral("ann@example.org")}},
        {" ann@example.org , bob@example.net ",
         {QStringLiteral("ann@example.org"), QStringLiteral("bob@example.net")}},
        {"Ann Lee <ann@example.org>; bob@example.net",
         {QStringLiteral("ann@example.org"), QStringLiteral("bob@example.net")}},
        {"not an address, , @", {}},
        {"evil@example.org\r\nDATA", {}},
        // A comma inside a quoted name separates nothing.
        {"\"Lee, Ann\" <ann@example.org>, bob@example.net",
         {QStringLiteral("ann@example.org"), QStringLiteral("bob@example.net")}},
        // What is shown as the name is not where the mail goes.
        {"boss@example.com <evil@example.com>", {QStringLiteral("evil@example.com")}},
        // Text after the address leaves it unclear which is meant.
        {"Ann <ann@example.org> bob@example.net", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseAddresses(QString::fromUtf8(c.typed)), c.addresses) << c.typed;
}

TEST(MailTransport, TheMessageCarriesTheTextAsTyped)
{
    const QDateTime date(QDate(2026, 12, 16), QTime(9, 30), Qt::UTC);
    const QByteArray mail =
        ComposeMail(Message(QStringLiteral("Reminder: Work\\Report (Due on: 2026-12-16 10:00)"),
                            QStringLiteral("ann@example.org,Bob <bob@example.net>"),
                            {QStringLiteral("first line"), QStringLiteral(".second")}),
                    date);
    // The typed list is rewritten: the name gains quotes and the bare comma gains a space.
    EXPECT_EQ(Header(mail, "To"), QStringLiteral("ann@example.org, \"Bob\" <bob@example.net>"));
    EXPECT_EQ(Header(mail, "Subject"),
              QStringLiteral("Reminder: Work\\Report (Due on: 2026-12-16 10:00)"));
    EXPECT_EQ(Header(mail, "From"), QStringLiteral("\"Quill Reminders\" <quill@example.org>"));
    EXPECT_EQ(Header(mail, "Sender"), Header(mail, "From"));
    EXPECT_EQ(Header(mail, "Reply-To"), Header(mail, "From"));
    EXPECT_EQ(Header(mail, "Content-Type"), QStringLiteral("text/plain; charset=us-ascii"));
    EXPECT_EQ(Header(mail, "Content-Transfer-Encoding"), QStringLiteral("7bit"));
    EXPECT_EQ(Header(mail, "Content-Disposition"), QStringLiteral("inline"));
    EXPECT_TRUE(Header(mail, "Bcc").isEmpty());
    // A leading dot stays single here, so any doubling that SMTP needs is not part of the composed
    // text. Each body line ends in CR LF, the last one too.
    EXPECT_EQ(Body(mail), QByteArray("first line\r\n.second\r\n"));

    // No note, no body.
    EXPECT_EQ(Body(ComposeMail(Message(QStringLiteral("s"), QStringLiteral("a@b.c"), {}), date)),
              QByteArray("\r\n"));
}

TEST(MailTransport, TextBeyondAsciiArrivesIntact)
{
    const QByteArray mail =
        ComposeMail(Message(QStringLiteral("Reminder: Büro\\Äpfel kaufen"), QStringLiteral("a@b.c"),
                            {QStringLiteral("Grüße = 100 €"), QStringLiteral("plain")}),
                    QDateTime::currentDateTime());
    // The prefix marks an encoded word in UTF-8 and Base64, the form in which a header can carry
    // such letters.
    EXPECT_TRUE(Header(mail, "Subject").startsWith(QStringLiteral("=?UTF-8?B?")));
    EXPECT_EQ(Header(mail, "Content-Transfer-Encoding"), QStringLiteral("quoted-printable"));
    // Each byte beyond ASCII becomes an equals sign and two hex digits: ü is C3 BC, ß is C3 9F and
    // € is E2 82 AC. The equals sign itself must be escaped as =3D, or a reader would take it for
    // the start of a code. The plain line stays as it is.
    EXPECT_EQ(Body(mail), QByteArray("Gr=C3=BC=C3=9Fe =3D 100 =E2=82=AC\r\nplain\r\n"));
    // Where char is signed, a byte such as C3 would be negative and pass the comparison. The cast
    // makes it 195, which fails.
    for (char c : mail)
        EXPECT_LT(static_cast<unsigned char>(c), 128) << "the message must travel as ASCII";
}

// A name or a subject cannot add headers of its own.
TEST(MailTransport, LineBreaksCannotAddHeaders)
{
    // The subject tries CR LF and the recipient a lone LF, since either could end a header line.
    const QByteArray mail = ComposeMail(Message(QStringLiteral("Report\r\nBcc: spy@example.org"),
                                                QStringLiteral("a@b.c\nBcc: spy@example.org"), {}),
                                        QDateTime::currentDateTime());
    const QByteArray head = mail.left(mail.indexOf("\r\n\r\n"));
    // Splitting at LF alone finds both kinds of break. The words may remain inside another
    // header's value; they just must not begin a line.
    for (const QByteArray& line : head.split('\n'))
        EXPECT_FALSE(line.startsWith("Bcc:")) << line.constData();
}

} // namespace quill
