#pragma once

#include "platform/mail_transport.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace quill {

class ApplicationPropManager;

// The reminder e-mails of one check pass, collected and then sent together
// over one SMTP connection. The transfer runs on a thread of its own so that
// the window never waits for the network; only one runs at a time.
class MailQueue : public QObject
{
    Q_OBJECT

public:
    explicit MailQueue(std::unique_ptr<MailTransport> transport, QObject* parent = nullptr);
    ~MailQueue() override;

    void QueueMail(const QString& subject, const QString& recipients, const QStringList& body);
    // Sends what is queued, the last queued first, and empties the queue.
    // While a send runs, the queue is kept for the next pass.
    void SendQueuedMail();
    void ApplyMailSettings(const ApplicationPropManager& props);
    void SetServer(const MailServer& server, const QString& senderName,
                   const QString& senderAddress);

    const MailServer& Server() const { return mServer; }
    int QueuedCount() const { return static_cast<int>(mQueue.size()); }
    bool IsSending() const { return mSending; }
    // Waits up to `milliseconds` for a running send, then abandons it.
    void Shutdown(int milliseconds = 5000);

    static QString NoHostText();
    static QString ErrorText(const QString& reason);

Q_SIGNALS:
    void SendFinished();
    // "SMTP: ..." texts for the status bar; an empty text clears it.
    void statusChanged(const QString& text);
    // "You need to fill SMTP Options ..."
    void warningOccurred(const QString& text);
    // "Error while trying to send email. ..."
    void errorOccurred(const QString& text);

private:
    void Finish(const QString& error);
    void Join();

    std::shared_ptr<MailTransport> mTransport;
    MailServer mServer;
    QString mSenderName;
    QString mSenderAddress;
    std::vector<MailMessage> mQueue;
    bool mSending = false;
    std::thread mWorker;
    std::shared_ptr<std::atomic<bool>> mCancel;
    std::shared_ptr<std::atomic<bool>> mDone;
};

} // namespace quill
