/*
 * Links controllers to the open database on one side and to the actions of menus and toolbars on
 * the other. A BaseCtrl listens to the facade's kernel and event manager, gathers the kinds of
 * event that arrive in a pass and runs each kind's handler once at its end. Its
 * ActionPropertiesHelper runs the commands, asking the controller's gate before each update and
 * execution. BaseCtrlManager keeps the list through which all controllers refresh their actions.
 */
#include "base_ctrl.h"

#include "base/errors.h"
#include "kernel/kernel.h"
#include "model/event_manager.h"

#include <QAction>

namespace quill {

ActionPropertiesHelper::ActionPropertiesHelper(QObject* owner) : QObject(owner) {}

ActionPropertiesHelper::~ActionPropertiesHelper()
{
    for (auto& entry : mItems)
        QObject::disconnect(entry.second.triggered);
}

void ActionPropertiesHelper::RegisterAction(int id, Handler update, Handler execute)
{
    TMAssert(mItems.count(id) == 0, "ActionPropertiesHelper", "command declared twice");
    ActionPropertyItem& item = mItems[id];
    item.update = std::move(update);
    item.execute = std::move(execute);
    item.owner = this;
}

void ActionPropertiesHelper::BindAction(int id, QAction* action)
{
    auto it = mItems.find(id);
    if (it == mItems.end())
        return;
    ActionPropertyItem& item = it->second;
    // The old connection goes first, so that binding an id again never leaves two actions
    // triggering the command.
    QObject::disconnect(item.triggered);
    item.triggered = {};
    item.action = action;
    if (action)
        item.triggered = connect(action, &QAction::triggered, this, [this, id, action] {
            // The enabled state may be stale since the last refresh, so it is worked out again at
            // the click; an action this step disables is not executed.
            Update(id);
            if (action->isEnabled())
                Execute(id, action);
        });
}

QAction* ActionPropertiesHelper::ActionById(int id) const
{
    auto it = mItems.find(id);
    return it == mItems.end() ? nullptr : it->second.action.data();
}

bool ActionPropertiesHelper::Allowed() const
{
    bool allowed = true;
    if (OnCanExecute)
        OnCanExecute(allowed);
    return allowed;
}

void ActionPropertiesHelper::Update(int id)
{
    auto it = mItems.find(id);
    if (it == mItems.end() || !it->second.action)
        return;
    QAction* action = it->second.action;
    if (!Allowed()) {
        action->setEnabled(false);
        return;
    }
    // A closed gate has left the action disabled, so the handler must enable it again itself once
    // the gate opens.
    if (it->second.update)
        it->second.update(action);
}

void ActionPropertiesHelper::UpdateActions()
{
    for (auto& entry : mItems)
        Update(entry.first);
}

void ActionPropertiesHelper::Execute(int id, QAction* sender)
{
    auto it = mItems.find(id);
    if (it == mItems.end() || it->second.owner != this)
        return;
    // The gate is asked here too, because Execute is public and may be called with no Update
    // before it.
    if (Allowed() && it->second.execute)
        it->second.execute(sender);
}

BaseCtrl::BaseCtrl(QObject* owner)
    : QObject(owner), mListener(std::make_unique<EventListener>()),
      mCommands(new ActionPropertiesHelper(this))
{
    mCommands->OnCanExecute = [this](bool& allowed) { CanExecuteActions(allowed); };
    mListener->OnBeginEvents = [this] { BeginEventDispatch(); };
    mListener->OnEvent = [this](const Event& event) { HandleEvent(event); };
    mListener->OnEndEvents = [this] { EndEventDispatch(); };
    BaseCtrlManager::Instance().AddController(this);
}

BaseCtrl::~BaseCtrl()
{
    BaseCtrlManager::Instance().RemoveController(this);
    if (mFacade)
        mFacade->RemoveKernelListener(this);
    mListener->SetEventManager(nullptr);
}

void BaseCtrl::SetFacade(Kernel* facade)
{
    if (facade == mFacade)
        return;
    if (mFacade) {
        mFacade->RemoveKernelListener(this);
        mListener->SetEventManager(nullptr);
    }
    mFacade = facade;
    if (mFacade) {
        // The old facade is detached by now, so the controller hears one database at a time.
        // FacadeChanged runs last and sees the new links, or none when the facade is null.
        mFacade->AddKernelListener(this);
        mListener->SetEventManager(mFacade->GetEventManager());
    }
    FacadeChanged();
}

void BaseCtrl::RegisterEventHandler(std::uint8_t kind, std::function<void()> handler)
{
    TMAssert(static_cast<bool>(handler), "TMBaseCtrl", "event handler not assigned");
    mHandlers[kind] = std::move(handler);
}

QAction* BaseCtrl::GetActionById(int id) const
{
    return mCommands->ActionById(id);
}

void BaseCtrl::SetActionById(int id, QAction* action)
{
    mCommands->BindAction(id, action);
}

void BaseCtrl::HandleEvent(const Event& event)
{
    // Only the kind is kept: events of kinds 5, 2 and 5 leave {2, 5}, so EndEventDispatch calls
    // two handlers, in ascending order of kind.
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
    return mFacade && !mFacade->NotInUpdate();
}

BaseCtrlManager& BaseCtrlManager::Instance()
{
    static BaseCtrlManager manager;
    return manager;
}

void BaseCtrlManager::UpdateAllActions()
{
    // A copy, because a controller created by an update handler adds itself to mControllers, which
    // would upset a loop over the list itself.
    const std::vector<BaseCtrl*> snapshot = mControllers;
    for (BaseCtrl* controller : snapshot)
        controller->Commands().UpdateActions();
}

} // namespace quill
