#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace quill {

// Event kinds posted through the hub.
enum EventKind : std::uint8_t
{
    evFilterChanged = 15,
    evPresetDeleting = 17,
    evPresetReplaced = 18,
    evPresetSaved = 19,
};

struct Event
{
    QString Text;
    std::uint8_t Kind = 0;
    std::int32_t Value = 0;
};

class EventListener;

// The kernel's hub for coarse events: queued while a batch is open and handed
// to every subscriber in one pass when it closes.
class EventManager
{
public:
    EventManager() = default;
    ~EventManager();
    EventManager(const EventManager&) = delete;
    EventManager& operator=(const EventManager&) = delete;

    void Post(std::uint8_t kind, const QString& text = {}, std::int32_t value = 0);
    void BeginUpdate() { ++mLockCount; }
    void EndUpdate();
    void Flush();

    std::int32_t LockCount() const { return mLockCount; }
    bool IsDispatching() const { return mDispatching; }

private:
    friend class EventListener;
    void Subscribe(EventListener* listener);
    void Unsubscribe(EventListener* listener);

    std::vector<EventListener*> mListeners; // null while removed during a pass
    std::vector<Event> mQueue;
    std::vector<Event> mDeferred;
    std::int32_t mLockCount = 0;
    bool mDispatching = false;
};

// A subscriber of the hub, owned by the view controller that creates it.
class EventListener
{
public:
    EventListener() = default;
    ~EventListener();
    EventListener(const EventListener&) = delete;
    EventListener& operator=(const EventListener&) = delete;

    std::function<void(const Event&)> OnEvent;
    std::function<void()> OnBeginEvents;
    std::function<void()> OnEndEvents;
    bool Enabled = true;

    EventManager* GetEventManager() const { return mEventManager; }
    void SetEventManager(EventManager* hub);

private:
    friend class EventManager;
    EventManager* mEventManager = nullptr;
};

} // namespace quill
