#pragma once

#include "model/listeners.h"

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

class QAction;

namespace quill {

class Kernel;
class EventListener;
struct Event;

class ActionPropertiesHelper;

// One command of a controller: the handlers it runs and the action that
// currently stands for it in menus and toolbars.
struct ActionPropertyItem
{
    QPointer<QAction> action;
    std::function<void(QAction*)> update;
    std::function<void(QAction*)> execute;
    ActionPropertiesHelper* owner = nullptr;
    QMetaObject::Connection triggered;
};

// A controller's command table. Actions live on forms or the data module;
// the table gives each bound action the controller's execute and enabling
// logic, behind a gate the controller answers.
class ActionPropertiesHelper final : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(QAction*)>;

    explicit ActionPropertiesHelper(QObject* owner = nullptr);
    ~ActionPropertiesHelper() override;

    // Declaring an id twice is a programming error.
    void RegisterAction(int id, Handler update, Handler execute);
    // Unknown ids are ignored; a previously bound action loses its handlers.
    void BindAction(int id, QAction* action);
    QAction* ActionById(int id) const;
    // Runs the update handlers of every bound action (the idle cycle).
    void UpdateActions();
    // The update step for one action: the gate first, then the handler.
    void Update(int id);
    void Execute(int id, QAction* sender);

    std::function<void(bool& allowed)> OnCanExecute;

private:
    bool Allowed() const;

    std::map<int, ActionPropertyItem> mItems;
};

// Base of every controller that binds part of the open database to a piece
// of the user interface: the facade link, the kernel notifications around
// batches, loads and saves, and the hub's events folded to one call per kind.
class BaseCtrl : public QObject, public KernelListener
{
    Q_OBJECT

public:
    explicit BaseCtrl(QObject* owner = nullptr);
    ~BaseCtrl() override;

    Kernel* Facade() const { return mFacade; }
    void SetFacade(Kernel* facade);

    // Each kind once; an empty handler is a programming error.
    void RegisterEventHandler(std::uint8_t kind, std::function<void()> handler);
    QAction* GetActionById(int id) const;
    void SetActionById(int id, QAction* action);
    ActionPropertiesHelper& Commands() { return *mCommands; }

    void BeforeSave(QIODevice*) override {}
    void AfterSave(QIODevice*) override {}
    void AfterLoad(QIODevice*, bool) override {}
    void BeginUpdate() override {}
    void EndUpdate() override {}

protected:
    virtual void FacadeChanged() {}
    virtual void CanExecuteActions(bool& allowed) { (void)allowed; }
    virtual void HandleEvent(const Event& event);
    virtual void BeginEventDispatch();
    virtual void EndEventDispatch();

    // True while the facade holds a batch open.
    bool InBulkUpdate() const;
    // While paused the controller hears none of the hub's events.
    void SetEventsPaused(bool paused);

private:
    Kernel* mFacade = nullptr;
    std::unique_ptr<EventListener> mListener;
    std::set<std::uint8_t> mPending;
    std::map<std::uint8_t, std::function<void()>> mHandlers;
    ActionPropertiesHelper* mCommands;
};

// Every live controller of the process.
class BaseCtrlManager
{
public:
    static BaseCtrlManager& Instance();

    void AddController(BaseCtrl* controller) { AddUnique(mControllers, controller); }
    void RemoveController(BaseCtrl* controller) { RemoveListenerFrom(mControllers, controller); }
    const std::vector<BaseCtrl*>& Controllers() const { return mControllers; }
    // Runs the enabling rules of every controller's bound actions.
    void UpdateAllActions();

private:
    std::vector<BaseCtrl*> mControllers;
};

} // namespace quill
