/*
 * Checks when and to whom a hub delivers posted events. Each test makes its own hub, hooks
 * recorders to it and compares the shared log. A delivery pass shows up as a begin line, the
 * events in the order they were posted, and an end line.
 */
#include "model/event_manager.h"
#include "support/qt_print.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace quill {

namespace {

// A listener that writes what it receives into a shared log.
struct Recorder
{
    // The callbacks hold this and a reference to the log. A recorder must therefore stay where it
    // was built, and the log must outlive it.
    Recorder(const char* name, QStringList& log, EventManager& hub)
        : name(QString::fromLatin1(name))
    {
        listener.OnBeginEvents = [this, &log] { log << this->name + QStringLiteral(" begin"); };
        listener.OnEndEvents = [this, &log] { log << this->name + QStringLiteral(" end"); };
        // The kind is logged as its number, and an empty text leaves a trailing blank, which is
        // why the expected lines read "a 15 ".
        listener.OnEvent = [this, &log](const Event& e) {
            log << QStringLiteral("%1 %2 %3").arg(this->name).arg(e.Kind).arg(e.Text);
        };
        listener.SetEventManager(&hub);
    }
    QString name;
    EventListener listener;
};

} // namespace

TEST(EventManager, EventsInsideABatchWaitForItsEnd)
{
    EventManager hub;
    QStringList log;
    Recorder a("a", log, hub);
    // Batches nest. The first EndUpdate only closes the inner one, so the event posted after it
    // still waits, and the second EndUpdate releases all three in a single pass.
    hub.BeginUpdate();
    hub.BeginUpdate();
    hub.Post(evFilterChanged);
    hub.Post(evPresetSaved, QStringLiteral("x"));
    hub.EndUpdate();
    hub.Post(evPresetDeleting, QStringLiteral("y"));
    EXPECT_TRUE(log.isEmpty());
    hub.EndUpdate();
    EXPECT_EQ(log, (QStringList{QStringLiteral("a begin"), QStringLiteral("a 15 "),
                                QStringLiteral("a 19 x"), QStringLiteral("a 17 y"),
                                QStringLiteral("a end")}));
    log.clear();
    hub.Post(evFilterChanged); // outside a batch: at once
    EXPECT_EQ(log.size(), 3);
}

TEST(EventManager, AnEventPostedByAHandlerComesInTheNextPass)
{
    EventManager hub;
    QStringList log;
    Recorder a("a", log, hub);
    bool reposted = false;
    // Keeps the recording handler, so the replacement can still log the event before it posts
    // another. The flag limits it to one extra post; without it each event would cause the next,
    // without end.
    auto inner = a.listener.OnEvent;
    a.listener.OnEvent = [&](const Event& e) {
        inner(e);
        if (!reposted) {
            reposted = true;
            hub.Post(evPresetReplaced, QStringLiteral("p"));
        }
    };
    hub.Post(evFilterChanged);
    // The new event does not join the running pass but gets a begin and end of its own. Both
    // passes are over when the outer Post returns.
    EXPECT_EQ(log, (QStringList{QStringLiteral("a begin"), QStringLiteral("a 15 "),
                                QStringLiteral("a end"), QStringLiteral("a begin"),
                                QStringLiteral("a 18 p"), QStringLiteral("a end")}));
}

TEST(EventManager, DisabledAndDestroyedListenersGetNothing)
{
    EventManager hub;
    QStringList log;
    Recorder a("a", log, hub);
    {
        // Destroyed at the end of the block while the hub lives on. It has to leave the hub by
        // then, or the next Post would call into a dead object.
        Recorder gone("gone", log, hub);
    }
    a.listener.Enabled = false;
    hub.Post(evFilterChanged);
    EXPECT_TRUE(log.isEmpty());
    a.listener.Enabled = true; // missed events are not replayed
    EXPECT_TRUE(log.isEmpty());
    hub.Post(evFilterChanged);
    EXPECT_EQ(log.size(), 3);
}

TEST(EventManager, AListenerMayLeaveDuringAPassAndOutliveItsHub)
{
    // Held by pointer, so the hub can be destroyed before the listener a.
    auto hub = std::make_unique<EventManager>();
    QStringList log;
    auto b = std::make_unique<Recorder>("b", log, *hub);
    Recorder a("a", log, *hub);
    // Replaces the recording handler and destroys its own recorder in the middle of a pass. So b
    // logs a begin but neither an event nor an end, and the hub has to cope with a listener that
    // vanishes while it is delivering.
    b->listener.OnEvent = [&](const Event&) { b.reset(); };
    hub->Post(evFilterChanged);
    EXPECT_EQ(b, nullptr);
    hub->Post(evFilterChanged);
    EXPECT_EQ(log.filter(QStringLiteral("b ")).size(), 1); // only b's begin of the first pass
    // The hub clears the pointer in listeners that are still hooked up, so a does not keep the
    // address of a destroyed hub.
    hub.reset();
    EXPECT_EQ(a.listener.GetEventManager(), nullptr);
}

} // namespace quill
