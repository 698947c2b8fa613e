/*
 * Delivers queued events to subscribed listeners in passes, with a begin and an end callback
 * around the events of a pass. Post and EndUpdate both finish in Flush, which does nothing while a
 * pass is running or a lock is held. Hub and listener point at each other, so whichever is
 * destroyed first detaches itself from the other.
 */
#include "event_manager.h"

#include <algorithm>

namespace quill {

EventManager::~EventManager()
{
    // A listener may outlive the hub; with its pointer cleared, its destructor does not call back
    // into a destroyed object.
    for (EventListener* listener : mListeners)
        if (listener)
            listener->mEventManager = nullptr;
}

void EventManager::Post(std::uint8_t kind, const QString& text, std::int32_t value)
{
    (mDispatching ? mDeferred : mQueue).push_back(Event{text, kind, value});
    Flush();
}

void EventManager::EndUpdate()
{
    // A surplus EndUpdate leaves the count at zero, so a later BeginUpdate still locks.
    if (mLockCount > 0)
        --mLockCount;
    Flush();
}

void EventManager::Flush()
{
    while (!mDispatching && mLockCount <= 0 && !mQueue.empty()) {
        mDispatching = true;
        // Listeners are looked up by position on every call: a handler may
        // subscribe or destroy a listener during the pass.
        auto forEach = [this](auto&& call) {
            for (std::size_t i = 0; i < mListeners.size(); ++i)
                if (EventListener* listener = mListeners[i]; listener && listener->Enabled)
                    call(*listener);
        };
        forEach([](EventListener& l) {
            if (l.OnBeginEvents)
                l.OnBeginEvents();
        });
        for (std::size_t e = 0; e < mQueue.size(); ++e) {
            const Event event = mQueue[e];
            forEach([&event](EventListener& l) {
                if (l.OnEvent)
                    l.OnEvent(event);
            });
        }
        forEach([](EventListener& l) {
            if (l.OnEndEvents)
                l.OnEndEvents();
        });
        mQueue.clear();
        mListeners.erase(std::remove(mListeners.begin(), mListeners.end(), nullptr),
                         mListeners.end());
        mDispatching = false;
        // Events posted by handlers during the pass become the next queue. If a handler left a
        // lock open, they wait here for EndUpdate.
        mQueue.swap(mDeferred);
    }
}

void EventManager::Subscribe(EventListener* listener)
{
    if (std::find(mListeners.begin(), mListeners.end(), listener) == mListeners.end())
        mListeners.push_back(listener);
}

void EventManager::Unsubscribe(EventListener* listener)
{
    auto it = std::find(mListeners.begin(), mListeners.end(), listener);
    if (it == mListeners.end())
        return;
    // Erasing now would shift later listeners down one place, and the running loop would skip one.
    if (mDispatching)
        *it = nullptr; // compacted when the pass ends
    else
        mListeners.erase(it);
}

EventListener::~EventListener()
{
    SetEventManager(nullptr);
}

void EventListener::SetEventManager(EventManager* hub)
{
    if (mEventManager)
        mEventManager->Unsubscribe(this);
    mEventManager = hub;
    if (hub)
        hub->Subscribe(this);
}

} // namespace quill
