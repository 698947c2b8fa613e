#pragma once

#include <QTreeView>
#include <vector>

class QToolBar;

namespace quill {

class CategoryTreeController;

// The tree of categories: a view of its controller's model and selection.
// It hands drags, clicks and Enter to the controller, which decides what
// they do, and keeps the rows open that the model says are open.
class CategoryTree final : public QTreeView
{
    Q_OBJECT

public:
    explicit CategoryTree(CategoryTreeController* controller, QWidget* parent = nullptr);
    CategoryTreeController* Controller() const { return mController; }
    // The picker's look: the name alone, without headers or counts.
    void UsePickerLook();
    // The name takes the room it needs first; the counts share the rest.
    // Runs by itself as the tree's width or contents change.
    void FitColumns();
    // The category commands' icons, from this view's style, on their actions
    // (in the order of CategoryTreeController::CommandRows).
    void SetCommandIcons(const std::vector<QAction*>& actions) const;
    // The actions of the commands `ids` on a toolbar, in the rows' order, a
    // separator between groups; all of them when `ids` is empty.
    static void FillToolbar(QToolBar* toolbar, const std::vector<QAction*>& actions,
                            const std::vector<int>& ids = {});

Q_SIGNALS:
    void keyPressed(QKeyEvent* event, bool& handled);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ScheduleFit();
    // Opens and closes the rows as the model says.
    void ApplyExpansion();

    CategoryTreeController* mController;
    bool mFitPending = false;
    bool mApplying = false;
};

} // namespace quill
