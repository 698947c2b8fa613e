// The window's commands and where they are offered. The window's own are
// one table per menu; the controllers add theirs (task view, category tree,
// filter bar); menus, toolbars and context menus list them by object name.

#include "base/date_time.h"
#include "main_window.h"
#include "model/category.h"
#include "platform/hot_key_grabber.h"
#include "presentation/category_tree_controller.h"
#include "presentation/command_registry.h"
#include "presentation/export_sources.h"
#include "presentation/filter_bar_controller.h"
#include "presentation/hot_keys.h"
#include "presentation/icons.h"
#include "presentation/task_grid_model.h"
#include "presentation/task_view_controller.h"
#include "presentation/view_exporter.h"
#include "widgets/app_context.h"
#include "widgets/category_tree.h"
#include "widgets/export_files.h"
#include "widgets/filter_bar.h"
#include "widgets/filter_property_grid.h"
#include "widgets/grid_styles.h"
#include "widgets/help_windows.h"
#include "widgets/quick_add_bar.h"
#include "widgets/report_printer.h"
#include "widgets/task_grid.h"
#include "widgets/today_calendar.h"
#include "widgets/tray_controller.h"

#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <algorithm>
#include <functional>
#include <initializer_list>

namespace quill {

namespace {

// One row of a table below; the hint only where it is not the caption
// with its key.
struct Row
{
    // The number Action() looks a command up by. The controllers' ids, such as
    // CategoryTreeController's, go through the same lookup, so an id here must not equal one of
    // theirs.
    int id;
    // The object name by which menus and toolbars ask for the command. It does not follow from the
    // id: cmdPriorityDown is "actionDecreasePriority", so lists have to copy it from the table.
    const char* name;
    const char* caption;
    // An empty sequence, written {} in a row, means the command has no shortcut.
    QKeySequence key;
    // Both functions are kept by the registry and called long after the table is gone. They may
    // capture the window or a controller, but nothing local by reference.
    std::function<bool()> enabled;
    std::function<void()> run;
    // Optional. A row that needs a hint but has no icon writes {} here, because the fields are
    // filled in order.
    QIcon icon = {};
    const char* hint = nullptr;
};

// Turns each row of a table into a Command and hands it to the registry, in the order of the
// table. What a row cannot express, such as checkable state, a submenu or a second shortcut, is
// set on the action afterwards.
void AddRows(CommandRegistry& registry, std::initializer_list<Row> rows)
{
    // The elements of an initializer_list are const, so icons and functions are copied into the
    // Command and the row stays as it was.
    for (const Row& row : rows) {
        Command command;
        command.id = row.id;
        command.name = QString::fromLatin1(row.name);
        command.caption = QString::fromLatin1(row.caption);
        // Without this test a row with no key would get a list holding one empty sequence, which
        // is not the same as no shortcut.
        if (!row.key.isEmpty())
            command.shortcuts = {row.key};
        command.icon = row.icon;
        // A null pointer leaves the hint that Command starts with. It must not reach fromLatin1 as
        // if it were a text, since an empty hint would then look like a chosen one.
        if (row.hint)
            command.hint = QString::fromLatin1(row.hint);
        command.enabled = row.enabled;
        command.run = row.run;
        registry.Add(std::move(command));
    }
}

// Takes a single key as well as a combination: Qt::Key_F9 converts to a QKeyCombination without
// modifiers on its way in, and Qt::CTRL | Qt::Key_O already is one.
QKeySequence Keys(QKeyCombination key)
{
    return QKeySequence(key);
}

} // namespace

// Builds everything around the commands in three stages: the helpers they work with, the commands,
// then the places that offer them. The order matters, since menus and toolbars find commands by
// name and can find only those already registered, and later builders use widgets made by earlier
// ones.
void MainWindow::BuildMenus()
{
    // What the commands work with.
    mExporter = std::make_unique<ViewExporter>(mApp.GetKernel(), mApp.Prompt());
    // The window owns this object; the exporter gets a plain pointer to it and needs it for as
    // long as it exports.
    mExportFiles = std::make_unique<WidgetExportFiles>();
    mExporter->SetFiles(mExportFiles.get());
    // The request goes straight to SaveDatabase and not through the Save command, so that
    // command's enabling rule plays no part here.
    connect(mExporter.get(), &ViewExporter::saveRequested, &mApp.Commands(),
            &DatabaseCommands::SaveDatabase);
    // The printer gets two files: one fixed name, and one that varies with the base name. With a
    // base name of "work", LayoutFile gives Dsk/Storework.dsk.
    mPrinter = std::make_unique<ReportPrinter>(
        QDir(mApp.Folders().Dsk()).filePath(QStringLiteral("Print.dsk")),
        LayoutFile(QStringLiteral("Store"), {}));
    // The rules of Minimize, Restore and Minimize To Tray read mTray, so it has to exist before
    // the enabling rules first run.
    mTray = new TrayController(this, mApp.Props(), mApp.ApplicationTitle(), PlacementFile());

    // Every command, by area.
    AddFileCommands();
    AddImportExportCommands();
    AddEditCommands();
    AddTaskCommands();
    AddCategoryCommands();
    AddViewCommands();
    // Has to come before BuildFilterBar, which looks up the preset commands by name. The icon is
    // passed in because it comes from this window's style.
    mApp.FilterBar().AddCommands(*mCommands, style()->standardIcon(QStyle::SP_TrashIcon));
    AddHelpCommands();

    // Where they are offered.
    BuildTaskMenus();
    // Makes mFilterPresets and mFiltersBar. The menu bar needs both: one to mirror as a menu, the
    // other for its entry under Panels.
    BuildFilterBar();
    QToolBar* layoutBar = BuildLayoutBar();
    BuildTrayAndHotKeys();
    // Before the menu bar, whose Panels menu takes the toggle action of this dock.
    BuildNavigationBar();
    // The toolbars are built first, as the argument, and their list then fills the Toolbars menu.
    BuildMenuBar(BuildToolbars(layoutBar));
    // Last, because the context menu reuses submenus made by BuildTaskMenus and BuildMenuBar, such
    // as mExportMenu.
    BuildContextMenus();
}

// Every builder below gets its actions here. The actions are shared, not copied: a command
// disabled once is disabled in each menu, toolbar and panel that shows it.
QList<QAction*> MainWindow::Commands(const QStringList& names)
{
    return mCommands->Actions(names);
}

// Makes the submenus that appear both in the Tasks menu and in the grid's context menu. It
// dereferences Action(cmdSetDueDate), so AddTaskCommands must have run.
void MainWindow::BuildTaskMenus()
{
    mDueDate = new TodayCalendar(this);
    mDueDate->setGridVisible(false);
    // Reacts to a click and not to a change of selection, so setting the date from code, as the
    // context menu does on opening, gives no task a due date.
    connect(mDueDate, &QCalendarWidget::clicked, this, [this](QDate date) {
        mApp.TaskView().SetDueDate(DateUtil::FromQDate(date));
        // A click inside a widget action does not trigger that action, so the context menu has to
        // be closed by hand. The pointer is null until BuildContextMenus has run.
        if (mTaskMenu)
            mTaskMenu->close();
    });
    auto* dueMenu = new QMenu(QStringLiteral("Set Due Date for selected tasks"), this);
    auto* calendar = new QWidgetAction(dueMenu);
    // Ownership of the calendar passes to the widget action here; mDueDate stays a plain pointer
    // to it.
    calendar->setDefaultWidget(mDueDate);
    dueMenu->addAction(calendar);
    // The command becomes a submenu wherever it is listed. One calendar serves both the Tasks menu
    // and the context menu, because both show this same action.
    Action(cmdSetDueDate)->setMenu(dueMenu);

    mChangeCategory = new QMenu(QStringLiteral("Change Category"), this);
    // Filled as it opens, so its entries are those that hold at that moment.
    connect(mChangeCategory, &QMenu::aboutToShow, this, &MainWindow::FillChangeCategoryMenu);
    mChangeStatus = new QMenu(QStringLiteral("Change Status"), this);
    connect(mChangeStatus, &QMenu::aboutToShow, this, &MainWindow::FillChangeStatusMenu);
    // Filled once now as well, so the status entries exist before the menu is first opened.
    FillChangeStatusMenu();
    // Still empty: the box it mirrors is made later by BuildFilterBar, and BuildMenuBar then
    // connects the two with MirrorBox.
    mTaskFilterPresets = new QMenu(QStringLiteral("Filter Presets"), this);
    mTaskFilterPresets->setObjectName(QStringLiteral("mnuFilterPresets"));
}

// Builds the dock with a small toolbar above a scrolling grid, then hands the preset box, the
// "Save Filter As" menu and the grid to mFilterBar. The categories dock must be in place already,
// because this one is split off from it.
void MainWindow::BuildFilterBar()
{
    // The "Filter" toolbar with the presets, over the filter's rows.
    mFilterBar = new FilterBar(mApp.FilterBar(), mApp.Props().SettingsFile(), this);
    mFiltersBar = new QDockWidget(QStringLiteral("Filters Bar"), this);
    // QMainWindow's saveState() and restoreState() know docks and toolbars by object name. With
    // another name, a state stored that way would no longer find its panel.
    mFiltersBar->setObjectName(QStringLiteral("Filters Bar"));
    auto* filterBody = new QWidget(mFiltersBar);
    auto* filterLayout = new QVBoxLayout(filterBody);
    filterLayout->setContentsMargins(0, 0, 0, 0);
    // An ordinary child in the dock's layout. It is not added with addToolBar, so it stays inside
    // the panel and is not part of the window's toolbar areas.
    auto* filterTools = new QToolBar(QStringLiteral("Filter"), filterBody);
    filterTools->setObjectName(QStringLiteral("Filter"));
    filterTools->setIconSize(QSize(16, 16));
    mFilterPresets = new QComboBox(filterTools);
    mFilterPresets->setObjectName(QStringLiteral("cbFilterPresets"));
    mFilterPresets->setToolTip(QStringLiteral("Filter Presets"));
    mFilterPresets->setMinimumContentsLength(14);
    // Focus by click alone keeps the box out of the Tab order while its list still works with the
    // mouse.
    mFilterPresets->setFocusPolicy(Qt::ClickFocus);
    filterTools->addWidget(mFilterPresets);
    auto* saveAsMenu = new QMenu(QStringLiteral("Save Filter As"), this);
    saveAsMenu->setObjectName(QStringLiteral("Save Filter As"));
    // The entry it starts with. The menu itself goes to mFilterBar further down.
    saveAsMenu->addActions(Commands({QStringLiteral("actionNewFilterPreset")}));
    auto* saveAsButton = new QToolButton(filterTools);
    saveAsButton->setText(QStringLiteral("Save Filter As"));
    saveAsButton->setMenu(saveAsMenu);
    // The button has no action of its own, so a press anywhere on it opens the menu.
    saveAsButton->setPopupMode(QToolButton::InstantPopup);
    saveAsButton->setFocusPolicy(Qt::NoFocus);
    filterTools->addWidget(saveAsButton);
    filterTools->addActions(Commands(
        {QStringLiteral("actionFilterClear"), QStringLiteral("actionDeleteFilterPreset")}));
    filterLayout->addWidget(filterTools);
    auto* filterScroll = new QScrollArea(filterBody);
    filterScroll->setFrameShape(QFrame::NoFrame);
    // Lets the grid follow the width of the panel; it scrolls once its rows need more height than
    // there is.
    filterScroll->setWidgetResizable(true);
    filterScroll->setFocusPolicy(Qt::NoFocus);
    auto* filterGrid = new FilterPropertyGrid(filterScroll);
    filterScroll->setWidget(filterGrid);
    // The stretch factor gives the grid the height the toolbar leaves over.
    filterLayout->addWidget(filterScroll, 1);
    mFiltersBar->setWidget(filterBody);
    addDockWidget(Qt::RightDockWidgetArea, mFiltersBar);
    // Moves the dock from the place it was just given to the one below the categories, which works
    // only with mCategoriesBar already docked in the window.
    splitDockWidget(mCategoriesBar, mFiltersBar, Qt::Vertical);
    // The sizes are weights when the column has another height: 200 to 320 is 5 to 8, so the
    // filter gets the larger part, as far as the minimum sizes allow.
    resizeDocks({mCategoriesBar, mFiltersBar}, {200, 320}, Qt::Vertical);
    // The three hand-overs come once the widgets are complete, so mFilterBar is not given a
    // half-built one.
    mFilterBar->SetPresetList(mFilterPresets);
    mFilterBar->SetSaveAsMenu(saveAsMenu);
    mFilterBar->SetGrid(filterGrid);
    // This menu opens from a toolbar button and not from the menu bar, so it needs its own
    // connection to have its commands up to date.
    connect(saveAsMenu, &QMenu::aboutToShow, this, &MainWindow::UpdateCommands);
}

// Ties the layout box to the layouts controller both ways: a choice in the box goes to
// ChooseLayout, and layoutsChanged brings names and selection back. The toolbar is returned so
// that BuildToolbars can move it behind the others.
QToolBar* MainWindow::BuildLayoutBar()
{
    ColumnLayoutController& layouts = mApp.ColumnLayouts();
    auto* layoutBar = addToolBar(QStringLiteral("Column Layouts"));
    layoutBar->setObjectName(QStringLiteral("Column Layouts"));
    mLayoutCombo = new QComboBox(layoutBar);
    mLayoutCombo->setObjectName(QStringLiteral("cbColumnLayouts"));
    mLayoutCombo->setToolTip(QStringLiteral("Column Layouts"));
    mLayoutCombo->setMinimumContentsLength(18);
    mLayoutCombo->setFocusPolicy(Qt::ClickFocus);
    layoutBar->addWidget(mLayoutCombo);
    layoutBar->addActions(Commands(
        {QStringLiteral("actionSaveColumnLayout"), QStringLiteral("actionDeleteColumnLayout")}));
    layouts.SetView(mGrid);
    // The controller is the context object, so the connection ends with it and the captured
    // reference is not used afterwards.
    connect(mGrid, &TaskGrid::layoutChangedByUser, &layouts,
            [&layouts] { layouts.SetChanged(true); });
    // QComboBox sends activated for a choice by the user and not for setCurrentIndex(), so the
    // update below cannot choose a layout by itself. MirrorBox sends the signal by hand for the
    // same reason.
    connect(mLayoutCombo, &QComboBox::activated, &layouts, &ColumnLayoutController::ChooseLayout);
    connect(&layouts, &ColumnLayoutController::layoutsChanged, mLayoutCombo, [this, &layouts] {
        // Clearing, filling and selecting would otherwise send the box's change signals for what
        // is no choice by the user.
        const QSignalBlocker quiet(mLayoutCombo);
        const QStringList names = layouts.LayoutNames();
        // The list is rebuilt only when it differs. The counts are compared first, so itemText(i)
        // stays in range. With A, B in the box, the names A, B leave it alone, while A, C differ
        // at index 1 and refill it.
        if (names.size() != mLayoutCombo->count() ||
            std::any_of(names.begin(), names.end(), [&, i = 0](const QString& name) mutable {
                // The counter lives in the lambda and moves on with each name, in step with the
                // order any_of walks the list.
                return mLayoutCombo->itemText(i++) != name;
            })) {
            mLayoutCombo->clear();
            mLayoutCombo->addItems(names);
        }
        // Set even when the names are the same, since the current layout can change alone. An
        // index of -1 leaves nothing selected.
        mLayoutCombo->setCurrentIndex(layouts.CurrentIndex());
    });
    // With a database already open, the list is asked for now. This follows the connection above,
    // so that a layoutsChanged sent on the way reaches the box.
    if (mApp.Commands().IsOpen())
        layouts.FillCombo();
    // Clears the mark after the set-up, so that the layout counts as unchanged until the user
    // alters the grid.
    layouts.SetChanged(false);
    return layoutBar;
}

// Sets up the ways to reach the program from outside its window. Both end in the window's own
// commands, so AddTaskCommands, AddFileCommands and AddHelpCommands must have run.
void MainWindow::BuildTrayAndHotKeys()
{
    // An action of its own, because it does more than the command: it brings the window back
    // first. Only the icon is borrowed.
    auto* trayNewTask = new QAction(Action(cmdNewTask)->icon(), QStringLiteral("New Task"), this);
    trayNewTask->setToolTip(QStringLiteral("New Task"));
    connect(trayNewTask, &QAction::triggered, this, [this] {
        mTray->Restore();
        // trigger() does nothing on a disabled action, so the rule of New Task holds here too.
        Action(cmdNewTask)->trigger();
    });
    // Forwards to the Exit command, with a caption and tooltip of its own that leave out the
    // shortcut.
    auto* trayExit = new QAction(QStringLiteral("Exit"), this);
    trayExit->setToolTip(QStringLiteral("Exit"));
    connect(trayExit, &QAction::triggered, this, [this] { Action(cmdExit)->trigger(); });
    mTray->SetMenuActions(Action(cmdAbout), Action(cmdHelp), trayNewTask, Action(cmdMinimize),
                          Action(cmdRestore), trayExit);

    // System-wide keys: bring the window back, hide it, create a task.
    mGrabber = CreateHotKeyGrabber();
    // The list keeps a plain pointer to the grabber. Members are destroyed in reverse order of
    // declaration, so mGrabber has to stay declared before mHotKeys.
    mHotKeys = std::make_unique<HotKeyList>(mGrabber.get());
    // The grabber's signals are connected before Load, so that a key refused while the list is
    // loading is reported to it.
    connect(mGrabber.get(), &HotKeyGrabber::hotKeyPressed, mHotKeys.get(), &HotKeyList::Fire);
    connect(mGrabber.get(), &HotKeyGrabber::refused, mHotKeys.get(), &HotKeyList::Refused);
    mHotKeys->Load(HotKeyFile());
    // The index is the position in the hot key list: 0 restores, 1 hides, 2 creates a task. Other
    // values do nothing. Changing the order of the list would change what the keys do.
    connect(mHotKeys.get(), &HotKeyList::pressed, this, [this](int index) {
        if (index == 0) {
            mTray->Restore();
        } else if (index == 1) {
            mTray->Minimize();
        } else if (index == 2) {
            // The window comes to the front only when it is already on the screen. Hidden or
            // minimized it stays so, and the task is created without it.
            if (isVisible() && !isMinimized()) {
                raise();
                activateWindow();
            }
            // A system-wide key arrives with no menu opened before it, so the rules are run here.
            // Otherwise trigger() would act on an enabled state that may be out of date.
            UpdateCommands();
            Action(cmdNewTask)->trigger();
        }
    });
}

// Builds a tool box in which each link is a button on a shared command action. It is made after
// the commands of the task and category areas, whose names it lists.
void MainWindow::BuildNavigationBar()
{
    // Groups of command links, on the left, hidden at first.
    mNavigationBar = new QDockWidget(QStringLiteral("Navigation Bar"), this);
    mNavigationBar->setObjectName(QStringLiteral("Navigation Bar"));
    auto* groups = new QToolBox(mNavigationBar);
    groups->setObjectName(QStringLiteral("NavigationGroups"));
    // Adds one page with a button per command. The lists passed in have no "-", since a separator
    // would become an empty button here.
    const auto addGroup = [this, groups](const QString& caption, const QStringList& links) {
        auto* page = new QWidget(groups);
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(4, 4, 4, 4);
        column->setSpacing(1);
        for (QAction* link : Commands(links)) {
            auto* button = new QToolButton(page);
            // The button takes text, icon, tooltip and enabled state from the action and follows
            // them when they change.
            button->setDefaultAction(link);
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            button->setAutoRaise(true);
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            button->setFocusPolicy(Qt::NoFocus);
            column->addWidget(button);
        }
        // Takes up the free height, so the buttons stay together at the top of the page.
        column->addStretch(1);
        // QToolBox puts each page in a scroll area of its own. Those are the frames found below,
        // so that loop has to come after the last group.
        groups->addItem(page, caption);
    };
    addGroup(QStringLiteral("General"),
             {QStringLiteral("actionNewDatabase"), QStringLiteral("actionOpenDatabase"),
              QStringLiteral("actionSaveDatabase"), QStringLiteral("actionPrint"),
              QStringLiteral("actionPrintPreview")});
    addGroup(QStringLiteral("Task Operations"),
             {QStringLiteral("actionNewTask"), QStringLiteral("actionEditTask"),
              QStringLiteral("actionDeleteTask"), QStringLiteral("actionTaskMoveUp"),
              QStringLiteral("actionTaskMoveDown"), QStringLiteral("actionPriorityUp"),
              QStringLiteral("actionDecreasePriority")});
    addGroup(QStringLiteral("Category Operations"),
             {QStringLiteral("actionAddCategory"), QStringLiteral("actionAddSubCategory"),
              QStringLiteral("actionEditCategory"), QStringLiteral("actionDeleteCategory"),
              QStringLiteral("actionCategoryMoveUp"), QStringLiteral("actionCategoryMoveDown"),
              QStringLiteral("actionSortCategories"), QStringLiteral("actionCategoryOutdent"),
              QStringLiteral("actionCategoryIndent"), QStringLiteral("actionSetFilterByCategory")});
    // The pages hold links for the mouse alone (the menus have every
    // command): their frames are no stops for Tab.
    for (QScrollArea* frame : groups->findChildren<QScrollArea*>())
        frame->setFocusPolicy(Qt::NoFocus);
    mNavigationBar->setWidget(groups);
    addDockWidget(Qt::LeftDockWidgetArea, mNavigationBar);
    // Hidden after docking, so the panel already has its place on the left when the Panels menu
    // first shows it.
    mNavigationBar->hide();
}

// Builds the two command toolbars and puts the layout bar behind them. The returned order is the
// order in the Toolbars menu.
QList<QToolBar*> MainWindow::BuildToolbars(QToolBar* layoutBar)
{
    auto* main = addToolBar(QStringLiteral("Main"));
    main->setObjectName(QStringLiteral("Main"));
    main->addActions(Commands({QStringLiteral("actionNewDatabase")}));
    // Made by hand, because the recent files belong to this button alone. A menu set on the shared
    // action would turn Open into a submenu in the File menu as well.
    auto* openButton = new QToolButton(main);
    openButton->setDefaultAction(Action(cmdOpenDatabase));
    mRecent = new QMenu(openButton);
    // Filled on opening, so databases opened since the last time can be listed.
    connect(mRecent, &QMenu::aboutToShow, this, &MainWindow::FillRecentMenu);
    openButton->setMenu(mRecent);
    // The button itself opens the file dialog; the arrow beside it shows the recent files.
    openButton->setPopupMode(QToolButton::MenuButtonPopup);
    openButton->setFocusPolicy(Qt::NoFocus); // Tab goes between the grid and the panels
    main->addWidget(openButton);
    main->addActions(
        Commands({QStringLiteral("actionSaveDatabase"), QStringLiteral("-"),
                  QStringLiteral("actionPrint"), QStringLiteral("actionPrintPreview")}));
    auto* taskBar = addToolBar(QStringLiteral("Tasks"));
    taskBar->setObjectName(QStringLiteral("Tasks"));
    taskBar->addActions(Commands(
        {QStringLiteral("actionNewTask"), QStringLiteral("actionEditTask"),
         QStringLiteral("actionDeleteTask"), QStringLiteral("-"), QStringLiteral("actionFindTasks"),
         QStringLiteral("-"), QStringLiteral("actionTaskMoveDown"),
         QStringLiteral("actionTaskMoveUp"), QStringLiteral("-"),
         QStringLiteral("actionDecreasePriority"), QStringLiteral("actionPriorityUp"),
         QStringLiteral("-"), QStringLiteral("actionShowNotes")}));
    // The layout box comes after the command toolbars.
    removeToolBar(layoutBar);
    // BuildLayoutBar added this bar before the others existed. Taking it out and adding it again
    // places it at the end.
    addToolBar(layoutBar);
    // removeToolBar() also hides the bar, and adding it again does not undo that.
    layoutBar->show();
    for (QToolBar* bar : {main, taskBar, layoutBar})
        bar->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    return {main, taskBar, layoutBar};
}

// Fills the menu bar and keeps the two export submenus for the context menus. The panels, the
// toolbars, both boxes and the submenus of BuildTaskMenus must exist, since their pointers are
// used here without a test.
void MainWindow::BuildMenuBar(const QList<QToolBar*>& toolbars)
{
    // Lets the lists below be written as plain literals; Commands() takes a QStringList.
    const auto L = [](std::initializer_list<const char*> names) {
        QStringList list;
        for (const char* name : names)
            list << QString::fromLatin1(name);
        return list;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addActions(Commands(
        L({"actionNewDatabase", "actionOpenDatabase", "actionSaveDatabase", "actionSaveAs",
           "actionDatabaseSaveCopyAs", "actionRestoreBackup", "-", "actionSyncNow", "-"})));
    file->addMenu(QStringLiteral("Import"))
        ->addActions(
            Commands(L({"actionImportCSV", "actionImportICalendar", "actionImportTaskwarrior"})));
    // Kept in a member because the grid's context menu shows this same submenu.
    mExportMenu = file->addMenu(QStringLiteral("Export"));
    mExportMenu->addActions(Commands(L({"actionExportCSV"})));
    mExportMenu->addMenu(QStringLiteral("Export to iCalendar"))
        ->addActions(Commands(L({"actionExportICalendarView", "actionExportICalendarCategory",
                                 "actionExportICalendarAll"})));
    mExportMenu->addActions(Commands(L({"-", "actionExportViewToExcel", "actionExportViewToHTML",
                                        "actionExportViewToText", "actionExportViewToXML"})));
    file->addActions(Commands(L({"-", "actionPrintPreview", "actionPrint", "-", "actionExit"})));

    // This menu is not among those refreshed on opening at the end. Its two commands follow
    // UndoCommands::changed, which AddEditCommands connects to a scheduled update.
    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->addActions(Commands(L({"actionUndo", "actionRedo"})));

    auto* viewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    mStyleSheets = new QComboBox(viewMenu);
    mStyleSheets->setObjectName(QStringLiteral("cbStyleSheets"));
    mStyleSheets->setToolTip(QStringLiteral("Style Sheets"));
    // Filled before the signal is connected: the first item added to an empty box becomes current,
    // and that would already apply a style.
    mStyleSheets->addItems(GridStyleNames());
    connect(mStyleSheets, &QComboBox::currentTextChanged, this,
            [this](const QString& name) { ApplyGridStyle(mGrid, name); });
    // The widget action becomes the owner of the box and shows it as a line of the menu.
    auto* styles = new QWidgetAction(viewMenu);
    styles->setDefaultWidget(mStyleSheets);
    viewMenu->addAction(styles);
    // "Minimize To Tray" stands in the menu while Esc is meant to hide.
    viewMenu->addActions(Commands(L({"actionShowNotes", "actionAlwaysExpand", "actionExpandAll",
                                     "actionCollapseAll", "-", "actionMinimizeToTray", "-"})));
    // Each entry is the toolbar's own toggle action, so its check mark follows the bar even when
    // it is shown or hidden elsewhere.
    QMenu* toolbarsMenu = viewMenu->addMenu(QStringLiteral("Toolbars"));
    for (QToolBar* bar : toolbars)
        toolbarsMenu->addAction(bar->toggleViewAction());
    QMenu* panels = viewMenu->addMenu(QStringLiteral("Panels"));
    panels->setObjectName(QStringLiteral("Panels"));
    // Needs the five docks: BuildNavigationBar and BuildFilterBar have made two of them, the
    // others come from outside this function.
    for (QDockWidget* panel : {mNavigationBar, mNoteBar, mCategoriesBar, mFiltersBar, mSearchBar})
        panels->addAction(panel->toggleViewAction());
    viewMenu->addActions(Commands(L({"actionColumns"})));
    QMenu* columnsMenu = viewMenu->addMenu(QStringLiteral("Tasks List Columns"));
    columnsMenu->setObjectName(QStringLiteral("Tasks List Columns"));
    // The grid fills the menu each time it opens, so the entries match the columns of that moment.
    connect(columnsMenu, &QMenu::aboutToShow, this,
            [this, columnsMenu] { mGrid->FillColumnMenu(columnsMenu); });
    QMenu* layoutMenu = viewMenu->addMenu(QStringLiteral("Column Layouts"));
    layoutMenu->setObjectName(QStringLiteral("mnuColumnLayouts"));
    // The same choice as the toolbar's box, with the save and delete commands below it, so layouts
    // can be reached with the toolbar hidden.
    MirrorBox(layoutMenu, mLayoutCombo,
              Commands(L({"actionSaveColumnLayout", "actionDeleteColumnLayout"})));

    QMenu* tasks = menuBar()->addMenu(QStringLiteral("&Tasks"));
    tasks->addActions(
        Commands(L({"actionNewTask", "actionEditTask", "actionDeleteTask",
                    "actionTaskView_DuplicateTask", "-", "actionTaskView_CopyTasks",
                    "actionTaskView_PasteTasks", "-", "actionTaskMoveUp", "actionTaskMoveDown",
                    "actionPriorityUp", "actionDecreasePriority", "-", "actionClearSorting"})));
    QMenu* taskFilter = tasks->addMenu(QStringLiteral("Task Filter"));
    taskFilter->addActions(Commands(L({"actionFilterClear"})));
    // The submenu is shown here and in the context menu. addMenu() with an existing menu does not
    // take ownership, so it can stand in both.
    taskFilter->addMenu(mTaskFilterPresets);
    // Connected once, for the submenu itself, so it is rebuilt from whichever menu it is opened.
    MirrorBox(mTaskFilterPresets, mFilterPresets, {});
    tasks->addActions(Commands(
        L({"-", "actionPasteFromClipboard", "actionFindTasks", "-", "actionSetDueDateForTasks"})));
    tasks->addMenu(mChangeCategory);
    tasks->addMenu(mChangeStatus);

    QMenu* categories = menuBar()->addMenu(QStringLiteral("&Categories"));
    categories->addActions(Commands(L(
        {"actionAddCategory", "actionAddSubCategory", "actionEditCategory", "actionDeleteCategory",
         "-", "actionCategoryOutdent", "actionCategoryIndent", "-", "actionCategoryMoveUp",
         "actionCategoryMoveDown", "actionSortCategories", "-", "actionSetFilterByCategory",
         "actionCategoryTree_SetFilterByParentOnly", "actionCategoryFilterClear", "-"})));
    // Kept in a member for the category tree's context menu, which shows the same submenu.
    mExportCategoryMenu = categories->addMenu(QStringLiteral("Export Category"));
    mExportCategoryMenu->addActions(
        Commands(L({"actionExportCategoryToExcel", "actionExportCategoryToHTML",
                    "actionExportCategoryToTxt"})));
    categories->addActions(Commands(L({"actionCategoryPreview", "actionCategoryPrint"})));

    menuBar()->addMenu(QStringLiteral("T&ools"))->addActions(Commands(L({"actionOptions"})));
    menuBar()
        ->addMenu(QStringLiteral("&Help"))
        ->addActions(Commands(L({"actionHelp", "actionShowTips", "actionAbout"})));
    // Menus bring their commands up to date as they open.
    for (QMenu* menu : {file, tasks, categories, viewMenu})
        connect(menu, &QMenu::aboutToShow, this, &MainWindow::UpdateCommands);
}

// Connects the menu once and builds nothing yet: the entries are made from the box at each
// opening, so the menu needs no word of changes to the box. The list `after` is captured by value,
// because the caller's is gone by then.
void MainWindow::MirrorBox(QMenu* menu, QComboBox* box, const QList<QAction*>& after)
{
    // A toolbar's box as a list in a menu, its current entry checked.
    connect(menu, &QMenu::aboutToShow, this, [menu, box, after] {
        // Deletes the entries and the separator of the last opening, which belong to the menu. The
        // actions in `after` have other owners and are merely taken out, to be added again below.
        menu->clear();
        for (int i = 0; i < box->count(); ++i) {
            QAction* entry = menu->addAction(box->itemText(i));
            entry->setCheckable(true);
            // The index tells apart entries with the same text. The text is compared too, so
            // nothing is checked while an editable box shows something else than its current item.
            // With index -1 no entry matches.
            entry->setChecked(i == box->currentIndex() && box->currentText() == box->itemText(i));
            connect(entry, &QAction::triggered, box, [box, i] {
                box->setCurrentIndex(i);
                // setCurrentIndex() does not send activated, the signal that stands for a user's
                // choice, as ChooseLayout expects. It is therefore sent here: the third entry
                // selects index 2 and then reports 2.
                Q_EMIT box->activated(i);
            });
        }
        // Without further commands the separator is left out too, so the menu does not end in a
        // line.
        if (!after.isEmpty()) {
            menu->addSeparator();
            menu->addActions(after);
        }
    });
}

// Builds the context menus of the grid and the category tree and connects them to the views.
// Several submenus are those of the menu bar, shown a second time, so their contents and state
// agree in both places.
void MainWindow::BuildContextMenus()
{
    const auto L = [](std::initializer_list<const char*> names) {
        QStringList list;
        for (const char* name : names)
            list << QString::fromLatin1(name);
        return list;
    };
    mTaskMenu = new QMenu(this);
    mTaskMenu->addActions(Commands(
        L({"actionNewTask", "actionEditTask", "actionDeleteTask", "actionTaskView_DuplicateTask",
           "-", "actionTaskView_CopyTasks", "actionTaskView_PasteTasks", "-", "actionTaskMoveUp",
           "actionTaskMoveDown", "-", "actionPriorityUp", "actionDecreasePriority", "-"})));
    mTaskMenu->addMenu(mTaskFilterPresets);
    mTaskMenu->addActions(Commands(L({"-", "actionPasteFromClipboard", "-"})));
    mTaskMenu->addMenu(mChangeStatus);
    mTaskMenu->addMenu(mChangeCategory);
    mTaskMenu->addActions(Commands(L({"actionSetDueDateForTasks", "-"})));
    // The File menu's export submenu, still owned by that menu.
    mTaskMenu->addMenu(mExportMenu);
    mTaskMenu->addActions(
        Commands(L({"-", "actionAlwaysExpand", "actionExpandAll", "actionCollapseAll"})));
    connect(mTaskMenu, &QMenu::aboutToShow, this, [this] {
        // Yesterday, silently: any pick, today's included, is a change.
        const QSignalBlocker quiet(mDueDate);
        mDueDate->setSelectedDate(QDate::currentDate().addDays(-1));
        UpdateCommands();
    });
    // For a scrolling view the signal gives the position relative to the viewport, not to the view
    // with its header. Mapping and indexAt() therefore both use viewport coordinates.
    connect(mGrid->View(), &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QPoint at = mGrid->View()->viewport()->mapToGlobal(pos);
        const QModelIndex row = mGrid->View()->indexAt(pos);
        // A click below the last row gives an invalid index. That is tested first, so RowKindOf()
        // sees real rows only, and the empty area gets the task menu.
        if (row.isValid() && mGrid->Model()->RowKindOf(row) == TaskGridModel::GroupRow)
            mGrid->GroupRowMenu(row)->exec(at);
        else
            mTaskMenu->popup(at);
    });

    mTreeMenu = new QMenu(this);
    mTreeMenu->addActions(Commands(L({"actionAddCategory",
                                      "actionAddSubCategory",
                                      "actionEditCategory",
                                      "actionDeleteCategory",
                                      "-",
                                      "actionCategoryOutdent",
                                      "actionCategoryIndent",
                                      "-",
                                      "actionCategoryMoveUp",
                                      "actionCategoryMoveDown",
                                      "actionSortCategories",
                                      "-",
                                      "actionTaskView_PasteTasks",
                                      "-",
                                      "actionCategoryExpandAll",
                                      "actionCategoryCollapseAll",
                                      "-",
                                      "actionSetFilterByCategory",
                                      "actionCategoryTree_SetFilterByParentOnly",
                                      "actionCategoryFilterClear",
                                      "-"})));
    // The Categories menu's export submenu, shown here as well.
    mTreeMenu->addMenu(mExportCategoryMenu);
    mTreeMenu->addActions(Commands(L({"actionCategoryPrint", "actionCategoryPreview"})));
    connect(mTreeMenu, &QMenu::aboutToShow, this, &MainWindow::UpdateCommands);
    // Mapped from the viewport, as for the grid, so the menu opens at the pointer and not shifted
    // by the header.
    connect(mTree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { mTreeMenu->popup(mTree->viewport()->mapToGlobal(pos)); });
}

// Registers the commands on the database file, with Quick Add, Sync Now and Exit. New, Open and
// Restore work with no database open; saving needs one that also has a file.
void MainWindow::AddFileCommands()
{
    const auto open = [this] { return mApp.Commands().IsOpen(); };
    // An open database is not enough: without a last opened path there is no file to save to.
    // `open` is captured by copy, since the rule outlives this function.
    const auto saveable = [this, open] { return open() && !mApp.Props().LastOpened().isEmpty(); };
    const auto always = [] { return true; };
    // Captured by reference in the rows below, so the object, which belongs to the AppContext, has
    // to outlive the commands.
    DatabaseCommands& database = mApp.Commands();
    QStyle* s = style();
    AddRows(
        *mCommands,
        {
            {cmdNewDatabase,
             "actionNewDatabase",
             "New Database ...",
             {},
             always,
             [&database] { database.NewDatabase(); },
             s->standardIcon(QStyle::SP_FileIcon)},
            {cmdOpenDatabase, "actionOpenDatabase", "Open Database ...", Keys(Qt::CTRL | Qt::Key_O),
             always, [&database] { database.OpenDatabaseCommand(); },
             s->standardIcon(QStyle::SP_DirOpenIcon)},
            {cmdSaveDatabase, "actionSaveDatabase", "Save Database", Keys(Qt::CTRL | Qt::Key_S),
             saveable,
             [this] {
                 // A note still being edited is put into its task first, or the file would be
                 // written without the latest text.
                 if (mApp.Notes().CanApply())
                     mApp.Notes().Apply();
                 mApp.Commands().SaveDatabase();
             },
             s->standardIcon(QStyle::SP_DialogSaveButton)},
            {cmdSaveAs,
             "actionSaveAs",
             "Save As...",
             {},
             saveable,
             [&database] { database.SaveAs(false); }},
            {cmdSaveCopyAs, "actionDatabaseSaveCopyAs", "Save Copy As ...",
             Keys(Qt::CTRL | Qt::SHIFT | Qt::Key_S), saveable,
             [&database] { database.SaveAs(true); }},
            {cmdQuickAdd, "actionQuickAdd", "Quick Add", Keys(Qt::CTRL | Qt::Key_L), open,
             [this] {
                 mQuickAdd->Line()->setFocus(Qt::ShortcutFocusReason);
                 // With the old text selected, typing replaces it at once.
                 mQuickAdd->Line()->selectAll();
             }},
            {cmdRestoreBackup,
             "actionRestoreBackup",
             "Restore from Backup...",
             {},
             always,
             [&database] { database.RestoreFromBackup(); }},
            {cmdSyncNow, "actionSyncNow", "Sync Now", Keys(Qt::Key_F9),
             [this] { return mApp.Sync().CanSyncNow(); },
             [this] {
                 // As for saving: the edited note is applied first, so the sync works with its
                 // latest text.
                 if (mApp.Notes().CanApply())
                     mApp.Notes().Apply();
                 mApp.Sync().SyncNow();
             }},
            {cmdExit, "actionExit", "Exit", Keys(Qt::ALT | Qt::Key_F4), always,
             [this] { close(); }},
        });
}

// Registers import, export and printing. The grid and the tree have parallel sets of commands with
// partly equal captions, such as "Print" twice; object names and hints tell them apart.
void MainWindow::AddImportExportCommands()
{
    const auto open = [this] { return mApp.Commands().IsOpen(); };
    // Called while the table is built, it returns the function the command will run. The format is
    // fixed now, while model and shown columns are read when the command runs, so the export
    // matches the view of that moment.
    const auto exportView = [this](ExportFormat format) {
        return [this, format] {
            // The source is a temporary that lives until Export returns, so the exporter can use
            // it during the call but not keep it.
            mExporter->Export(*GridExportSource(*mGrid->Model(), ShownColumns(*mGrid->Header()),
                                                mApp.ApplicationTitle()),
                              format);
        };
    };
    // The same for the category tree, with its own model and header and a fixed title in place of
    // the application's.
    const auto exportTree = [this](ExportFormat format) {
        return [this, format] {
            mExporter->Export(*TreeExportSource(*mTree->model(), ShownColumns(*mTree->header()),
                                                QStringLiteral("Categories")),
                              format);
        };
    };
    AddRows(
        *mCommands,
        {
            {cmdImportCsv,
             "actionImportCSV",
             "Import from CSV",
             {},
             open,
             [this] { mExporter->ImportCsv(); }},
            {cmdExportCsv,
             "actionExportCSV",
             "Export to CSV",
             {},
             open,
             [this] { mExporter->ExportCsv(); }},
            {cmdImportICalendar,
             "actionImportICalendar",
             "Import from iCalendar...",
             {},
             open,
             [this] { mExporter->ImportICalendar(); }},
            {cmdImportTaskwarrior,
             "actionImportTaskwarrior",
             "Import from Taskwarrior...",
             {},
             open,
             [this] { mExporter->ImportTaskwarrior(); }},
            {cmdExportICalendarView,
             "actionExportICalendarView",
             "Tasks in View...",
             {},
             open,
             [this] { mExporter->ExportICalendar(GridTasks(*mGrid->Model())); }},
            {cmdExportICalendarCategory,
             "actionExportICalendarCategory",
             "Category with Sub-categories...",
             {},
             [this] { return mApp.Commands().IsOpen() && mApp.CategoryTree().SelectedCategory(); },
             [this] { mExporter->ExportICalendarOf(mApp.CategoryTree().SelectedCategory()); }},
            {cmdExportICalendarAll,
             "actionExportICalendarAll",
             "All Tasks...",
             {},
             open,
             [this] { mExporter->ExportICalendarAll(); }},
            {cmdExportViewToExcel,
             "actionExportViewToExcel",
             "Export View to Excel",
             {},
             open,
             exportView(ExportFormat::Spreadsheet)},
            {cmdExportViewToHtml,
             "actionExportViewToHTML",
             "Export View to HTML",
             {},
             open,
             exportView(ExportFormat::Html)},
            {cmdExportViewToText,
             "actionExportViewToText",
             "Export View to Text",
             {},
             open,
             exportView(ExportFormat::Text)},
            {cmdExportViewToXml,
             "actionExportViewToXML",
             "Export View to XML",
             {},
             open,
             exportView(ExportFormat::Xml)},
            {cmdExportCategoryToExcel,
             "actionExportCategoryToExcel",
             "Export View To Excel",
             {},
             open,
             exportTree(ExportFormat::Spreadsheet),
             {},
             "Export Category View To Excel"},
            {cmdExportCategoryToHtml,
             "actionExportCategoryToHTML",
             "Export View To HTML",
             {},
             open,
             exportTree(ExportFormat::Html),
             {},
             "Export Category View To HTML"},
            {cmdExportCategoryToText,
             "actionExportCategoryToTxt",
             "Export View To Text",
             {},
             open,
             exportTree(ExportFormat::Text),
             {},
             "Export Category View To Text"},
            // Printing
            {cmdPrint, "actionPrint", "Print", Keys(Qt::CTRL | Qt::Key_P), open,
             [this] { PrintReport(0, false); },
             QIcon::fromTheme(QStringLiteral("document-print"), Icons::Print())},
            {cmdPrintPreview,
             "actionPrintPreview",
             "Print Preview",
             {},
             open,
             [this] { PrintReport(0, true); },
             QIcon::fromTheme(QStringLiteral("document-print-preview"), Icons::PrintPreview())},
            {cmdCategoryPrint,
             "actionCategoryPrint",
             "Print",
             {},
             open,
             [this] { PrintReport(1, false); },
             {},
             "Category Tree Print"},
            {cmdCategoryPreview,
             "actionCategoryPreview",
             "Preview",
             {},
             open,
             [this] { PrintReport(1, true); },
             {},
             "Category Tree Preview"},
        });
}

// Registers Undo and Redo and keeps their state current in two ways: at once after a step, and by
// a scheduled update when the history changes through anything else.
void MainWindow::AddEditCommands()
{
    UndoCommands& history = mApp.Undo();
    // step(true) gives the function for Undo, step(false) the one for Redo.
    const auto step = [this, &history](bool undo) {
        return [this, &history, undo] {
            undo ? history.Undo() : history.Redo();
            // Run directly and not scheduled, so that both commands are right before the next key
            // press: after the last possible undo, Undo is already disabled and Redo enabled.
            UpdateCommands();
        };
    };
    AddRows(*mCommands, {
                            {cmdUndo, "actionUndo", "Undo", QKeySequence(QKeySequence::Undo),
                             [&history] { return history.CanUndo(); }, step(true),
                             QIcon::fromTheme(QStringLiteral("edit-undo"))},
                            {cmdRedo, "actionRedo", "Redo", Keys(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
                             [&history] { return history.CanRedo(); }, step(false),
                             QIcon::fromTheme(QStringLiteral("edit-redo"))},
                        });
    // A row holds one key, so the second one is set here. setShortcuts() replaces the list, which
    // is why Ctrl+Shift+Z is named again.
    Action(cmdRedo)->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    // Scheduled, because one action can change the history several times; the rules then run once
    // for the burst.
    connect(&history, &UndoCommands::changed, this, &MainWindow::ScheduleCommandUpdate);
}

// Registers the commands on tasks. Most rows pair a rule of the task view controller with the
// method it guards, so what is allowed is decided there and not in the window.
void MainWindow::AddTaskCommands()
{
    // The rows capture this reference, so the controller has to live as long as the commands.
    TaskViewController& view = mApp.TaskView();
    const auto open = [this] { return mApp.Commands().IsOpen(); };
    QStyle* s = style();
    AddRows(*mCommands,
            {
                {cmdNewTask, "actionNewTask", "Create Task", Keys(Qt::Key_Insert),
                 [&view] { return view.CanCreateTask(); }, [&view] { view.NewTask(); },
                 s->standardIcon(QStyle::SP_FileDialogNewFolder)},
                {cmdEditTask, "actionEditTask", "Edit Task", Keys(Qt::Key_F4),
                 [&view] { return view.CanEditTask(); }, [&view] { view.EditFocusedTask(); },
                 s->standardIcon(QStyle::SP_FileDialogDetailedView)},
                {cmdFindTasks, "actionFindTasks", "Find Task(s)", Keys(Qt::CTRL | Qt::Key_F),
                 [this, open] { return open() && mApp.SearchResults().CanFindTasks(); },
                 [this] { mApp.SearchResults().FindTasks(); }, Icons::Find()},
                {cmdDeleteTask, "actionDeleteTask", "Delete Task(s)", Keys(Qt::Key_Delete),
                 [&view] { return view.CanDeleteTasks(); }, [&view] { view.DeleteTasks(); },
                 s->standardIcon(QStyle::SP_TrashIcon), "Delete Task(s) (Del)"},
                {cmdTaskMoveUp, "actionTaskMoveUp", "Task Move Up", Keys(Qt::CTRL | Qt::Key_Up),
                 [&view] { return view.CanMoveUp(); }, [&view] { view.MoveFocusedTask(true); },
                 s->standardIcon(QStyle::SP_ArrowUp)},
                {cmdTaskMoveDown, "actionTaskMoveDown", "Task Move Down",
                 Keys(Qt::CTRL | Qt::Key_Down), [&view] { return view.CanMoveDown(); },
                 [&view] { view.MoveFocusedTask(false); }, s->standardIcon(QStyle::SP_ArrowDown)},
                {cmdPriorityUp, "actionPriorityUp", "Increase Priority",
                 Keys(Qt::CTRL | Qt::SHIFT | Qt::Key_Up),
                 [&view] { return view.CanChangePriority(true); },
                 [&view] { view.ChangePriority(true); }, Icons::Priority(4)},
                {cmdPriorityDown, "actionDecreasePriority", "Decrease Priority",
                 Keys(Qt::CTRL | Qt::SHIFT | Qt::Key_Down),
                 [&view] { return view.CanChangePriority(false); },
                 [&view] { view.ChangePriority(false); }, Icons::Priority(0)},
                {cmdClearSorting,
                 "actionClearSorting",
                 "Clear Sorting",
                 {},
                 open,
                 [&view] { view.ClearSorting(); }},
                {cmdFilterClear, "actionFilterClear", "Clear Filter", Keys(Qt::CTRL | Qt::Key_F9),
                 [&view] { return view.HasFilterConditions(); }, [&view] { view.ClearFilter(); }},
                {cmdPasteNewTasks,
                 "actionPasteFromClipboard",
                 "Paste New Task(s)",
                 {},
                 [&view] { return view.CanPasteNewTasks(); },
                 [&view] { view.PasteNewTasks(); },
                 {},
                 "Paste New Task(s) from text of clipboard"},
                // Its menu holds the calendar; choosing it alone does nothing.
                {cmdSetDueDate,
                 "actionSetDueDateForTasks",
                 "Set Due Date for selected tasks",
                 {},
                 [&view] { return view.CanSetDueDate(); },
                 [] {}},
            });
    // Adds the controller's own commands to the same registry, among them duplicate, copy and
    // paste, which the menus list under names beginning with "actionTaskView_".
    view.AddCommands(*mCommands);
}

// Registers what changes the look of the grid. Expand All and Collapse All are disabled while
// Always Expand is on, since it fixes the state they would change.
void MainWindow::AddViewCommands()
{
    const auto open = [this] { return mApp.Commands().IsOpen(); };
    const auto always = [] { return true; };
    AddRows(
        *mCommands,
        {
            {cmdAlwaysExpand,
             "actionAlwaysExpand",
             "Always Expand",
             {},
             open,
             [this] { mGrid->SetAlwaysExpand(Action(cmdAlwaysExpand)->isChecked()); }},
            {cmdExpandAll, "actionExpandAll", "Expand All", Keys(Qt::CTRL | Qt::ALT | Qt::Key_E),
             [this, open] { return open() && !mGrid->AlwaysExpand(); },
             [this] { mGrid->ExpandAll(); }},
            {cmdCollapseAll, "actionCollapseAll", "Collapse All",
             Keys(Qt::CTRL | Qt::ALT | Qt::Key_C),
             [this, open] { return open() && !mGrid->AlwaysExpand(); },
             [this] { mGrid->CollapseAll(); }},
            {cmdShowNotes, "actionShowNotes", "Show Notes", Keys(Qt::CTRL | Qt::Key_N), always,
             [this] { mGrid->SetPreview(Action(cmdShowNotes)->isChecked()); }, Icons::Note()},
            {cmdColumns,
             "actionColumns",
             "Columns...",
             {},
             open,
             [this] { mGrid->ShowColumnChooser(); },
             {},
             "Setup Columns"},
            {cmdSaveColumnLayout,
             "actionSaveColumnLayout",
             "Save Current Column Layout...",
             {},
             open,
             [this] { mApp.ColumnLayouts().SaveCurrentAsAsk(); },
             style()->standardIcon(QStyle::SP_DialogSaveButton)},
            {cmdDeleteColumnLayout,
             "actionDeleteColumnLayout",
             "Delete Column Layout",
             {},
             [this, open] { return open() && mApp.ColumnLayouts().CanDelete(); },
             [this] { mApp.ColumnLayouts().DeleteCurrent(); },
             style()->standardIcon(QStyle::SP_TrashIcon)},
        });
    // A row has no field for this. Once checkable, the action switches before it sends triggered,
    // so the command's isChecked() reads the new state.
    Action(cmdAlwaysExpand)->setCheckable(true);
    QAction* notes = Action(cmdShowNotes);
    notes->setCheckable(true);
    // Starts from what the grid shows. setChecked() does not send triggered, so this does not run
    // the command.
    notes->setChecked(mGrid->View()->Preview());
}

// The category controller registers its commands; this method then adjusts them for the window and
// fills the panel's toolbar. The toolbar must have been made before.
void MainWindow::AddCategoryCommands()
{
    using C = CategoryTreeController;
    // The returned actions serve twice: the tree gives them their icons, then the toolbar is
    // filled from them.
    const std::vector<QAction*> actions = mApp.CategoryTree().AddCommands(*mCommands, false);
    mTree->SetCommandIcons(actions);
    QAction* add = Action(C::cmdAddCategory);
    add->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    // The tooltip names the shortcut, so it is made anew after the key was set; the earlier one
    // could not know of Ctrl+G.
    add->setToolTip(CommandRegistry::Hint(add->text(), add->shortcut()));
    // The prefix matters: plain cmdExpandAll and cmdCollapseAll are the grid's commands. The
    // tooltips name the categories for the same reason.
    Action(C::cmdExpandAll)->setToolTip(QStringLiteral("Categories - Expand All"));
    Action(C::cmdCollapseAll)->setToolTip(QStringLiteral("Categories - Collapse All"));
    // The panel's toolbar: add, add sub, edit, delete, then the moves; the
    // panel is never narrower than it.
    CategoryTree::FillToolbar(mCategoriesToolbar, actions,
                              {C::cmdAddCategory, C::cmdAddSubCategory, C::cmdEditCategory,
                               C::cmdDeleteCategory, C::cmdMoveUp, C::cmdMoveDown, C::cmdOutdent,
                               C::cmdIndent});
    // Measured after the toolbar is filled, since its size hint depends on the buttons. The larger
    // width wins: a minimum of 150 with a toolbar of 220 becomes 220, while one of 300 stays.
    mCategoriesBar->setMinimumWidth(
        std::max(mCategoriesBar->minimumWidth(), mCategoriesToolbar->sizeHint().width()));
}

// Registers help, options and the commands that hide the window or bring it back. Minimize and
// Restore have opposite rules, so one of the two is enabled at a time. Esc hides the window only
// with its option on; otherwise the action is disabled and leaves the key to others.
void MainWindow::AddHelpCommands()
{
    const auto always = [] { return true; };
    AddRows(
        *mCommands,
        {
            {cmdHelp, "actionHelp", "Help", Keys(Qt::Key_F1), always, [this] { ShowHelp(); }},
            {cmdShowTips, "actionShowTips", "Tip of The Day", {}, always, [this] { ShowTips(); }},
            {cmdAbout,
             "actionAbout",
             "About",
             {},
             always,
             [this] { AboutDialog(mApp.ApplicationTitle(), this).exec(); }},
            {cmdOptions, "actionOptions", "Options...", {}, always, [this] { ShowOptions(); }},
            // Leaving and coming back: the notification area, or the task bar.
            {cmdMinimize,
             "actionMinimize",
             "Minimize",
             {},
             [this] { return !mTray->IsMinimized(); },
             [this] { mTray->Minimize(); }},
            {cmdRestore,
             "actionRestore",
             "Restore",
             {},
             [this] { return mTray->IsMinimized(); },
             [this] { mTray->Restore(); }},
            {cmdMinimizeToTray, "actionMinimizeToTray", "Minimize To Tray", Keys(Qt::Key_Escape),
             [this] { return mApp.Props().MinimizeByEsc() && !mTray->IsMinimized(); },
             [this] { mTray->Minimize(); }},
        });
}

// Opens the help page in the web browser. There are two ways to fail, each with its own message:
// the page is missing, or no program takes it.
void MainWindow::ShowHelp()
{
    // The file is named after the application title, so the title and the name of the installed
    // page have to agree.
    const QString guide =
        mApp.Folders().HelpFile(mApp.ApplicationTitle() + QStringLiteral(".html"));
    // Tested before opening, so that a failure of openUrl() can be put down to the browser and not
    // to a missing page.
    if (!QFileInfo::exists(guide))
        mApp.Prompt().ErrorAbout(QStringLiteral("The help file is missing."), guide);
    else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(guide)))
        mApp.Prompt().Information(QStringLiteral("No web browser was found to show the help. The "
                                                 "help is the page %1; open it in a web browser.")
                                      .arg(QDir::toNativeSeparators(guide)));
}

} // namespace quill
