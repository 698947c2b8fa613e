/*
 * Links a controller to at most one kernel, as a kernel listener and through an event listener
 * attached to that kernel's event manager. During a pass the event kinds gather in a set, and the
 * end of the pass runs the registered handler of each, in ascending order of kind. A change of
 * kernel drops both links before new ones are made.
 */
#include "base_ctrl.h"

#include "base/errors.h"
#include "kernel/kernel.h"
#include "model/event_manager.h"

namespace quill {

BaseCtrl::BaseCtrl(QObject* owner) : QObject(owner), mListener(std::make_unique<EventListener>())
{
    mListener->OnBeginEvents = [this] { BeginEventDispatch(); };
    mListener->OnEvent = [this](const Event& event) { HandleEvent(event); };
    mListener->OnEndEvents = [this] { EndEventDispatch(); };
}

BaseCtrl::~BaseCtrl()
{
    if (mKernel)
        mKernel->RemoveKernelListener(this);
    mListener->SetEventManager(nullptr);
}

void BaseCtrl::SetKernel(Kernel* kernel)
{
    // KernelChanged() runs only on a real change, null included, and after the links are in place.
    if (kernel == mKernel)
        return;
    if (mKernel) {
        mKernel->RemoveKernelListener(this);
        mListener->SetEventManager(nullptr);
    }
    mKernel = kernel;
    if (mKernel) {
        mKernel->AddKernelListener(this);
        mListener->SetEventManager(mKernel->GetEventManager());
    }
    KernelChanged();
}

void BaseCtrl::RegisterEventHandler(std::uint8_t kind, std::function<void()> handler)
{
    TMAssert(static_cast<bool>(handler), "TMBaseCtrl", "event handler not assigned");
    mHandlers[kind] = std::move(handler);
}

void BaseCtrl::HandleEvent(const Event& event)
{
    mPending.insert(event.Kind);
}

void BaseCtrl::BeginEventDispatch()
{
    mPending.clear();
}

void BaseCtrl::EndEventDispatch()
{
    // A handler may post again; work on what this pass carried.
    const std::set<std::uint8_t> kinds = std::move(mPending);
    // A moved-from set isn't guaranteed to be empty, so it is cleared before a handler can cause
    // new entries.
    mPending.clear();
    for (std::uint8_t kind : kinds) {
        auto it = mHandlers.find(kind);
        if (it != mHandlers.end())
            it->second();
    }
}

void BaseCtrl::SetEventsPaused(bool paused)
{
    mListener->Enabled = !paused;
}

bool BaseCtrl::InBulkUpdate() const
{
    return mKernel && !mKernel->NotInUpdate();
}

} // namespace quill
