/*
 * Turns command descriptions into QActions and keeps the two together in a vector, with one index
 * by id and one by name that hold positions in it. Menus fetch actions by name; a triggered action
 * leads back through its id to the stored rule and function, so the rule is asked afresh before
 * anything runs. Entries are appended and not removed, which keeps the stored positions valid. The
 * actions belong to another parent, so they are held through guarded pointers, and a lookup can
 * give null once an action is deleted.
 */
#include "command_registry.h"

#include "base/errors.h"

#include <QAction>

namespace quill {

CommandRegistry::CommandRegistry(QObject* actionParent)
    : QObject(actionParent), mActionParent(actionParent)
{
}

CommandRegistry::~CommandRegistry()
{
    // The actions may outlive the registry by a moment (they go with the
    // parent's children): they must not call into it then.
    for (Entry& entry : mEntries)
        if (entry.action)
            disconnect(entry.action, nullptr, this, nullptr);
}

QAction* CommandRegistry::Add(Command command)
{
    TMAssert(mById.count(command.id) == 0, "CommandRegistry", "command id used twice");
    TMAssert(!command.name.isEmpty() && !mByName.contains(command.name), "CommandRegistry",
             "command name missing or used twice");
    auto* action = new QAction(command.icon, command.caption, mActionParent);
    action->setObjectName(command.name);
    action->setShortcuts(command.shortcuts);
    action->setCheckable(command.checkable);
    // value(0) gives an empty key when there are no shortcuts, and Hint then leaves out the
    // brackets.
    action->setToolTip(command.hint.isEmpty() ? Hint(command.caption, command.shortcuts.value(0))
                                              : command.hint);
    const int id = command.id;
    // Both indexes take the size before the push, which is the place the new entry gets: with
    // three entries stored, the fourth is indexed as 3.
    mById[id] = mEntries.size();
    mByName.insert(command.name, mEntries.size());
    mEntries.push_back({std::move(command), action});
    Q_EMIT added(action);
    connect(action, &QAction::triggered, this, [this, id] { Run(id); });
    return action;
}

CommandRegistry::Entry* CommandRegistry::Find(int id)
{
    const auto it = mById.find(id);
    // The pointer holds until the next Add, which may move the vector's contents.
    return it == mById.end() ? nullptr : &mEntries[it->second];
}

QAction* CommandRegistry::Action(int id) const
{
    const auto it = mById.find(id);
    return it == mById.end() ? nullptr : mEntries[it->second].action.data();
}

QAction* CommandRegistry::Action(const QString& name) const
{
    const auto it = mByName.constFind(name);
    return it == mByName.constEnd() ? nullptr : mEntries[*it].action.data();
}

QList<QAction*> CommandRegistry::Actions(const QStringList& names)
{
    QList<QAction*> actions;
    actions.reserve(names.size());
    for (const QString& name : names) {
        if (name == QLatin1String("-")) {
            // Separators are not entered in mEntries, so All and the lookups do not know them.
            auto* separator = new QAction(mActionParent);
            separator->setSeparator(true);
            actions.append(separator);
            continue;
        }
        QAction* action = Action(name);
        TMAssert(action != nullptr, "CommandRegistry", "a menu names an unknown command");
        actions.append(action);
    }
    return actions;
}

QList<QAction*> CommandRegistry::All() const
{
    QList<QAction*> actions;
    for (const Entry& entry : mEntries)
        if (entry.action)
            actions.append(entry.action);
    return actions;
}

void CommandRegistry::Update(int id)
{
    Entry* entry = Find(id);
    if (!entry || !entry->action)
        return;
    const bool on = !entry->command.enabled || entry->command.enabled();
    entry->action->setEnabled(on);
    if (entry->command.update)
        entry->command.update(entry->action);
}

void CommandRegistry::UpdateAll()
{
    for (const Entry& entry : mEntries)
        Update(entry.command.id);
}

bool CommandRegistry::Run(int id)
{
    // Refreshes the action first, so that the isEnabled check below sees the present answer of the
    // rule. An unknown id passes through here and gives false.
    Update(id);
    Entry* entry = Find(id);
    if (!entry || !entry->action || !entry->action->isEnabled() || !entry->command.run)
        return false;
    // Copied: a command may close the window and with it this registry.
    const std::function<void()> run = entry->command.run;
    run();
    return true;
}

QString CommandRegistry::Hint(const QString& caption, const QKeySequence& shortcut)
{
    QString text = caption;
    // "Open..." with Ctrl+O becomes "Open (Ctrl+O)" where the platform writes keys that way.
    text.remove(QStringLiteral("..."));
    text = text.trimmed();
    if (!shortcut.isEmpty())
        text += QStringLiteral(" (%1)").arg(shortcut.toString(QKeySequence::NativeText));
    return text;
}

} // namespace quill
