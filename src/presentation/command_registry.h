#pragma once

#include <QHash>
#include <QIcon>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <vector>

class QAction;

namespace quill {

// One command as menus, toolbars and keys offer it.
struct Command
{
    int id = 0;   // unique in its registry: the owner's cmd… number
    QString name; // the action's object name, by which menus list it
    QString caption;
    QList<QKeySequence> shortcuts; // the first is the one menus show
    QIcon icon;
    QString hint; // the tool tip; empty: the caption and its key
    // When it may run; empty: always.
    std::function<bool()> enabled;
    std::function<void()> run;
    // What else follows the state (checked, caption, visible): runs after
    // the enabling rule, whatever it said, so that a command may hide
    // while it cannot run.
    std::function<void(QAction*)> update;
    bool checkable = false;
};

// The commands of a window. The owner of each area adds its rows (the
// database commands, the task view, the category tree, the filter bar, the
// window's own); menus, toolbars and context menus are lists of object
// names. A command runs only while its rule holds, asked again at the
// moment it is chosen.
class CommandRegistry final : public QObject
{
    Q_OBJECT

public:
    // The actions become children of `actionParent`.
    explicit CommandRegistry(QObject* actionParent);
    ~CommandRegistry() override;

    // Makes the command's action; an id or name used twice is a
    // programming error. Whatever connects to the action's `triggered` on
    // `added` runs before the command.
    QAction* Add(Command command);
    QAction* Action(int id) const;
    QAction* Action(const QString& name) const;
    // The actions named, in order; "-" is a separator. An unknown name is
    // a programming error: a menu never loses a command silently.
    QList<QAction*> Actions(const QStringList& names);
    // Every action, in the order added.
    QList<QAction*> All() const;

    // Runs the rules of one command, or of all.
    void Update(int id);
    void UpdateAll();
    // Runs the command when its rule holds; says whether it ran.
    bool Run(int id);

    // A tool tip: the caption without its ellipsis, and the key.
    static QString Hint(const QString& caption, const QKeySequence& shortcut);

Q_SIGNALS:
    // A command's action was made: a window adds it to itself so that its
    // keys work wherever the focus is.
    void added(QAction* action);

private:
    struct Entry
    {
        Command command;
        QPointer<QAction> action;
    };
    Entry* Find(int id);

    QObject* mActionParent;
    std::vector<Entry> mEntries;
    std::map<int, std::size_t> mById;
    QHash<QString, std::size_t> mByName;
};

} // namespace quill
