/*
 * Runs a job on a worker thread and hands its result back on the starting thread. The queued
 * report and Wait both end in Collect, which joins the thread before it reads the result.
 */
#include "background_writer.h"

#include <QMetaObject>

namespace quill {

BackgroundWriter::~BackgroundWriter()
{
    Wait();
}

void BackgroundWriter::Start(Job job, Done done)
{
    Wait();
    mRunning = true;
    mDone = std::move(done);
    mResult.clear();
    const unsigned long generation = ++mGeneration;
    mThread = std::thread([this, generation, job = std::move(job)] {
        mResult = job();
        // The report may arrive after Wait() collected the job: the
        // generation tells it apart.
        QMetaObject::invokeMethod(
            this, [this, generation] { Collect(generation); }, Qt::QueuedConnection);
    });
}

void BackgroundWriter::Collect(unsigned long generation)
{
    if (!mRunning || generation != mGeneration)
        return;
    mThread.join();
    mRunning = false;
    // mRunning is already false and mDone emptied here, so done may itself call Start.
    const Done done = std::exchange(mDone, Done());
    if (done)
        done(mResult);
}

void BackgroundWriter::Wait()
{
    while (mRunning)
        Collect(mGeneration);
}

} // namespace quill
