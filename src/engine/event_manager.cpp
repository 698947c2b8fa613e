/*
 * Queues events and hands them to the subscribed listeners in passes, holding them back while a
 * batch is open. Post and EndUpdate both end in Flush, which does its work only when no lock is
 * held and no pass is under way. Events posted by handlers wait in a second queue for the next
 * pass. Hub and listeners point at each other, and either side's destructor cuts the link.
 */
#include "event_manager.h"

#include <algorithm>

TTMEventManager::~TTMEventManager()
{
    // A listener that outlives the hub must lose its pointer, or its own destructor would call
    // into a destroyed hub.
    for (TTMEventListener* listener : mListeners)
        if (listener)
            listener->mEventManager = nullptr;
}

void TTMEventManager::Post(std::uint8_t kind, const QString& text, std::int32_t value)
{
    (mDispatching ? mDeferred : mQueue).push_back(TTMEvent{text, kind, value});
    Flush();
}

void TTMEventManager::EndUpdate()
{
    // A surplus call leaves the count at zero, so it cannot cancel out a later BeginUpdate.
    if (mLockCount > 0)
        --mLockCount;
    Flush();
}

void TTMEventManager::Flush()
{
    while (!mDispatching && mLockCount <= 0 && !mQueue.empty()) {
        mDispatching = true;
        // Listeners are looked up by position on every call: a handler may
        // subscribe or destroy a listener during the pass.
        auto forEach = [this](auto&& call) {
            // The size is read again at each step, so a listener added by a handler joins midway
            // and may get OnEvent without OnBeginEvents.
            for (std::size_t i = 0; i < mListeners.size(); ++i)
                if (TTMEventListener* listener = mListeners[i]; listener && listener->Enabled)
                    call(*listener);
        };
        forEach([](TTMEventListener& l) {
            if (l.OnBeginEvents)
                l.OnBeginEvents();
        });
        for (std::size_t e = 0; e < mQueue.size(); ++e) {
            const TTMEvent event = mQueue[e];
            forEach([&event](TTMEventListener& l) {
                if (l.OnEvent)
                    l.OnEvent(event);
            });
        }
        forEach([](TTMEventListener& l) {
            if (l.OnEndEvents)
                l.OnEndEvents();
        });
        mQueue.clear();
        mListeners.erase(std::remove(mListeners.begin(), mListeners.end(), nullptr),
                         mListeners.end());
        mDispatching = false;
        // Events posted by handlers become the next queue; the loop delivers them at once unless a
        // handler left a batch open.
        mQueue.swap(mDeferred);
    }
}

void TTMEventManager::Subscribe(TTMEventListener* listener)
{
    if (std::find(mListeners.begin(), mListeners.end(), listener) == mListeners.end())
        mListeners.push_back(listener);
}

void TTMEventManager::Unsubscribe(TTMEventListener* listener)
{
    auto it = std::find(mListeners.begin(), mListeners.end(), listener);
    if (it == mListeners.end())
        return;
    if (mDispatching)
        *it = nullptr; // compacted when the pass ends
    else
        mListeners.erase(it);
}

TTMEventListener::~TTMEventListener()
{
    SetEventManager(nullptr);
}

void TTMEventListener::SetEventManager(TTMEventManager* hub)
{
    if (mEventManager)
        mEventManager->Unsubscribe(this);
    mEventManager = hub;
    if (hub)
        hub->Subscribe(this);
}
