#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <thread>

namespace quill {

// Runs one job at a time on a thread of its own and reports its result on
// the thread that started it, through that thread's event loop or at once
// in Wait().
class BackgroundWriter final : public QObject
{
public:
    // Runs on the worker; returns the reason of a failure, empty on success.
    using Job = std::function<QString()>;
    // Runs on the starting thread with the job's result.
    using Done = std::function<void(const QString& failure)>;

    BackgroundWriter() = default;
    ~BackgroundWriter() override; // waits for the running job
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    bool Busy() const { return mRunning; }
    // Starts `job`; the writer must not be busy.
    void Start(Job job, Done done);
    // Until no job runs: the running one is waited for and its Done called
    // here (which may start another, waited for in turn).
    void Wait();

private:
    void Collect(unsigned long generation);

    std::thread mThread;
    Done mDone;
    QString mResult; // written by the worker before it reports
    bool mRunning = false;
    unsigned long mGeneration = 0;
};

} // namespace quill
