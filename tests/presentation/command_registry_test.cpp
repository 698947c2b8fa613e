/*
 * Checks how a command row becomes a QAction and how the registry keeps the two in step. A small
 * helper builds rows, and each test gives them to a fresh registry whose window becomes the parent
 * of the actions. Triggers and runs then go through the row's rule and update callbacks, which
 * write to local logs so that the order of calls can be compared as well as the outcome.
 */
#include "base/errors.h"
#include "presentation/command_registry.h"
#include "support/qt_print.h"

#include <QAction>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace quill {

namespace {

// The default run is an empty lambda, so a row built only for its texts can still be called. The
// rule, update callback, shortcuts and hint stay as Command sets them until a test fills them in.
Command Row(
    int id, const char* name, const char* caption, std::function<void()> run = [] {})
{
    Command command;
    command.id = id;
    command.name = QString::fromLatin1(name);
    command.caption = QString::fromLatin1(caption);
    command.run = std::move(run);
    return command;
}

} // namespace

TEST(CommandRegistry, ARuleIsAskedRightBeforeItsCommandAndAClosedOneStopsIt)
{
    QObject window;
    CommandRegistry registry(&window);
    bool allowed = true;
    std::vector<QString> calls;
    Command command =
        Row(7, "actionSeven", "Seven", [&] { calls.push_back(QStringLiteral("run")); });
    // Captures by reference, so flipping allowed later changes the answer without adding the
    // command again.
    command.enabled = [&] {
        calls.push_back(QStringLiteral("rule"));
        return allowed;
    };
    // What follows the state runs after the rule, whatever it said.
    command.update = [&](QAction* a) {
        calls.push_back(QStringLiteral("update"));
        a->setVisible(allowed);
    };
    QAction* action = registry.Add(std::move(command));

    action->trigger();
    EXPECT_EQ(calls, (std::vector<QString>{QStringLiteral("rule"), QStringLiteral("update"),
                                           QStringLiteral("run")}));

    // Drops the run logged by the first trigger, which would otherwise make the count below 1
    // instead of 0.
    calls.clear();
    allowed = false;
    registry.UpdateAll();
    EXPECT_FALSE(action->isEnabled());
    EXPECT_FALSE(action->isVisible());
    EXPECT_FALSE(registry.Run(7));
    action->trigger(); // a key pressed before the menu caught up
    EXPECT_EQ(std::count(calls.begin(), calls.end(), QStringLiteral("run")), 0);

    allowed = true;
    // Changing allowed does not reach the action by itself; it stays disabled until an update asks
    // the rule again.
    registry.Update(7);
    EXPECT_TRUE(action->isEnabled());
    EXPECT_TRUE(registry.Run(7));
    EXPECT_EQ(calls.back(), QStringLiteral("run"));
    EXPECT_FALSE(registry.Run(99)); // unknown ids are ignored
}

TEST(CommandRegistry, ActionsCarryTheirRowAndMenusListThemByName)
{
    QObject window;
    CommandRegistry registry(&window);
    std::vector<QAction*> added;
    // Connected before the first Add, since a signal emitted earlier would be missed.
    QObject::connect(&registry, &CommandRegistry::added, &window,
                     [&](QAction* action) { added.push_back(action); });

    Command open = Row(1, "actionOpenDatabase", "Open Database ...");
    open.shortcuts = {QKeySequence(Qt::CTRL | Qt::Key_O)};
    QAction* openAction = registry.Add(std::move(open));
    Command redo = Row(2, "actionRedo", "Redo");
    redo.shortcuts = {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
                      QKeySequence(Qt::CTRL | Qt::Key_Y)};
    redo.hint = QStringLiteral("Redo the last step undone");
    redo.checkable = true;
    QAction* redoAction = registry.Add(std::move(redo));

    EXPECT_EQ(openAction->objectName(), QStringLiteral("actionOpenDatabase"));
    EXPECT_EQ(openAction->parent(), &window);
    EXPECT_EQ(openAction->text(), QStringLiteral("Open Database ..."));
    // The caption loses its trailing dots and gains the shortcut. A hint, as on the redo row, is
    // shown as it is, without shortcuts.
    EXPECT_EQ(openAction->toolTip(), QStringLiteral("Open Database (Ctrl+O)"));
    EXPECT_EQ(redoAction->shortcuts().size(), 2);
    EXPECT_EQ(redoAction->toolTip(), QStringLiteral("Redo the last step undone"));
    EXPECT_TRUE(redoAction->isCheckable());
    EXPECT_EQ(added, (std::vector<QAction*>{openAction, redoAction}));

    EXPECT_EQ(registry.Action(2), redoAction);
    EXPECT_EQ(registry.Action(QStringLiteral("actionOpenDatabase")), openAction);
    EXPECT_EQ(registry.Action(99), nullptr);
    EXPECT_EQ(registry.All(), (QList<QAction*>{openAction, redoAction}));

    const QList<QAction*> menu = registry.Actions(
        {QStringLiteral("actionRedo"), QStringLiteral("-"), QStringLiteral("actionOpenDatabase")});
    // Stops the test here on a wrong size, because the indexing below would run past a shorter
    // list.
    ASSERT_EQ(menu.size(), 3);
    EXPECT_EQ(menu[0], redoAction);
    EXPECT_TRUE(menu[1]->isSeparator());
    EXPECT_EQ(menu[2], openAction);

    // A menu never loses a command silently, and a row is declared once.
    EXPECT_THROW(registry.Actions({QStringLiteral("actionMissing")}), ProgrammingError);
    // Each row breaks one rule: id 1 is taken under a new name, then id 3 is free but its name is
    // taken, then the name is empty.
    EXPECT_THROW(registry.Add(Row(1, "actionOther", "Other")), ProgrammingError);
    EXPECT_THROW(registry.Add(Row(3, "actionRedo", "Redo again")), ProgrammingError);
    EXPECT_THROW(registry.Add(Row(4, "", "Nameless")), ProgrammingError);
}

TEST(CommandRegistry, WhatConnectsWhenAnActionIsAddedRunsBeforeTheCommand)
{
    QObject window;
    CommandRegistry registry(&window);
    std::vector<int> order;
    QObject::connect(&registry, &CommandRegistry::added, &window, [&](QAction* action) {
        // Qt calls slots in the order they were connected, so 1 comes before 2 only if this
        // connection is made before the command's own.
        QObject::connect(action, &QAction::triggered, &window, [&] { order.push_back(1); });
    });
    registry.Add(Row(5, "actionFive", "Five", [&] { order.push_back(2); }))->trigger();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

} // namespace quill
