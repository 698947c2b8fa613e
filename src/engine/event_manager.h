#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

// Event kinds posted through the hub.
enum TTMEventKind : std::uint8_t
{
    evFilterChanged = 15,
    evPresetDeleting = 17,
    evPresetReplaced = 18,
    evPresetSaved = 19,
};

struct TTMEvent
{
    QString Text;
    std::uint8_t Kind = 0;
    std::int32_t Value = 0;
};

class TTMEventListener;

// The kernel's hub for coarse events: queued while a batch is open and handed
// to every subscriber in one pass when it closes.
class TTMEventManager
{
public:
    TTMEventManager() = default;
    ~TTMEventManager();
    TTMEventManager(const TTMEventManager&) = delete;
    TTMEventManager& operator=(const TTMEventManager&) = delete;

    void Post(std::uint8_t kind, const QString& text = {}, std::int32_t value = 0);
    void BeginUpdate() { ++mLockCount; }
    void EndUpdate();
    void Flush();

    std::int32_t LockCount() const { return mLockCount; }
    bool IsDispatching() const { return mDispatching; }

private:
    friend class TTMEventListener;
    void Subscribe(TTMEventListener* listener);
    void Unsubscribe(TTMEventListener* listener);

    std::vector<TTMEventListener*> mListeners; // null while removed during a pass
    std::vector<TTMEvent> mQueue;
    std::vector<TTMEvent> mDeferred;
    std::int32_t mLockCount = 0;
    bool mDispatching = false;
};

// A subscriber of the hub, owned by the view controller that creates it.
class TTMEventListener
{
public:
    TTMEventListener() = default;
    ~TTMEventListener();
    TTMEventListener(const TTMEventListener&) = delete;
    TTMEventListener& operator=(const TTMEventListener&) = delete;

    std::function<void(const TTMEvent&)> OnEvent;
    std::function<void()> OnBeginEvents;
    std::function<void()> OnEndEvents;
    bool Enabled = true;

    TTMEventManager* EventManager() const { return mEventManager; }
    void SetEventManager(TTMEventManager* hub);

private:
    friend class TTMEventManager;
    TTMEventManager* mEventManager = nullptr;
};
