/*
 * Messages collect in a queue until SendQueuedMail moves them as one batch to a worker thread. The
 * worker has its own copies of the batch and the server settings, and shares the transport and two
 * atomic flags, cancel and done, with the queue object. Progress texts and the result come back as
 * queued calls, so signals are emitted and mSending changes on the object's thread. Finish ends a
 * send in the normal way, Shutdown ends it early, and both join the worker.
 */
#include "mail_queue.h"

#include "presentation/application_prop_manager.h"

#include <QMetaObject>
#include <QPointer>
#include <chrono>

namespace quill {

MailQueue::MailQueue(std::unique_ptr<MailTransport> transport, QObject* parent)
    : QObject(parent), mTransport(std::move(transport))
{
}

MailQueue::~MailQueue()
{
    Shutdown();
}

QString MailQueue::NoHostText()
{
    return QStringLiteral(
        "You need to fill SMTP Options (Tools->Options->SMTP), before sending email.");
}

QString MailQueue::ErrorText(const QString& reason)
{
    return QStringLiteral("Error while trying to send email.\n(%1)\nThe error can occur with "
                          "failing internet connections or wrong SMTP "
                          "options(Tools->Options->SMTP).")
        .arg(reason);
}

void MailQueue::QueueMail(const QString& subject, const QString& recipients,
                          const QStringList& body)
{
    MailMessage message;
    message.subject = subject;
    message.recipients = recipients;
    message.bodyLines = body;
    mQueue.push_back(std::move(message));
}

void MailQueue::ApplyMailSettings(const ApplicationPropManager& props)
{
    MailServer server;
    server.host = props.SmtpHost();
    server.port = props.SmtpPort();
    server.user = props.SmtpUser();
    server.password = props.SmtpPassword();
    server.type = props.SmtpType();
    SetServer(server, props.SmtpSenderName(), props.SmtpSenderEMail());
}

void MailQueue::SetServer(const MailServer& server, const QString& senderName,
                          const QString& senderAddress)
{
    mServer = server;
    mSenderName = senderName;
    mSenderAddress = senderAddress;
}

void MailQueue::SendQueuedMail()
{
    if (mQueue.empty() || mSending)
        return;
    // Without a host the messages are dropped, not kept: filling in the options later does not
    // send them.
    if (mServer.host.trimmed().isEmpty()) {
        mQueue.clear();
        Q_EMIT warningOccurred(NoHostText());
        return;
    }
    // The last queued goes first.
    std::vector<MailMessage> batch(mQueue.rbegin(), mQueue.rend());
    mQueue.clear();
    // The sender is filled in here, so settings changed after a message was queued still apply to
    // it.
    for (MailMessage& message : batch) {
        message.senderName = mSenderName;
        message.senderAddress = mSenderAddress;
    }
    Q_EMIT statusChanged(QStringLiteral("Sending message..."));
    // Assigning to a std::thread that is still joinable ends the program, so an earlier worker is
    // joined first.
    Join();
    mSending = true;
    mCancel = std::make_shared<std::atomic<bool>>(false);
    mDone = std::make_shared<std::atomic<bool>>(false);
    QPointer<MailQueue> self(this);
    const auto post = [self](std::function<void()> call) {
        if (self)
            QMetaObject::invokeMethod(self.data(), std::move(call), Qt::QueuedConnection);
    };
    mWorker = std::thread([transport = mTransport, server = mServer, batch = std::move(batch),
                           cancel = mCancel, done = mDone, post, self] {
        QString error;
        // An exception that left the thread function would end the program, so it becomes the text
        // for Finish; an empty text means success.
        try {
            transport->Send(
                server, batch,
                [post, self](const QString& text) {
                    post([self, text] {
                        if (self)
                            Q_EMIT self->statusChanged(QStringLiteral("SMTP: ") + text);
                    });
                },
                *cancel);
        } catch (const MailError& e) {
            error = e.Message();
        } catch (const std::exception& e) {
            error = QString::fromLocal8Bit(e.what());
        }
        // Set apart from the posted Finish because Shutdown blocks the event loop that would run
        // Finish, and so has to read the flag.
        done->store(true);
        post([self, error] {
            if (self)
                self->Finish(error);
        });
    });
}

void MailQueue::Finish(const QString& error)
{
    if (!mSending)
        return;
    // The wait is short: posting this call was the worker's last step.
    Join();
    mSending = false;
    if (!error.isEmpty())
        Q_EMIT errorOccurred(ErrorText(error));
    Q_EMIT statusChanged(QString());
    Q_EMIT SendFinished();
}

void MailQueue::Join()
{
    if (mWorker.joinable())
        mWorker.join();
}

void MailQueue::Shutdown(int milliseconds)
{
    if (!mWorker.joinable())
        return;
    // A send under way may finish in time; otherwise it is abandoned.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // Looks every 20 ms, about 250 times in the default 5000 ms, and stops early once the worker
    // is done.
    while (mDone && !mDone->load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (mCancel)
        mCancel->store(true);
    Join();
    mSending = false;
}

} // namespace quill
