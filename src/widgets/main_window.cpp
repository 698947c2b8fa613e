/*
 * Builds the main window around the task grid, with docks for the category tree, the note and the
 * search results, and keeps what it displays in step with the application context. Signals from
 * the models, the database and the sync either repaint labels through Refresh and
 * UpdateFilterStatus or start a zero-delay timer that ends in UpdateCommands. The build order
 * matters: panels and status widgets come before BuildMenus, and the watching of commands after
 * it. Closing goes through PrepareShutdown, the saved placement and then Shutdown, and the
 * destructor takes back what the window lent to the context's services.
 */
#include "main_window.h"

#include "base/settings.h"
#include "model/task.h"
#include "model/task_fields.h"
#include "platform/hot_key_grabber.h"
#include "presentation/category_tree_controller.h"
#include "presentation/command_registry.h"
#include "presentation/export_sources.h"
#include "presentation/hot_keys.h"
#include "presentation/icons.h"
#include "presentation/task_data_source.h"
#include "presentation/task_grid_model.h"
#include "presentation/task_view_controller.h"
#include "presentation/view_exporter.h"
#include "widgets/app_context.h"
#include "widgets/category_tree.h"
#include "widgets/export_files.h"
#include "widgets/filter_property_grid.h"
#include "widgets/grid_styles.h"
#include "widgets/help_windows.h"
#include "widgets/options_dialog.h"
#include "widgets/quick_add_bar.h"
#include "widgets/report_printer.h"
#include "widgets/rich_edit_controller.h"
#include "widgets/task_grid.h"
#include "widgets/today_calendar.h"
#include "widgets/tray_controller.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextOption>
#include <QTimer>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <tuple>

namespace quill {

MainWindow::MainWindow(AppContext& dm, QWidget* parent)
    : QMainWindow(parent), mApp(dm), mCommands(new CommandRegistry(this)),
      mCommandUpdate(new QTimer(this))
{
    // Every command's keys work wherever the focus is in the window.
    connect(mCommands, &CommandRegistry::added, this,
            [this](QAction* action) { addAction(action); });
    // Single shot with interval 0: a start() while it is pending only restarts it, so a burst of
    // signals ends in one update. A model reset, a new current row and a new selection in one go
    // make three starts and one timeout.
    mCommandUpdate->setSingleShot(true);
    mCommandUpdate->setInterval(0);
    connect(mCommandUpdate, &QTimer::timeout, this, &MainWindow::UpdateCommands);
    mApp.Dialogs().SetMainWindow(this);
    mApp.Prompt().SetParent(this);
    setWindowIcon(Icons::Program());
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);

    TaskViewController& taskView = mApp.TaskView();
    mGrid = new TaskGrid(&taskView, this);
    mGrid->View()->SetRowHeight(mApp.Props().GridRowHeight());
    mGrid->View()->setAccessibleName(QStringLiteral("Tasks"));
    mGrid->View()->setAccessibleDescription(
        QStringLiteral("The tasks that pass the current filter. Space ticks the focused task "
                       "done, Enter opens it, F2 renames it, Insert adds a task."));
    auto* tasksPanel = new QWidget(this);
    auto* tasksLayout = new QVBoxLayout(tasksPanel);
    tasksLayout->setContentsMargins(0, 0, 0, 0);
    tasksLayout->setSpacing(0);
    mQuickAdd = new QuickAddBar(mApp.GetQuickAdd(), tasksPanel);
    connect(mQuickAdd, &QuickAddBar::leaveRequested, this,
            [this] { mGrid->View()->setFocus(Qt::OtherFocusReason); });
    tasksLayout->addWidget(mQuickAdd);
    tasksLayout->addWidget(mGrid, 1);
    setCentralWidget(tasksPanel);

    // Makes mTree, which WatchForCommandUpdates and ApplyLook use further down, so it cannot move
    // below them.
    BuildSidePanels();
    // Makes mFilterStatus with its layout, which the button loop below fills, and the labels that
    // UpdateCaption and Refresh write to.
    BuildStatusBar();
    // The pass after the database was loaded ran before anyone listened:
    // run it again once the window is up.
    mApp.Reminders().SetListening(true);
    // With `this` as the context the call is dropped if the window is gone before the event loop
    // gets to it.
    QTimer::singleShot(0, this, [this] { mApp.CheckReminders(); });

    connect(&taskView, &TaskViewController::linkActivated, this, [](const QString& link) {
        // A file opens with the desktop's default program, anything else as
        // an address.
        if (QFileInfo::exists(link))
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(link).absoluteFilePath()));
        else
            QDesktopServices::openUrl(QUrl::fromUserInput(link));
    });
    connect(mGrid->Header(), &TaskHeader::filterButtonClicked, this, &MainWindow::ShowColumnFilter);

    BuildMenus();
    // The actions are looked up by object name, so they must exist by now. Renaming one means
    // changing the name here and in UpdateEmptyHint as well.
    for (const char* name : {"actionFilterClear", "actionCategoryFilterClear"}) {
        auto* button = new QToolButton(mFilterStatus);
        button->setDefaultAction(findChild<QAction*>(QString::fromLatin1(name)));
        button->setAutoRaise(true);
        // A click on the button leaves the keyboard focus where it was, for example in the grid.
        button->setFocusPolicy(Qt::NoFocus);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        mFilterStatus->layout()->addWidget(button);
        // Only the ways that can clear something are offered.
        QAction* action = button->defaultAction();
        // A tool button whose action is disabled is only greyed, not hidden, so the visibility is
        // set here once and then follows the action's changed signal.
        button->setVisible(action->isEnabled());
        connect(action, &QAction::changed, button,
                [button, action] { button->setVisible(action->isEnabled()); });
    }
    // A reset can change how many rows are displayed, so the counts and the empty hint are worked
    // out again.
    connect(mGrid->Model(), &QAbstractItemModel::modelReset, this, &MainWindow::UpdateFilterStatus);
    KernelSignals& database = mApp.Database();
    connect(&database, &KernelSignals::aboutToSave, this, [this] {
        // The arrangement of the grid goes into the file with everything else.
        mApp.ColumnLayouts().SaveIfChanged(false);
    });
    connect(&database, &KernelSignals::loaded, this, &MainWindow::AfterLoad);
    // Refresh returns at once while a batch is open; this call makes up for all those that were
    // skipped.
    connect(&database, &KernelSignals::batchEnded, this, &MainWindow::Refresh);
    connect(&mApp.Commands(), &DatabaseCommands::databaseChanged, this, [this] {
        UpdateCaption();
        Refresh();
    });
    // Has to follow BuildMenus, since it connects to the action of cmdAlwaysExpand.
    WatchForCommandUpdates();
    resize(1180, 720);
    // The first state is painted by hand, without waiting for a signal. Refresh only schedules the
    // command update, so the direct UpdateCommands at the end is what makes the menus right before
    // the constructor returns.
    UpdateCaption();
    Refresh();
    ApplyLook();
    UpdateCommands();
}

// The context is still alive here, so its services must let go of the window. The body runs before
// the base class deletes the child widgets, which means that the editor's document still exists
// when the note controller gives it up.
MainWindow::~MainWindow()
{
    mApp.ColumnLayouts().SetView(nullptr);
    mApp.Notes().SetDocument(nullptr);
    mApp.Reminders().SetListening(false);
    mApp.Dialogs().SetMainWindow(nullptr);
    mApp.Prompt().SetParent(nullptr);
}

TaskDataSource* MainWindow::Model() const
{
    return mApp.TaskView().GetTaskDataSource();
}

QAction* MainWindow::Action(int command) const
{
    return mCommands->Action(command);
}

void MainWindow::BuildSidePanels()
{
    mTree = new CategoryTree(&mApp.CategoryTree(), this);
    mTree->setAccessibleName(QStringLiteral("Categories"));
    mTree->setAccessibleDescription(
        QStringLiteral("The category tree. The selected category's tasks show in the task list; "
                       "Tab goes back to it."));
    mCategoriesBar = new QDockWidget(QStringLiteral("Categories Bar"), this);
    // QMainWindow's saveState() and restoreState() recognise docks and toolbars by their object
    // name, so a changed name no longer matches an arrangement stored under the old one.
    mCategoriesBar->setObjectName(QStringLiteral("Categories Bar"));
    auto* barBody = new QWidget(mCategoriesBar);
    auto* barLayout = new QVBoxLayout(barBody);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(0);
    mCategoriesToolbar = new QToolBar(QStringLiteral("Categories"), barBody);
    mCategoriesToolbar->setObjectName(QStringLiteral("Categories"));
    mCategoriesToolbar->setIconSize(QSize(16, 16));
    barLayout->addWidget(mCategoriesToolbar);
    barLayout->addWidget(mTree, 1);
    mCategoriesBar->setWidget(barBody);
    addDockWidget(Qt::RightDockWidgetArea, mCategoriesBar);
    mCategoriesBar->setMinimumWidth(160);

    // Both this dock and the search dock go into the bottom area; the note is added first and so
    // takes the first place there.
    BuildNotePanel();
    mSearchBar = new QDockWidget(QStringLiteral("Search result"), this);
    mSearchBar->setObjectName(QStringLiteral("Search result"));
    // The dock is passed twice: once as the panel that the list shows and hides, once as the
    // list's parent.
    auto* results = new SearchResultList(&mApp.SearchResults(), mSearchBar, mSearchBar);
    results->setObjectName(QStringLiteral("lbSearchResult"));
    results->setAccessibleName(QStringLiteral("Search result"));
    results->setAccessibleDescription(
        QStringLiteral("The tasks found; Enter or a double-click opens one in the task dialog"));
    mSearchBar->setWidget(results);
    addDockWidget(Qt::BottomDockWidgetArea, mSearchBar);
    mSearchBar->hide(); // until there is something to show
}

void MainWindow::BuildStatusBar()
{
    mStatus = new QLabel(this);
    mStatus->setMinimumWidth(200);
    mStatus->setAlignment(Qt::AlignCenter);
    statusBar()->addWidget(mStatus);
    connect(&mApp.Mail(), &MailQueue::statusChanged, mStatus, &QLabel::setText);
    mSyncStatus = new QLabel(this);
    mSyncStatus->setObjectName(QStringLiteral("syncStatus"));
    mSyncStatus->setContentsMargins(6, 0, 6, 0);
    // Stretch 1 gives the sync message the room that the other labels leave over.
    statusBar()->addWidget(mSyncStatus, 1);
    connect(&mApp.Sync(), &SyncController::statusChanged, mSyncStatus, &QLabel::setText);
    // These two call UpdateCommands directly instead of going through the timer.
    connect(&mApp.Sync(), &SyncController::finished, this, &MainWindow::UpdateCommands);
    connect(&mApp.Sync(), &SyncController::accountChanged, this, &MainWindow::UpdateCommands);

    mFilterStatus = new QWidget(this);
    mFilterStatus->setObjectName(QStringLiteral("filterStatus"));
    auto* filterLayout = new QHBoxLayout(mFilterStatus);
    filterLayout->setContentsMargins(6, 0, 6, 0);
    filterLayout->setSpacing(6);
    mFilterText = new QLabel(mFilterStatus);
    filterLayout->addWidget(mFilterText);
    // Permanent widgets sit at the right end, and temporary status bar messages do not cover them,
    // unlike the labels added with addWidget.
    statusBar()->addPermanentWidget(mFilterStatus);
    // Stays hidden until UpdateFilterStatus finds fewer rows displayed than there are tasks.
    mFilterStatus->hide();
    mReadOnly = new QLabel(QStringLiteral("Read-only"), this);
    mReadOnly->setObjectName(QStringLiteral("readOnlyStatus"));
    mReadOnly->setContentsMargins(6, 0, 6, 0);
    mReadOnly->setToolTip(QStringLiteral(
        "The file is read-only: changes are not saved to it. Save As keeps them in another file."));
    statusBar()->addPermanentWidget(mReadOnly);
    // UpdateCaption shows it whenever the open file is read-only.
    mReadOnly->hide();
    mTaskCount = new QLabel(this);
    mTaskCount->setContentsMargins(6, 0, 6, 0);
    statusBar()->addPermanentWidget(mTaskCount);
}

// Only arms the timer: the commands still have their old states when this returns. Code that needs
// the new ones at once calls UpdateCommands itself, as ShowOptions does.
void MainWindow::ScheduleCommandUpdate()
{
    mCommandUpdate->start();
}

void MainWindow::WatchForCommandUpdates()
{
    // What the rules read: the rows, the focused and selected tasks, the
    // chosen category and the tree, the clipboard, the keyboard focus (the
    // note editor's clipboard keys), the grid's sorting and grouping, the
    // open database and the end of every batch (Refresh).
    // The signals start a timer of the window's rather than calling the
    // window: children that go after it still signal while it is destroyed.
    QTimer* const timer = mCommandUpdate;
    // start is overloaded with start(int), so the version without arguments has to be named. It
    // keeps the interval of 0, and Qt drops the surplus arguments of signals such as rowsInserted.
    const auto later = qOverload<>(&QTimer::start);
    QAbstractItemModel* rows = mGrid->Model();
    connect(rows, &QAbstractItemModel::modelReset, timer, later);
    connect(rows, &QAbstractItemModel::dataChanged, timer, later);
    connect(rows, &QAbstractItemModel::layoutChanged, timer, later);
    connect(rows, &QAbstractItemModel::rowsInserted, timer, later);
    connect(rows, &QAbstractItemModel::rowsRemoved, timer, later);
    // The connections belong to this one selection model. A view that is given another model also
    // gets a new selection model, and these lines would then have to run again.
    QItemSelectionModel* selection = mGrid->View()->selectionModel();
    connect(selection, &QItemSelectionModel::currentChanged, timer, later);
    connect(selection, &QItemSelectionModel::selectionChanged, timer, later);
    connect(mGrid, &TaskGrid::layoutChangedByUser, timer, later);
    QItemSelectionModel* chosen = mApp.CategoryTree().Selection();
    connect(chosen, &QItemSelectionModel::currentChanged, timer, later);
    connect(chosen, &QItemSelectionModel::selectionChanged, timer, later);
    QAbstractItemModel* tree = mTree->model();
    connect(tree, &QAbstractItemModel::modelReset, timer, later);
    connect(tree, &QAbstractItemModel::dataChanged, timer, later);
    connect(tree, &QAbstractItemModel::layoutChanged, timer, later);
    connect(tree, &QAbstractItemModel::rowsInserted, timer, later);
    connect(tree, &QAbstractItemModel::rowsRemoved, timer, later);
    connect(tree, &QAbstractItemModel::rowsMoved, timer, later);
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, timer, later);
    connect(qApp, &QApplication::focusChanged, timer, later);
    connect(Action(cmdAlwaysExpand), &QAction::toggled, timer, later);
}

// UpdateAll has to come first: the lines for the due date menu read the enabled state of an action
// after the registry has brought it up to date.
void MainWindow::UpdateCommands()
{
    mCommands->UpdateAll();
    // The menu says what the step does: "Undo Delete 3 Tasks".
    for (const auto& [id, caption] : {std::pair{cmdUndo, mApp.Undo().UndoCaption()},
                                      std::pair{cmdRedo, mApp.Undo().RedoCaption()}}) {
        if (QAction* action = Action(id)) {
            action->setText(caption);
            // A tooltip set explicitly does not follow setText, so the hint is built again from
            // the new caption and the shortcut.
            action->setToolTip(CommandRegistry::Hint(action->text(), action->shortcut()));
        }
    }
    // The submenu is a widget with an enabled state of its own, so the action's state is copied to
    // it.
    if (QAction* due = Action(cmdSetDueDate))
        due->menu()->setEnabled(due->isEnabled());
    // IsOpen is tested first, so the focused task is not asked for without a database. Both menus
    // change the focused task and therefore share one condition.
    mChangeCategory->setEnabled(mApp.Commands().IsOpen() && mApp.TaskView().FocusedTask());
    mChangeStatus->setEnabled(mChangeCategory->isEnabled());
    // The command is offered only while the option to minimize with Esc is on; ShowOptions calls
    // this method, so a changed option shows at once.
    if (QAction* toTray = Action(cmdMinimizeToTray))
        toTray->setVisible(mApp.Props().MinimizeByEsc());
}

// Built anew from the current choices on each call; clear() also deletes the old actions that the
// menu owns.
void MainWindow::FillChangeCategoryMenu()
{
    mChangeCategory->clear();
    const bool enabled = mApp.TaskView().FocusedTask() != nullptr;
    for (const CategoryTreeController::Choice& choice : mApp.CategoryTree().CategoryChoices()) {
        QString caption = choice.name;
        // A single ampersand in a menu caption marks the next letter as its shortcut and is not
        // drawn. "R&D" becomes "R&&D" here and so reads "R&D" in the menu.
        caption.replace(QStringLiteral("&"), QStringLiteral("&&"));
        QAction* item = mChangeCategory->addAction(
            Icons::Category(choice.imageIndex), caption, this,
            [this, id = choice.id] { mApp.TaskView().MoveToCategory(id); });
        item->setEnabled(enabled);
    }
}

void MainWindow::FillChangeStatusMenu()
{
    mChangeStatus->clear();
    // Six entries, 0 to 5. Each lambda copies its own status, because the loop variable is gone by
    // the time an entry is clicked.
    for (int status = 0; status <= 5; ++status)
        mChangeStatus->addAction(Icons::Status(status), StatusText(status), this,
                                 [this, status] { mApp.TaskView().SetStatus(status); });
}

void MainWindow::ShowColumnFilter(int column, const QPoint& globalPos)
{
    if (!mApp.Commands().IsOpen())
        return;
    // The menu lives on the stack: exec() at the end blocks until it closes, and the chosen
    // entry's lambda runs before exec() returns.
    QMenu menu(this);
    for (const auto& [caption, value] : mApp.TaskView().FillColumnFilterValues(column)) {
        // A plain copy for the lambda to capture, as a structured binding cannot be captured
        // before C++20.
        const int chosen = value;
        QIcon icon;
        const int field = TaskGridColumns()[column].fieldId;
        // Negative values never reach Icons, and their entries keep the empty icon. In the
        // priority column 2 gets Icons::Priority(2), while -1 gets none; columns of other fields
        // than priority and status have no icons at all.
        if (value >= 0 && field == tfPriority)
            icon = Icons::Priority(value);
        else if (value >= 0 && field == tfStatus)
            icon = Icons::Status(value);
        menu.addAction(icon, caption, this, [this, column, chosen] {
            mApp.TaskView().ApplyColumnFilter(column, chosen);
        });
    }
    menu.exec(globalPos);
}

void MainWindow::UpdateCaption()
{
    // Put together piece by piece, each ending in a space so that the next can follow: a title "T"
    // with the read-only file /tmp/a gives "T [/tmp/a] (read-only) ".
    QString caption = mApp.ApplicationTitle();
    if (mApp.Commands().IsOpen())
        caption += QStringLiteral(" [%1] ").arg(mApp.Commands().CurrentPath());
    const bool readOnly = mApp.Commands().IsReadOnly();
    if (readOnly)
        caption += QStringLiteral("(read-only) ");
    setWindowTitle(caption);
    mReadOnly->setVisible(readOnly);
}

void MainWindow::Refresh()
{
    if (mApp.Database().InBatch())
        return; // once, when the batch closes
    const bool open = mApp.Commands().IsOpen();
    mTaskCount->setText(open ? QStringLiteral("Tasks: %1").arg(mApp.TaskView().TaskCount())
                             : QStringLiteral("No database open"));
    // Without a database only the grid's empty hint, with its buttons to
    // open or make one, stays in use.
    for (QWidget* part :
         {static_cast<QWidget*>(mGrid->Header()), static_cast<QWidget*>(mGrid->GroupBox()),
          static_cast<QWidget*>(mGrid->Footer())})
        part->setEnabled(open);
    if (mQuickAdd)
        mQuickAdd->setEnabled(open);
    // Reads the counts again and also sets the empty hint, so opening or closing a database
    // changes the hint through this call.
    UpdateFilterStatus();
    ScheduleCommandUpdate();
}

// Compares all tasks with the rows in display order. With 40 tasks and 12 rows the text is
// "Filter: 12 of 40 tasks shown"; with 40 and 40, or 0 and 0, nothing counts as filtered and the
// panel is hidden with its old text left in place.
void MainWindow::UpdateFilterStatus()
{
    const int total = mApp.TaskView().TaskCount();
    const int shown = static_cast<int>(mGrid->Model()->DisplayOrder().size());
    const bool filtered = shown < total;
    if (filtered)
        mFilterText->setText(QStringLiteral("Filter: %1 of %2 tasks shown").arg(shown).arg(total));
    mFilterStatus->setVisible(filtered);
    UpdateEmptyHint();
}

void MainWindow::UpdateEmptyHint()
{
    enum
    {
        NoDatabase,
        NoTasks,
        AllFiltered
    };
    const bool open = mApp.Commands().IsOpen();
    const int total = mApp.TaskView().TaskCount();
    // AllFiltered covers every open list that has tasks, even when rows are displayed: 40 tasks
    // give this state whether 40 rows show or none.
    const int state = !open ? NoDatabase : (total == 0 ? NoTasks : AllFiltered);
    // Refresh and each model reset come through here, so the hint is set only when the state
    // changes. Its text, the missing file's name included, is therefore read on entering a state
    // and not again while it lasts.
    if (state == mEmptyState)
        return;
    mEmptyState = state;
    // Looks only among the window's direct children, so an action used in a hint must have the
    // window itself as its parent.
    const auto named = [this](const char* name) {
        return findChild<QAction*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
    };
    switch (state) {
    case NoDatabase: {
        const QString missing = mApp.Commands().NotFoundAtStart();
        const QString why =
            missing.isEmpty() ? QStringLiteral("No to-do list is open.")
                              : QStringLiteral("The to-do list \u201c%1\u201d could not be found.")
                                    .arg(QDir::toNativeSeparators(missing));
        mGrid->SetEmptyHint(why + QStringLiteral("\nOpen one you have, or start a new one."),
                            {named("actionOpenDatabase"), named("actionNewDatabase")});
        break;
    }
    case NoTasks:
        mGrid->SetEmptyHint(
            QStringLiteral("This to-do list has no tasks yet.\nCreate one (Insert), or copy a "
                           "few lines of text and paste them here: each line becomes a task."),
            {named("actionNewTask"), named("actionPasteFromClipboard")});
        break;
    default:
        mGrid->SetEmptyHint(QStringLiteral("No task passes the current filter."),
                            {named("actionFilterClear"), named("actionCategoryFilterClear")});
        break;
    }
}

void MainWindow::FillRecentMenu()
{
    // Filled from scratch, so the menu matches the history at the time of the call. Each action
    // keeps its own copy of the path for when it is clicked.
    mRecent->clear();
    for (const QString& path : mApp.Props().FileHistory())
        mRecent->addAction(DatabaseCommands::RecentCaption(path), this,
                           [this, path] { mApp.Commands().OpenDatabase(path); });
}

void MainWindow::ComeForward()
{
    // Clears only the minimized bit and leaves the others: a window that was maximized before it
    // was minimized comes back maximized.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void MainWindow::OpenFromOutside(const QString& path)
{
    ComeForward();
    // A dialog edits what the open database holds: the switch waits for it.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
        // Tries again every half second until no dialog or popup is open. The path is copied into
        // the lambda, and each try brings the window forward again.
        QTimer::singleShot(500, this, [this, path] { OpenFromOutside(path); });
        return;
    }
    // Checked only when the switch can happen, as the file may have gone while a dialog was open.
    // An empty path, a folder or a missing file just brings the window forward.
    if (QFileInfo(path).isFile())
        mApp.Commands().OpenDatabase(path);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    mApp.Reminders().BringToFront();
    // exchange returns the old value, so only the first show goes on to size the docks, and later
    // ones keep the sizes the user gave them. At the constructor's 1180 by 720 the shares below
    // are 295 wide and 120 high; a width of 1600 would give 400, which is cut to 340.
    if (std::exchange(mShownOnce, true))
        return;
    // The panel takes a modest share of a small screen and no more than it
    // needs on a large one.
    resizeDocks({mCategoriesBar}, {std::clamp(width() / 4, 200, 340)}, Qt::Horizontal);
    // The note gets a strip under the grid, not half the window.
    resizeDocks({mNoteBar}, {std::clamp(height() / 6, 110, 200)}, Qt::Vertical);
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Queued, so that the tray controller acts after the state change has been handled. With mTray
    // as the context the call is dropped if the controller goes first.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && mTray)
        QTimer::singleShot(0, mTray, &TrayController::WindowMinimized);
    // The first activation of a run shows a tip, when the user wants tips.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !mTipShown) {
        // Set before the option is read: a run that began with tips off does not start showing
        // them when the option is turned on later.
        mTipShown = true;
        if (mApp.Props().ShowTipsAtStartup())
            QTimer::singleShot(0, this, &MainWindow::ShowTips);
    }
}

void MainWindow::AfterLoad()
{
    Refresh();
    mApp.ColumnLayouts().FillCombo();
    // Comes last, so that nothing the two calls before it do leaves the layout marked as changed
    // for the next SaveIfChanged.
    mApp.ColumnLayouts().SetChanged(false);
}

void MainWindow::BuildNotePanel()
{
    TaskNoteController& notes = mApp.Notes();
    mNoteBar = new QDockWidget(QStringLiteral("Note"), this);
    mNoteBar->setObjectName(QStringLiteral("Note"));
    auto* body = new QWidget(mNoteBar);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* editor = new QTextEdit(body);
    editor->setObjectName(QStringLiteral("eNote"));
    // Tab keeps going between the grid and the category tree; a click
    // (or the panel's own shortcut) reaches the note.
    editor->setFocusPolicy(Qt::ClickFocus);
    auto* formatting = new RichEditController(editor);
    formatting->SetRichEdit(editor);
    QToolBar* bar = formatting->MakeToolBar(body);
    auto* apply = new QAction(Icons::Note(), QStringLiteral("Apply"), this);
    apply->setObjectName(QStringLiteral("actionPostDataToTask"));
    apply->setToolTip(QStringLiteral("Apply the note to the task"));
    auto* print = new QAction(QStringLiteral("Print Note"), this);
    print->setObjectName(QStringLiteral("actionPrintNote"));
    auto* preview = new QAction(QStringLiteral("Preview Note"), this);
    preview->setObjectName(QStringLiteral("actionPreviewNote"));
    // value(0) is the first formatting action, or null for an empty toolbar, in which case
    // insertAction appends. Apply then holds index 0, so value(1) on the next line is that former
    // first action and the separator lands between the two.
    bar->insertAction(bar->actions().value(0), apply);
    bar->insertSeparator(bar->actions().value(1));
    bar->addSeparator();
    bar->addActions({print, preview});
    layout->addWidget(bar);
    layout->addWidget(editor, 1);
    mNoteBar->setWidget(body);
    addDockWidget(Qt::BottomDockWidgetArea, mNoteBar);
    // The note shows in the editor's document; only what the user types is
    // a change, and the caret stays where it was when the note comes back.
    notes.SetDocument(editor->document());
    notes.BindApplyAction(apply);
    connect(editor, &QTextEdit::textChanged, &notes, [&notes, editor] {
        // textChanged also fires when code puts a note into the document; the focus tells typing
        // from loading.
        if (editor->hasFocus())
            notes.NoteEdited();
    });
    // Filled by the first lambda before a note loads and read by the second afterwards. The shared
    // pointer keeps it alive once this function has returned.
    auto caret = std::make_shared<std::pair<int, int>>();
    connect(&notes, &TaskNoteController::noteAboutToLoad, editor, [editor, caret] {
        const QTextCursor before = editor->textCursor();
        *caret = {before.position(), before.selectionEnd() - before.selectionStart()};
    });
    connect(&notes, &TaskNoteController::noteLoaded, editor,
            [editor, formatting, caret](bool shown) {
                QTextCursor cursor = editor->textCursor();
                // characterCount includes the closing paragraph mark, so the last valid position
                // is one less: an empty note counts 1 and ends at 0. A caret at 30 is brought back
                // to 10 in a note that counts 11.
                const int end = editor->document()->characterCount() - 1;
                cursor.setPosition(std::min(caret->first, end));
                cursor.setPosition(std::min(caret->first + caret->second, end),
                                   QTextCursor::KeepAnchor);
                editor->setTextCursor(cursor);
                editor->setEnabled(shown);
                formatting->Refresh();
            });
    editor->setEnabled(notes.ShownTask() != nullptr);
    // Asked again when an action is triggered, because the enabled states of Print and Preview are
    // only brought up to date when the text changes.
    const auto printable = [this] { return mApp.Commands().IsOpen() && mApp.Notes().ShownTask(); };
    connect(print, &QAction::triggered, this, [this, printable] {
        if (printable())
            PrintReport(2, false);
    });
    connect(preview, &QAction::triggered, this, [this, printable] {
        if (printable())
            PrintReport(2, true);
    });
    connect(editor, &QTextEdit::textChanged, this, [print, preview, printable] {
        print->setEnabled(printable());
        preview->setEnabled(printable());
    });
    print->setEnabled(false);
    preview->setEnabled(false);
    // Copy and paste belong to the note while it has the keyboard.
    connect(qApp, &QApplication::focusChanged, editor,
            [&view = mApp.TaskView(), editor](QWidget*, QWidget* now) {
                // False for any other widget, the note's own toolbar included, and also for null,
                // which Qt sends when no widget has the focus.
                view.SetNoteEditorFocused(now == editor);
            });
}

void MainWindow::ShowTips()
{
    const QStringList tips = TipDialog::ReadTips(mApp.Folders().TipsFile());
    if (tips.isEmpty())
        return;
    auto* dialog = new TipDialog(tips, mApp.Props().ShowTipsAtStartup(), this);
    // show() does not block, so the dialog is on the heap and deletes itself. The deletion is
    // deferred, which is why the finished handler can still read the check box.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        mApp.Props().ShowTipsAtStartupRef() = dialog->ShowAtStartup();
        try {
            mApp.Props().Save();
        } catch (const SettingsWriteError&) {
            // Asked again at the next start; nothing of the user's is lost.
        }
    });
    dialog->show();
}

// Report 0 is the task grid, 2 the note, and any other number the category tree. The method only
// describes the job; the text is made when the printer calls `build`.
void MainWindow::PrintReport(int report, bool preview)
{
    if (!mApp.Commands().IsOpen())
        return;
    ReportPrinter::Report job;
    if (report == 2) {
        // The note sets neither a style file nor a type size, so those stay at the defaults of
        // Report.
        job.caption = QStringLiteral("Note");
        job.build = [this](QTextDocument& document, const ReportStyle&, double) {
            document.setHtml(mApp.Notes().Document()->toHtml());
        };
    } else {
        const bool grid = report == 0;
        job.caption = grid ? mApp.ApplicationTitle() : QStringLiteral("Categories");
        job.styleFile = QDir(mApp.Folders().Dsk())
                            .filePath(grid ? QStringLiteral("GridReportStyleSheet.dsk")
                                           : QStringLiteral("TreeReportStyleSheet.dsk"));
        // The type shrinks (to 7 points) where the columns need it.
        job.points = 9;
        // Reads the grid or tree when it runs, not when the job is set up, so it uses the rows,
        // shown columns and their headers as they are then. The caption is copied because `job` is
        // local to PrintReport.
        job.build = [this, grid, caption = job.caption](
                        QTextDocument& document, const ReportStyle& style, double pageWidth) {
            const std::unique_ptr<ExportSource> source =
                grid ? GridExportSource(*mGrid->Model(), ShownColumns(*mGrid->Header()), caption)
                     : TreeExportSource(*mTree->model(), ShownColumns(*mTree->header()), caption);
            // Words wrap whole: the columns are laid out for their longest one.
            QTextOption words = document.defaultTextOption();
            words.setWrapMode(QTextOption::WordWrap);
            document.setDefaultTextOption(words);
            document.setHtml(ExportReportHtml(*source, style, pageWidth));
        };
    }
    if (preview)
        mPrinter->Preview(job, this);
    else
        mPrinter->Print(job, this);
}

void MainWindow::ShowOptions()
{
    // Plain pointers to what the window and the context own. They stay valid because exec() keeps
    // the dialog within this call.
    OptionsDialog::Services services;
    services.props = &mApp.Props();
    services.database = &mApp.Commands();
    services.dialogs = &mApp.Dialogs();
    services.hotKeys = mHotKeys.get();
    services.hotKeyFile = HotKeyFile();
    services.hotKeysUnavailable = mGrabber->NotAvailableReason();
    services.mail = &mMailTest;
    services.dskFolder = mApp.Folders().Dsk();
    services.sync = &mApp.Sync();
    OptionsDialog dialog(services, this);
    dialog.exec();
    // Done however the dialog was closed, as its result is not looked at.
    ApplyLook();
    UpdateCommands();
}

void MainWindow::ApplyLook()
{
    // "Native Style": the desktop's own widget style, else Qt's Fusion.
    static const QString desktopStyle = QApplication::style()->name();
    // desktopStyle is static and filled on the first call, before the setStyle below can replace
    // the style. That is how switching the option off and on again finds the way back.
    const QString wanted = mApp.Props().NativeStyle() ? desktopStyle : QStringLiteral("fusion");
    // Setting a style makes Qt polish every widget again, so it is skipped when the name already
    // matches. Case is ignored since style names may differ in it, as "Fusion" and "fusion" do.
    if (QApplication::style()->name().compare(wanted, Qt::CaseInsensitive) != 0)
        QApplication::setStyle(wanted);
    // "Look and Feel": how the panels' frames are drawn.
    const QFrame::Shape shapes[] = {QFrame::NoFrame, QFrame::Panel, QFrame::StyledPanel,
                                    QFrame::StyledPanel};
    const QFrame::Shadow shadows[] = {QFrame::Plain, QFrame::Sunken, QFrame::Sunken,
                                      QFrame::Raised};
    // Keeps the setting within the four entries of both arrays: -1 becomes 0 and 7 becomes 3. 1
    // gives a sunken panel, while 2 and 3 share the styled panel and differ only in the shadow.
    const int look = std::clamp(mApp.Props().LookAndFeel(), 0, 3);
    // The casts give the braced list a single element type, without which the loop does not
    // compile.
    for (QFrame* frame : {static_cast<QFrame*>(mGrid->View()), static_cast<QFrame*>(mTree)}) {
        frame->setFrameShape(shapes[look]);
        frame->setFrameShadow(shadows[look]);
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The database is saved without a question; only a save that fails asks.
    if (!mApp.PrepareShutdown()) {
        // The window stays open, and neither the placement nor the hot keys are written, nor is
        // the context shut down.
        event->ignore();
        return;
    }
    // Placement and keys are written before Shutdown, while the context they come from is still
    // running.
    SavePlacement();
    if (mHotKeys)
        mHotKeys->Save(HotKeyFile()); // a failure only loses a changed key choice
    mApp.Shutdown();
    event->accept();
    // Sent last, so whoever listens finds the shutdown already done.
    Q_EMIT Closed();
}

} // namespace quill
