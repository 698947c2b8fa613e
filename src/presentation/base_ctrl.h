#pragma once

#include "model/listeners.h"

#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace quill {

class Kernel;
class EventListener;
struct Event;

// Base of every controller that binds part of the open database to a piece
// of the user interface: the kernel link, the kernel notifications around
// batches, loads and saves, and the hub's events folded to one call per kind.
class BaseCtrl : public QObject, public KernelListener
{
    Q_OBJECT

public:
    explicit BaseCtrl(QObject* owner = nullptr);
    ~BaseCtrl() override;

    Kernel* GetKernel() const { return mKernel; }
    void SetKernel(Kernel* kernel);

    // Each kind once; an empty handler is a programming error.
    void RegisterEventHandler(std::uint8_t kind, std::function<void()> handler);

    void BeforeSave(QIODevice*) override {}
    void AfterSave(QIODevice*) override {}
    void AfterLoad(QIODevice*, bool) override {}
    void BeginUpdate() override {}
    void EndUpdate() override {}

protected:
    virtual void KernelChanged() {}
    virtual void HandleEvent(const Event& event);
    virtual void BeginEventDispatch();
    virtual void EndEventDispatch();

    // True while the kernel holds a batch open.
    bool InBulkUpdate() const;
    // While paused the controller hears none of the hub's events.
    void SetEventsPaused(bool paused);

private:
    Kernel* mKernel = nullptr;
    std::unique_ptr<EventListener> mListener;
    std::set<std::uint8_t> mPending;
    std::map<std::uint8_t, std::function<void()>> mHandlers;
};

} // namespace quill
