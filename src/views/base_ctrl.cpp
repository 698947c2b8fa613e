/*
 * Gives view controllers their commands and their link to the kernel. A command is registered
 * under an id with two handlers and later bound to a QAction, whose trigger refreshes the state
 * and then runs the command if still enabled. Events from the kernel are gathered during a
 * dispatch pass and handled at its end, once per kind. Controllers enter a shared manager on
 * construction, through which all their actions can be refreshed.
 */
#include "base_ctrl.h"

#include "engine/errors.h"
#include "engine/event_manager.h"
#include "engine/kernel.h"

#include <QAction>

TActionPropertiesHelper::TActionPropertiesHelper(QObject* owner) : QObject(owner) {}

TActionPropertiesHelper::~TActionPropertiesHelper()
{
    // The lambdas capture this, so they are cut off before the members go.
    for (auto& entry : mItems)
        QObject::disconnect(entry.second.triggered);
}

void TActionPropertiesHelper::RegisterAction(int id, Handler update, Handler execute)
{
    TMAssert(mItems.count(id) == 0, "ActionPropertiesHelper", "command declared twice");
    TActionPropertyItem& item = mItems[id];
    item.update = std::move(update);
    item.execute = std::move(execute);
    item.owner = this;
}

void TActionPropertiesHelper::BindAction(int id, QAction* action)
{
    // Registration must come first: an unknown id is ignored.
    auto it = mItems.find(id);
    if (it == mItems.end())
        return;
    // One connection per id: the old one goes first, and a null action just unbinds.
    TActionPropertyItem& item = it->second;
    QObject::disconnect(item.triggered);
    item.triggered = {};
    item.action = action;
    if (action)
        item.triggered = connect(action, &QAction::triggered, this, [this, id, action] {
            // The state may be stale since the last refresh, so it is worked out again before the
            // enabled test.
            Update(id);
            if (action->isEnabled())
                Execute(id, action);
        });
}

QAction* TActionPropertiesHelper::ActionById(int id) const
{
    auto it = mItems.find(id);
    return it == mItems.end() ? nullptr : it->second.action.data();
}

bool TActionPropertiesHelper::Allowed() const
{
    bool allowed = true;
    if (OnCanExecute)
        OnCanExecute(allowed);
    return allowed;
}

void TActionPropertiesHelper::Update(int id)
{
    auto it = mItems.find(id);
    if (it == mItems.end() || !it->second.action)
        return;
    QAction* action = it->second.action;
    // A refusal disables the action without asking the command's own handler.
    if (!Allowed()) {
        action->setEnabled(false);
        return;
    }
    if (it->second.update)
        it->second.update(action);
}

void TActionPropertiesHelper::UpdateActions()
{
    for (auto& entry : mItems)
        Update(entry.first);
}

void TActionPropertiesHelper::Execute(int id, QAction* sender)
{
    auto it = mItems.find(id);
    if (it == mItems.end() || it->second.owner != this)
        return;
    // The enabled state is not tested here, only in the trigger; direct callers get just the
    // Allowed check.
    if (Allowed() && it->second.execute)
        it->second.execute(sender);
}

TTMBaseCtrl::TTMBaseCtrl(QObject* owner)
    : QObject(owner), mListener(std::make_unique<TTMEventListener>()),
      mCommands(new TActionPropertiesHelper(this))
{
    mCommands->OnCanExecute = [this](bool& allowed) { CanExecuteActions(allowed); };
    mListener->OnBeginEvents = [this] { BeginEventDispatch(); };
    mListener->OnEvent = [this](const TTMEvent& event) { HandleEvent(event); };
    mListener->OnEndEvents = [this] { EndEventDispatch(); };
    TTMBaseCtrlManager::Instance().AddController(this);
}

TTMBaseCtrl::~TTMBaseCtrl()
{
    TTMBaseCtrlManager::Instance().RemoveController(this);
    if (mFacade)
        mFacade->RemoveKernelListener(this);
    mListener->SetEventManager(nullptr);
}

void TTMBaseCtrl::SetFacade(ITMKernel* facade)
{
    if (facade == mFacade)
        return;
    if (mFacade) {
        mFacade->RemoveKernelListener(this);
        mListener->SetEventManager(nullptr);
    }
    mFacade = facade;
    if (mFacade) {
        mFacade->AddKernelListener(this);
        mListener->SetEventManager(mFacade->GetEventManager());
    }
    // Last, so that FacadeChanged finds the new facade with its listeners in place.
    FacadeChanged();
}

void TTMBaseCtrl::RegisterEventHandler(std::uint8_t kind, std::function<void()> handler)
{
    TMAssert(static_cast<bool>(handler), "TMBaseCtrl", "event handler not assigned");
    mHandlers[kind] = std::move(handler);
}

QAction* TTMBaseCtrl::GetActionById(int id) const
{
    return mCommands->ActionById(id);
}

void TTMBaseCtrl::SetActionById(int id, QAction* action)
{
    mCommands->BindAction(id, action);
}

void TTMBaseCtrl::HandleEvent(const TTMEvent& event)
{
    // A set merges repeats: three events of one kind in a pass lead to one handler call.
    mPending.insert(event.Kind);
}

void TTMBaseCtrl::BeginEventDispatch()
{
    mPending.clear();
}

void TTMBaseCtrl::EndEventDispatch()
{
    // A handler may post again; work on what this pass carried.
    const std::set<std::uint8_t> kinds = std::move(mPending);
    // A moved-from set has no guaranteed content, so it is emptied explicitly.
    mPending.clear();
    for (std::uint8_t kind : kinds) {
        auto it = mHandlers.find(kind);
        if (it != mHandlers.end())
            it->second();
    }
}

bool TTMBaseCtrl::InBulkUpdate() const
{
    return mFacade && !mFacade->NotInUpdate();
}

TTMBaseCtrlManager& TTMBaseCtrlManager::Instance()
{
    static TTMBaseCtrlManager manager;
    return manager;
}

void TTMBaseCtrlManager::UpdateAllActions()
{
    // A copy, since an update handler could add or remove controllers during the loop.
    const std::vector<TTMBaseCtrl*> snapshot = mControllers;
    for (TTMBaseCtrl* controller : snapshot)
        controller->Commands().UpdateActions();
}
