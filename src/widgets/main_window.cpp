#include "main_window.h"

#include "base/settings.h"
#include "kernel/clipboard.h"
#include "kernel/icalendar.h"
#include "kernel/quick_entry.h"
#include "model/category_manager.h"
#include "model/task.h"
#include "model/task_fields.h"
#include "model/task_manager.h"
#include "model/undo_journal.h"
#include "platform/hot_key_grabber.h"
#include "presentation/hot_keys.h"
#include "presentation/icons.h"
#include "presentation/task_data_source.h"
#include "presentation/task_grid_model.h"
#include "widgets/app_context.h"
#include "widgets/category_tree_controller.h"
#include "widgets/filter_property_grid.h"
#include "widgets/grid_styles.h"
#include "widgets/help_windows.h"
#include "widgets/options_dialog.h"
#include "widgets/quick_add_bar.h"
#include "widgets/report_printer.h"
#include "widgets/task_grid.h"
#include "widgets/task_view_controller.h"
#include "widgets/today_calendar.h"
#include "widgets/tray_controller.h"
#include "widgets/view_exporter.h"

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

namespace {

QString Hint(const QString& caption, const QKeySequence& shortcut)
{
    QString text = caption;
    text.remove(QStringLiteral("..."));
    text = text.trimmed();
    if (!shortcut.isEmpty())
        text += QStringLiteral(" (%1)").arg(shortcut.toString(QKeySequence::NativeText));
    return text;
}

} // namespace

MainWindow::MainWindow(AppContext& dm, QWidget* parent)
    : QMainWindow(parent), mDm(dm), mCommands(new ActionPropertiesHelper(this)),
      mCommandUpdate(new QTimer(this))
{
    mCommandUpdate->setSingleShot(true);
    mCommandUpdate->setInterval(0);
    connect(mCommandUpdate, &QTimer::timeout, this, &MainWindow::UpdateCommands);
    mDm.Dialogs().SetMainWindow(this);
    mDm.Prompt().SetParent(this);
    setWindowIcon(Icons::Program());
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);

    TaskViewController& taskView = mDm.TaskView();
    mGrid = new TaskGrid(taskView.GetTaskDataSource(), this);
    mGrid->View()->SetRowHeight(mDm.Props().GridRowHeight());
    mGrid->View()->setAccessibleName(QStringLiteral("Tasks"));
    mGrid->View()->setAccessibleDescription(
        QStringLiteral("The tasks that pass the current filter. Space ticks the focused task "
                       "done, Enter opens it, F2 renames it, Insert adds a task."));
    auto* tasksPanel = new QWidget(this);
    auto* tasksLayout = new QVBoxLayout(tasksPanel);
    tasksLayout->setContentsMargins(0, 0, 0, 0);
    tasksLayout->setSpacing(0);
    mQuickAdd = new QuickAddBar(tasksPanel);
    mQuickAdd->Add = [this](const QuickEntry& entry) {
        QString error;
        if (!mDm.GetKernel().IsOpen())
            return QStringLiteral("No to-do list is open.");
        if (Task* task = entry.AddTo(mDm.GetKernel(), mDm.CategoryTree().SelectedCategory(), error))
            mDm.TaskView().SetFocusedTask(task); // where the view shows it
        return error;
    };
    mQuickAdd->TargetName = [this](const QuickEntry& entry, QString& error) {
        const Category* target =
            mDm.GetKernel().IsOpen()
                ? entry.Target(mDm.GetKernel(), mDm.CategoryTree().SelectedCategory(), error)
                : nullptr;
        return target ? target->GetName() : QString();
    };
    mQuickAdd->Leave = [this] { mGrid->View()->setFocus(Qt::OtherFocusReason); };
    tasksLayout->addWidget(mQuickAdd);
    tasksLayout->addWidget(mGrid, 1);
    setCentralWidget(tasksPanel);

    mTree = new CategoryTree(this);
    mTree->setAccessibleName(QStringLiteral("Categories"));
    mTree->setAccessibleDescription(
        QStringLiteral("The category tree. The selected category's tasks show in the task list; "
                       "Tab goes back to it."));
    mCategoriesBar = new QDockWidget(QStringLiteral("Categories Bar"), this);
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

    BuildNotePanel();
    mSearchBar = new QDockWidget(QStringLiteral("Search result"), this);
    mSearchBar->setObjectName(QStringLiteral("Search result"));
    auto* results = new QListWidget(mSearchBar);
    results->setObjectName(QStringLiteral("lbSearchResult"));
    results->setAccessibleName(QStringLiteral("Search result"));
    results->setAccessibleDescription(
        QStringLiteral("The tasks found; Enter or a double-click opens one in the task dialog"));
    mSearchBar->setWidget(results);
    addDockWidget(Qt::BottomDockWidgetArea, mSearchBar);
    mSearchBar->hide(); // until there is something to show
    mDm.SearchResults().SetResultPanel(mSearchBar);
    mDm.SearchResults().SetResultList(results);

    mStatus = new QLabel(this);
    mStatus->setMinimumWidth(200);
    mStatus->setAlignment(Qt::AlignCenter);
    statusBar()->addWidget(mStatus);
    mDm.Mail().OnStatus = [this](const QString& text) { mStatus->setText(text); };

    // The pass after the database was loaded ran before anyone listened:
    // run it again once the window is up.
    mDm.GetKernel().GetTaskManager()->SetReminderListener(this);
    QTimer::singleShot(0, this, [this] { mDm.CheckReminders(); });
    mFilterStatus = new QWidget(this);
    mFilterStatus->setObjectName(QStringLiteral("filterStatus"));
    auto* filterLayout = new QHBoxLayout(mFilterStatus);
    filterLayout->setContentsMargins(6, 0, 6, 0);
    filterLayout->setSpacing(6);
    mFilterText = new QLabel(mFilterStatus);
    filterLayout->addWidget(mFilterText);
    statusBar()->addPermanentWidget(mFilterStatus);
    mFilterStatus->hide();
    mReadOnly = new QLabel(QStringLiteral("Read-only"), this);
    mReadOnly->setObjectName(QStringLiteral("readOnlyStatus"));
    mReadOnly->setContentsMargins(6, 0, 6, 0);
    mReadOnly->setToolTip(QStringLiteral(
        "The file is read-only: changes are not saved to it. Save As keeps them in another file."));
    statusBar()->addPermanentWidget(mReadOnly);
    mReadOnly->hide();
    mTaskCount = new QLabel(this);
    mTaskCount->setContentsMargins(6, 0, 6, 0);
    statusBar()->addPermanentWidget(mTaskCount);

    // The controllers meet their widgets.
    taskView.SetGrid(mGrid);
    taskView.SaveDatabase = [this] { mDm.Commands().SaveDatabase(); };
    taskView.OpenNewTask = [this] {
        if (Task* task = mDm.TaskEditor().NewTask())
            mDm.TaskView().SetFocusedTask(task);
    };
    taskView.OpenEditTask = [this](Task* task) { mDm.TaskEditor().EditTask(task); };
    mDm.TaskEditor().SaveDatabase = [this] { mDm.Commands().SaveDatabase(); };
    mDm.CategoryEditor().SaveDatabase = [this] { mDm.Commands().SaveDatabase(); };
    mDm.CategoryTree().SetEditController(&mDm.CategoryEditor());
    taskView.OpenLink = [](const QString& link) {
        // A file opens with the desktop's default program, anything else as
        // an address.
        if (QFileInfo::exists(link))
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(link).absoluteFilePath()));
        else
            QDesktopServices::openUrl(QUrl::fromUserInput(link));
    };
    CategoryTreeController& tree = mDm.CategoryTree();
    tree.SetTree(mTree);
    tree.SetTaskView(&taskView);
    connect(mGrid->Header(), &TaskHeader::filterButtonClicked, this, &MainWindow::ShowColumnFilter);

    BuildMenus();
    for (const char* name : {"actionFilterClear", "actionCategoryFilterClear"}) {
        auto* button = new QToolButton(mFilterStatus);
        button->setDefaultAction(findChild<QAction*>(QString::fromLatin1(name)));
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        mFilterStatus->layout()->addWidget(button);
        // Only the ways that can clear something are offered.
        QAction* action = button->defaultAction();
        button->setVisible(action->isEnabled());
        connect(action, &QAction::changed, button,
                [button, action] { button->setVisible(action->isEnabled()); });
    }
    connect(mGrid->Model(), &QAbstractItemModel::modelReset, this, &MainWindow::UpdateFilterStatus);
    mDm.GetKernel().AddKernelListener(this);
    mDm.Commands().OnDatabaseChanged = [this] {
        UpdateCaption();
        Refresh();
    };
    WatchForCommandUpdates();
    resize(1180, 720);
    UpdateCaption();
    Refresh();
    ApplyLook();
    UpdateCommands();
}

MainWindow::~MainWindow()
{
    mDm.FilterBar().SetPresetList(nullptr);
    mDm.FilterBar().SetGrid(nullptr);
    mDm.FilterBar().SetSaveAsMenu(nullptr);
    mDm.ColumnLayouts().SetView(nullptr);
    mDm.ColumnLayouts().SetCombo(nullptr);
    mDm.SearchResults().SetResultList(nullptr);
    mDm.SearchResults().SetResultPanel(nullptr);
    mDm.TaskView().NoteEditorHasFocus = nullptr;
    mDm.Notes().SetRichEdit(nullptr);
    if (mDm.GetKernel().GetTaskManager()->GetReminderListener() == this)
        mDm.GetKernel().GetTaskManager()->SetReminderListener(nullptr);
    mDm.Mail().OnStatus = nullptr;
    mDm.GetKernel().RemoveKernelListener(this);
    if (UndoJournal* journal = mDm.GetKernel().Journal())
        journal->OnChanged = nullptr;
    mDm.Commands().OnDatabaseChanged = nullptr;
    mDm.TaskView().SetGrid(nullptr);
    mDm.TaskView().SaveDatabase = nullptr;
    mDm.TaskView().OpenNewTask = nullptr;
    mDm.TaskView().OpenEditTask = nullptr;
    mDm.TaskEditor().SaveDatabase = nullptr;
    mDm.CategoryEditor().SaveDatabase = nullptr;
    mDm.CategoryTree().SetEditController(nullptr);
    mDm.TaskView().OpenLink = nullptr;
    mDm.CategoryTree().SetTree(nullptr);
    mDm.CategoryTree().SetTaskView(nullptr);
    for (int id : {TaskViewController::cmdDuplicateTask, TaskViewController::cmdCopyTasks,
                   TaskViewController::cmdPasteTasks})
        mDm.TaskView().SetActionById(id, nullptr);
    for (int id = CategoryTreeController::cmdDeleteCategory;
         id <= CategoryTreeController::cmdEditCategory; ++id)
        mDm.CategoryTree().SetActionById(id, nullptr);
    mDm.CategoryTree().SetActionById(CategoryTreeController::cmdFilterByParentOnly, nullptr);
    mDm.Dialogs().SetMainWindow(nullptr);
    mDm.Prompt().SetParent(nullptr);
}

TaskDataSource* MainWindow::Model() const
{
    return mDm.TaskView().GetTaskDataSource();
}

QAction* MainWindow::Action(int command) const
{
    auto it = mActions.find(command);
    return it == mActions.end() ? nullptr : it->second;
}

QAction* MainWindow::NewAction(const QString& name, const QString& caption,
                               const QKeySequence& shortcut, const QIcon& icon)
{
    auto* action = new QAction(icon, caption, this);
    action->setObjectName(name);
    action->setShortcut(shortcut);
    action->setToolTip(Hint(caption, shortcut));
    addAction(action); // shortcuts work wherever the focus is in the window
    return action;
}

QAction* MainWindow::AddCommand(int id, const QString& name, const QString& caption,
                                const QKeySequence& shortcut, std::function<bool()> enabled,
                                std::function<void()> run, const QIcon& icon)
{
    mCommands->RegisterAction(
        id, [enabled](QAction* a) { a->setEnabled(enabled()); }, [run](QAction*) { run(); });
    QAction* action = BindControllerCommand(*mCommands, id, name, caption, shortcut, icon);
    mActions[id] = action;
    return action;
}

QAction* MainWindow::BindControllerCommand(ActionPropertiesHelper& table, int id,
                                           const QString& name, const QString& caption,
                                           const QKeySequence& shortcut, const QIcon& icon)
{
    QAction* action = NewAction(name, caption, shortcut, icon);
    table.BindAction(id, action);
    return action;
}

void MainWindow::BuildMenus()
{
    DatabaseCommands& commands = mDm.Commands();
    TaskViewController& view = mDm.TaskView();
    CategoryTreeController& tree = mDm.CategoryTree();
    const auto open = [this] { return mDm.GetKernel().IsOpen(); };
    const auto saveable = [this, open] { return open() && !mDm.Props().LastOpened().isEmpty(); };
    const auto always = [] { return true; };
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);

    // File
    QAction* newDb = AddCommand(
        cmdNewDatabase, QStringLiteral("actionNewDatabase"), QStringLiteral("New Database ..."), {},
        always, [&commands] { commands.NewDatabase(); },
        style()->standardIcon(QStyle::SP_FileIcon));
    newDb->setToolTip(QStringLiteral("New Database"));
    QAction* openDb = AddCommand(
        cmdOpenDatabase, QStringLiteral("actionOpenDatabase"), QStringLiteral("Open Database ..."),
        QKeySequence(Qt::CTRL | Qt::Key_O), always, [&commands] { commands.OpenDatabaseCommand(); },
        folderIcon);
    openDb->setToolTip(Hint(QStringLiteral("Open Database"), openDb->shortcut()));
    QAction* save = AddCommand(
        cmdSaveDatabase, QStringLiteral("actionSaveDatabase"), QStringLiteral("Save Database"),
        QKeySequence(Qt::CTRL | Qt::Key_S), saveable,
        [this, &commands] {
            if (mDm.Notes().CanApply())
                mDm.Notes().Apply();
            commands.SaveDatabase();
        },
        style()->standardIcon(QStyle::SP_DialogSaveButton));
    QAction* saveAs =
        AddCommand(cmdSaveAs, QStringLiteral("actionSaveAs"), QStringLiteral("Save As..."), {},
                   saveable, [&commands] { commands.SaveAs(false); });
    QAction* saveCopy = AddCommand(cmdSaveCopyAs, QStringLiteral("actionDatabaseSaveCopyAs"),
                                   QStringLiteral("Save Copy As ..."),
                                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), saveable,
                                   [&commands] { commands.SaveAs(true); });
    saveCopy->setToolTip(Hint(QStringLiteral("Save Copy As"), saveCopy->shortcut()));
    QAction* quickAdd =
        AddCommand(cmdQuickAdd, QStringLiteral("actionQuickAdd"), QStringLiteral("Quick Add"),
                   QKeySequence(Qt::CTRL | Qt::Key_L), open, [this] {
                       mQuickAdd->Line()->setFocus(Qt::ShortcutFocusReason);
                       mQuickAdd->Line()->selectAll();
                   });
    addAction(quickAdd);
    QAction* restoreBackup = AddCommand(cmdRestoreBackup, QStringLiteral("actionRestoreBackup"),
                                        QStringLiteral("Restore from Backup..."), {}, always,
                                        [&commands] { commands.RestoreFromBackup(); });
    QAction* exit = AddCommand(cmdExit, QStringLiteral("actionExit"), QStringLiteral("Exit"),
                               QKeySequence(Qt::ALT | Qt::Key_F4), always, [this] { close(); });

    mExporter = std::make_unique<ViewExporter>(mDm.Prompt());
    mExporter->SaveDatabase = [this] { mDm.Commands().SaveDatabase(); };
    QAction* importCsv = AddCommand(cmdImportCsv, QStringLiteral("actionImportCSV"),
                                    QStringLiteral("Import from CSV"), {}, open,
                                    [this] { mExporter->ImportCsv(mDm.GetKernel(), this); });
    QAction* exportCsv =
        AddCommand(cmdExportCsv, QStringLiteral("actionExportCSV"), QStringLiteral("Export to CSV"),
                   {}, open, [this] { mExporter->ExportCsv(mDm.GetKernel(), this); });
    QAction* importICalendar =
        AddCommand(cmdImportICalendar, QStringLiteral("actionImportICalendar"),
                   QStringLiteral("Import from iCalendar..."), {}, open,
                   [this] { mExporter->ImportICalendar(mDm.GetKernel(), this); });
    QAction* importTaskwarrior =
        AddCommand(cmdImportTaskwarrior, QStringLiteral("actionImportTaskwarrior"),
                   QStringLiteral("Import from Taskwarrior..."), {}, open,
                   [this] { mExporter->ImportTaskwarrior(mDm.GetKernel(), this); });
    QAction* icsView =
        AddCommand(cmdExportICalendarView, QStringLiteral("actionExportICalendarView"),
                   QStringLiteral("Tasks in View..."), {}, open,
                   [this] { mExporter->ExportICalendar(GridTasks(*mGrid), this); });
    QAction* icsCategory = AddCommand(
        cmdExportICalendarCategory, QStringLiteral("actionExportICalendarCategory"),
        QStringLiteral("Category with Sub-categories..."), {},
        [this] { return mDm.GetKernel().IsOpen() && mDm.CategoryTree().SelectedCategory(); },
        [this] {
            if (const Category* category = mDm.CategoryTree().SelectedCategory())
                mExporter->ExportICalendar(ICalendar::TasksIn(mDm.GetKernel(), category), this);
        });
    QAction* icsAll =
        AddCommand(cmdExportICalendarAll, QStringLiteral("actionExportICalendarAll"),
                   QStringLiteral("All Tasks..."), {}, open, [this] {
                       mExporter->ExportICalendar(ICalendar::AllTasks(mDm.GetKernel()), this);
                   });
    const auto exportView = [this](ExportFormat format) {
        return [this, format] {
            mExporter->Export(*GridExportSource(*mGrid, mDm.ApplicationTitle()), format, this);
        };
    };
    const auto exportTree = [this](ExportFormat format) {
        return [this, format] {
            mExporter->Export(*TreeExportSource(*mTree, QStringLiteral("Categories")), format,
                              this);
        };
    };
    QAction* toExcel = AddCommand(cmdExportViewToExcel, QStringLiteral("actionExportViewToExcel"),
                                  QStringLiteral("Export View to Excel"), {}, open,
                                  exportView(ExportFormat::Spreadsheet));
    QAction* toHtml =
        AddCommand(cmdExportViewToHtml, QStringLiteral("actionExportViewToHTML"),
                   QStringLiteral("Export View to HTML"), {}, open, exportView(ExportFormat::Html));
    QAction* toText =
        AddCommand(cmdExportViewToText, QStringLiteral("actionExportViewToText"),
                   QStringLiteral("Export View to Text"), {}, open, exportView(ExportFormat::Text));
    QAction* toXml =
        AddCommand(cmdExportViewToXml, QStringLiteral("actionExportViewToXML"),
                   QStringLiteral("Export View to XML"), {}, open, exportView(ExportFormat::Xml));
    QAction* catToExcel = AddCommand(
        cmdExportCategoryToExcel, QStringLiteral("actionExportCategoryToExcel"),
        QStringLiteral("Export View To Excel"), {}, open, exportTree(ExportFormat::Spreadsheet));
    catToExcel->setToolTip(QStringLiteral("Export Category View To Excel"));
    QAction* catToHtml =
        AddCommand(cmdExportCategoryToHtml, QStringLiteral("actionExportCategoryToHTML"),
                   QStringLiteral("Export View To HTML"), {}, open, exportTree(ExportFormat::Html));
    catToHtml->setToolTip(QStringLiteral("Export Category View To HTML"));
    QAction* catToText =
        AddCommand(cmdExportCategoryToText, QStringLiteral("actionExportCategoryToTxt"),
                   QStringLiteral("Export View To Text"), {}, open, exportTree(ExportFormat::Text));
    catToText->setToolTip(QStringLiteral("Export Category View To Text"));

    mPrinter = std::make_unique<ReportPrinter>(
        QDir(mDm.Folders().Dsk()).filePath(QStringLiteral("Print.dsk")),
        LayoutFile(QStringLiteral("Store"), {}));
    QAction* print = AddCommand(
        cmdPrint, QStringLiteral("actionPrint"), QStringLiteral("Print"),
        QKeySequence(Qt::CTRL | Qt::Key_P), open, [this] { PrintReport(0, false); },
        QIcon::fromTheme(QStringLiteral("document-print"), Icons::Print()));
    QAction* printPreview = AddCommand(
        cmdPrintPreview, QStringLiteral("actionPrintPreview"), QStringLiteral("Print Preview"), {},
        open, [this] { PrintReport(0, true); },
        QIcon::fromTheme(QStringLiteral("document-print-preview"), Icons::PrintPreview()));
    QAction* catPrint =
        AddCommand(cmdCategoryPrint, QStringLiteral("actionCategoryPrint"), QStringLiteral("Print"),
                   {}, open, [this] { PrintReport(1, false); });
    catPrint->setToolTip(QStringLiteral("Category Tree Print"));
    QAction* catPreview =
        AddCommand(cmdCategoryPreview, QStringLiteral("actionCategoryPreview"),
                   QStringLiteral("Preview"), {}, open, [this] { PrintReport(1, true); });
    catPreview->setToolTip(QStringLiteral("Category Tree Preview"));

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addActions({newDb, openDb, save, saveAs, saveCopy});
    file->addAction(restoreBackup);
    file->addSeparator();
    QMenu* importMenu = file->addMenu(QStringLiteral("Import"));
    importMenu->addActions({importCsv, importICalendar, importTaskwarrior});
    mExportMenu = file->addMenu(QStringLiteral("Export"));
    mExportMenu->addAction(exportCsv);
    QMenu* toICalendar = mExportMenu->addMenu(QStringLiteral("Export to iCalendar"));
    toICalendar->addActions({icsView, icsCategory, icsAll});
    mExportMenu->addSeparator();
    mExportMenu->addActions({toExcel, toHtml, toText, toXml});
    file->addSeparator();
    file->addActions({printPreview, print});
    file->addSeparator();
    file->addAction(exit);

    // Edit
    const auto journal = [this] { return mDm.GetKernel().Journal(); };
    QAction* undo = AddCommand(
        cmdUndo, QStringLiteral("actionUndo"), QStringLiteral("Undo"), QKeySequence::Undo,
        [open, journal] { return open() && journal() && journal()->CanUndo(); },
        [this] { UndoOrRedo(true); }, QIcon::fromTheme(QStringLiteral("edit-undo")));
    QAction* redo = AddCommand(
        cmdRedo, QStringLiteral("actionRedo"), QStringLiteral("Redo"),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
        [open, journal] { return open() && journal() && journal()->CanRedo(); },
        [this] { UndoOrRedo(false); }, QIcon::fromTheme(QStringLiteral("edit-redo")));
    redo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    if (UndoJournal* history = journal())
        history->OnChanged = [this] { ScheduleCommandUpdate(); };
    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->addActions({undo, redo});

    // Tasks
    QAction* newTask = AddCommand(
        cmdNewTask, QStringLiteral("actionNewTask"), QStringLiteral("Create Task"),
        QKeySequence(Qt::Key_Insert), [&view] { return view.CanCreateTask(); },
        [&view] { view.NewTask(); }, style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    QAction* editTask = AddCommand(
        cmdEditTask, QStringLiteral("actionEditTask"), QStringLiteral("Edit Task"),
        QKeySequence(Qt::Key_F4), [&view] { return view.CanEditTask(); },
        [&view] { view.EditFocusedTask(); },
        style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    QAction* find = AddCommand(
        cmdFindTasks, QStringLiteral("actionFindTasks"), QStringLiteral("Find Task(s)"),
        QKeySequence(Qt::CTRL | Qt::Key_F),
        [this, open] { return open() && mDm.SearchResults().CanFindTasks(); },
        [this] { mDm.SearchResults().FindTasks(); }, Icons::Find());
    QAction* del = AddCommand(
        cmdDeleteTask, QStringLiteral("actionDeleteTask"), QStringLiteral("Delete Task(s)"),
        QKeySequence(Qt::Key_Delete), [&view] { return view.CanDeleteTasks(); },
        [&view] { view.DeleteTasks(); }, style()->standardIcon(QStyle::SP_TrashIcon));
    del->setToolTip(QStringLiteral("Delete Task(s) (Del)"));
    QAction* duplicate =
        BindControllerCommand(view.Commands(), TaskViewController::cmdDuplicateTask,
                              QStringLiteral("actionTaskView_DuplicateTask"),
                              QStringLiteral("Duplicate Task"), QKeySequence(Qt::CTRL | Qt::Key_D));
    QAction* copy =
        BindControllerCommand(view.Commands(), TaskViewController::cmdCopyTasks,
                              QStringLiteral("actionTaskView_CopyTasks"),
                              QStringLiteral("Copy Tasks"), QKeySequence(Qt::CTRL | Qt::Key_C));
    QAction* paste =
        BindControllerCommand(view.Commands(), TaskViewController::cmdPasteTasks,
                              QStringLiteral("actionTaskView_PasteTasks"),
                              QStringLiteral("Paste Tasks"), QKeySequence(Qt::CTRL | Qt::Key_V));
    QAction* up = AddCommand(
        cmdTaskMoveUp, QStringLiteral("actionTaskMoveUp"), QStringLiteral("Task Move Up"),
        QKeySequence(Qt::CTRL | Qt::Key_Up), [&view] { return view.CanMoveUp(); },
        [&view] { view.MoveFocusedTask(true); }, style()->standardIcon(QStyle::SP_ArrowUp));
    QAction* down = AddCommand(
        cmdTaskMoveDown, QStringLiteral("actionTaskMoveDown"), QStringLiteral("Task Move Down"),
        QKeySequence(Qt::CTRL | Qt::Key_Down), [&view] { return view.CanMoveDown(); },
        [&view] { view.MoveFocusedTask(false); }, style()->standardIcon(QStyle::SP_ArrowDown));
    QAction* higher = AddCommand(
        cmdPriorityUp, QStringLiteral("actionPriorityUp"), QStringLiteral("Increase Priority"),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Up),
        [&view] { return view.CanChangePriority(true); }, [&view] { view.ChangePriority(true); },
        Icons::Priority(4));
    QAction* lower = AddCommand(
        cmdPriorityDown, QStringLiteral("actionDecreasePriority"),
        QStringLiteral("Decrease Priority"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Down),
        [&view] { return view.CanChangePriority(false); }, [&view] { view.ChangePriority(false); },
        Icons::Priority(0));
    QAction* clearSort =
        AddCommand(cmdClearSorting, QStringLiteral("actionClearSorting"),
                   QStringLiteral("Clear Sorting"), {}, open, [&view] { view.ClearSorting(); });
    QAction* clearFilter = AddCommand(
        cmdFilterClear, QStringLiteral("actionFilterClear"), QStringLiteral("Clear Filter"),
        QKeySequence(Qt::CTRL | Qt::Key_F9), [&view] { return view.HasFilterConditions(); },
        [&view] { view.ClearFilter(); });
    QAction* pasteNew = AddCommand(
        cmdPasteNewTasks, QStringLiteral("actionPasteFromClipboard"),
        QStringLiteral("Paste New Task(s)"), {},
        [this, &view, open] {
            Clipboard* clipboard = mDm.GetKernel().GetClipboard();
            return open() && view.IsTaskViewActive() && clipboard && clipboard->HasText();
        },
        [this] { PasteNewTasks(); });
    pasteNew->setToolTip(QStringLiteral("Paste New Task(s) from text of clipboard"));
    QAction* dueDate = AddCommand(
        cmdSetDueDate, QStringLiteral("actionSetDueDateForTasks"),
        QStringLiteral("Set Due Date for selected tasks"), {},
        [&view] { return view.CanSetDueDate(); }, [] {});

    mDueDate = new TodayCalendar(this);
    mDueDate->setGridVisible(false);
    connect(mDueDate, &QCalendarWidget::clicked, this, [this, &view](QDate date) {
        view.SetDueDate(DateUtil::FromQDate(date));
        if (mTaskMenu)
            mTaskMenu->close();
    });
    auto* dueMenu = new QMenu(QStringLiteral("Set Due Date for selected tasks"), this);
    auto* calendar = new QWidgetAction(dueMenu);
    calendar->setDefaultWidget(mDueDate);
    dueMenu->addAction(calendar);
    dueDate->setMenu(dueMenu);

    mChangeCategory = new QMenu(QStringLiteral("Change Category"), this);
    connect(mChangeCategory, &QMenu::aboutToShow, this, &MainWindow::FillChangeCategoryMenu);
    mChangeStatus = new QMenu(QStringLiteral("Change Status"), this);
    connect(mChangeStatus, &QMenu::aboutToShow, this, &MainWindow::FillChangeStatusMenu);
    FillChangeStatusMenu();

    QMenu* tasks = menuBar()->addMenu(QStringLiteral("&Tasks"));
    tasks->addActions({newTask, editTask, del, duplicate});
    tasks->addSeparator();
    tasks->addActions({copy, paste});
    tasks->addSeparator();
    tasks->addActions({up, down, higher, lower});
    tasks->addSeparator();
    tasks->addAction(clearSort);
    QMenu* taskFilter = tasks->addMenu(QStringLiteral("Task Filter"));
    taskFilter->addAction(clearFilter);
    mTaskFilterPresets = taskFilter->addMenu(QStringLiteral("Filter Presets"));
    mTaskFilterPresets->setObjectName(QStringLiteral("mnuFilterPresets"));
    tasks->addSeparator();
    tasks->addAction(pasteNew);
    tasks->addAction(find);
    tasks->addSeparator();
    tasks->addAction(dueDate);
    tasks->addMenu(mChangeCategory);
    tasks->addMenu(mChangeStatus);

    // Categories: the same commands as the task dialog's category picker.
    using C = CategoryTreeController;
    ActionPropertiesHelper& t = tree.Commands();
    std::map<int, QAction*> categoryCommands;
    const std::vector<QAction*> categoryActions = tree.MakeActions(this, false);
    for (std::size_t i = 0; i < categoryActions.size(); ++i) {
        addAction(categoryActions[i]);
        categoryCommands[C::CommandRows()[i].id] = categoryActions[i];
    }
    QAction* addCat = categoryCommands[C::cmdAddCategory];
    addCat->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    addCat->setToolTip(Hint(addCat->text(), addCat->shortcut()));
    QAction* addSubCat = categoryCommands[C::cmdAddSubCategory];
    QAction* editCat = categoryCommands[C::cmdEditCategory];
    QAction* delCat = categoryCommands[C::cmdDeleteCategory];
    QAction* outdent = categoryCommands[C::cmdOutdent];
    QAction* indent = categoryCommands[C::cmdIndent];
    QAction* catUp = categoryCommands[C::cmdMoveUp];
    QAction* catDown = categoryCommands[C::cmdMoveDown];
    QAction* sort = categoryCommands[C::cmdSort];
    QAction* expandCats = categoryCommands[C::cmdExpandAll];
    expandCats->setToolTip(QStringLiteral("Categories - Expand All"));
    QAction* collapseCats = categoryCommands[C::cmdCollapseAll];
    collapseCats->setToolTip(QStringLiteral("Categories - Collapse All"));
    // The panel's toolbar: add, add sub, edit, delete, then the moves; the
    // panel is never narrower than it.
    C::FillToolbar(mCategoriesToolbar, categoryActions,
                   {C::cmdAddCategory, C::cmdAddSubCategory, C::cmdEditCategory,
                    C::cmdDeleteCategory, C::cmdMoveUp, C::cmdMoveDown, C::cmdOutdent,
                    C::cmdIndent});
    mCategoriesBar->setMinimumWidth(
        std::max(mCategoriesBar->minimumWidth(), mCategoriesToolbar->sizeHint().width()));
    QAction* byCategory = BindControllerCommand(t, C::cmdSetFilterByCategory,
                                                QStringLiteral("actionSetFilterByCategory"),
                                                QStringLiteral("Set Filter By Category"));
    byCategory->setCheckable(true);
    QAction* parentOnly = BindControllerCommand(
        t, C::cmdFilterByParentOnly, QStringLiteral("actionCategoryTree_SetFilterByParentOnly"),
        QStringLiteral("Set filter by parent only"));
    QAction* allCategories = BindControllerCommand(t, C::cmdShowAllCategories,
                                                   QStringLiteral("actionCategoryFilterClear"),
                                                   QStringLiteral("Show Task For All Categories"));

    QMenu* categories = menuBar()->addMenu(QStringLiteral("&Categories"));
    categories->addActions({addCat, addSubCat, editCat, delCat});
    categories->addSeparator();
    categories->addActions({outdent, indent});
    categories->addSeparator();
    categories->addActions({catUp, catDown, sort});
    categories->addSeparator();
    categories->addActions({byCategory, parentOnly, allCategories});
    categories->addSeparator();
    mExportCategoryMenu = categories->addMenu(QStringLiteral("Export Category"));
    mExportCategoryMenu->addActions({catToExcel, catToHtml, catToText});
    categories->addActions({catPreview, catPrint});

    // View
    QAction* alwaysExpand = AddCommand(
        cmdAlwaysExpand, QStringLiteral("actionAlwaysExpand"), QStringLiteral("Always Expand"), {},
        open, [this] { mGrid->SetAlwaysExpand(Action(cmdAlwaysExpand)->isChecked()); });
    alwaysExpand->setCheckable(true);
    QAction* expandAll = AddCommand(
        cmdExpandAll, QStringLiteral("actionExpandAll"), QStringLiteral("Expand All"),
        QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_E),
        [this, open] { return open() && !mGrid->AlwaysExpand(); }, [this] { mGrid->ExpandAll(); });
    QAction* collapseAll = AddCommand(
        cmdCollapseAll, QStringLiteral("actionCollapseAll"), QStringLiteral("Collapse All"),
        QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C),
        [this, open] { return open() && !mGrid->AlwaysExpand(); },
        [this] { mGrid->CollapseAll(); });
    QAction* notes = AddCommand(
        cmdShowNotes, QStringLiteral("actionShowNotes"), QStringLiteral("Show Notes"),
        QKeySequence(Qt::CTRL | Qt::Key_N), always,
        [this] { mGrid->SetPreview(Action(cmdShowNotes)->isChecked()); }, Icons::Note());
    notes->setCheckable(true);
    notes->setChecked(mGrid->View()->Preview());
    // The menu bar reads File, View, Tasks, Categories, Help.
    auto* viewMenu = new QMenu(QStringLiteral("&View"), menuBar());
    menuBar()->insertMenu(tasks->menuAction(), viewMenu);
    mStyleSheets = new QComboBox(viewMenu);
    mStyleSheets->setObjectName(QStringLiteral("cbStyleSheets"));
    mStyleSheets->setToolTip(QStringLiteral("Style Sheets"));
    mStyleSheets->addItems(GridStyleNames());
    connect(mStyleSheets, &QComboBox::currentTextChanged, this,
            [this](const QString& name) { ApplyGridStyle(mGrid, name); });
    auto* styles = new QWidgetAction(viewMenu);
    styles->setDefaultWidget(mStyleSheets);
    viewMenu->addAction(styles);
    viewMenu->addAction(notes);
    viewMenu->addActions({alwaysExpand, expandAll, collapseAll});
    viewMenu->addSeparator();
    mMinimizeToTrayEntry = viewMenu->addSeparator();
    QMenu* toolbarsMenu = viewMenu->addMenu(QStringLiteral("Toolbars"));
    QMenu* panels = viewMenu->addMenu(QStringLiteral("Panels"));
    panels->setObjectName(QStringLiteral("Panels"));
    QAction* columns =
        AddCommand(cmdColumns, QStringLiteral("actionColumns"), QStringLiteral("Columns..."), {},
                   open, [this] { mGrid->ShowColumnChooser(); });
    columns->setToolTip(QStringLiteral("Setup Columns"));
    viewMenu->addAction(columns);
    QMenu* columnsMenu = viewMenu->addMenu(QStringLiteral("Tasks List Columns"));
    columnsMenu->setObjectName(QStringLiteral("Tasks List Columns"));
    connect(columnsMenu, &QMenu::aboutToShow, this,
            [this, columnsMenu] { mDm.ColumnLayouts().FillColumnMenu(columnsMenu); });

    // Filters Bar: the "Filter" toolbar with the presets
    FilterBarController& filterBar = mDm.FilterBar();
    mFiltersBar = new QDockWidget(QStringLiteral("Filters Bar"), this);
    mFiltersBar->setObjectName(QStringLiteral("Filters Bar"));
    auto* filterBody = new QWidget(mFiltersBar);
    auto* filterLayout = new QVBoxLayout(filterBody);
    filterLayout->setContentsMargins(0, 0, 0, 0);
    auto* filterTools = new QToolBar(QStringLiteral("Filter"), filterBody);
    filterTools->setObjectName(QStringLiteral("Filter"));
    filterTools->setIconSize(QSize(16, 16));
    auto* presets = new QComboBox(filterTools);
    presets->setObjectName(QStringLiteral("cbFilterPresets"));
    presets->setToolTip(QStringLiteral("Filter Presets"));
    presets->setMinimumContentsLength(14);
    presets->setFocusPolicy(Qt::ClickFocus);
    filterTools->addWidget(presets);
    using F = FilterBarController;
    QAction* newPreset =
        BindControllerCommand(filterBar.Commands(), F::cmdNewPreset,
                              QStringLiteral("actionNewFilterPreset"), QStringLiteral("New..."));
    QAction* deletePreset = BindControllerCommand(
        filterBar.Commands(), F::cmdDeletePreset, QStringLiteral("actionDeleteFilterPreset"),
        QStringLiteral("Delete filter preset"), {}, style()->standardIcon(QStyle::SP_TrashIcon));
    auto* saveAsMenu = new QMenu(QStringLiteral("Save Filter As"), this);
    saveAsMenu->setObjectName(QStringLiteral("Save Filter As"));
    saveAsMenu->addAction(newPreset);
    auto* saveAsButton = new QToolButton(filterTools);
    saveAsButton->setText(QStringLiteral("Save Filter As"));
    saveAsButton->setMenu(saveAsMenu);
    saveAsButton->setPopupMode(QToolButton::InstantPopup);
    saveAsButton->setFocusPolicy(Qt::NoFocus);
    filterTools->addWidget(saveAsButton);
    filterTools->addActions({clearFilter, deletePreset});
    filterLayout->addWidget(filterTools);
    auto* filterScroll = new QScrollArea(filterBody);
    filterScroll->setFrameShape(QFrame::NoFrame);
    filterScroll->setWidgetResizable(true);
    filterScroll->setFocusPolicy(Qt::NoFocus);
    auto* filterGrid = new FilterPropertyGrid(filterScroll);
    filterScroll->setWidget(filterGrid);
    filterLayout->addWidget(filterScroll, 1);
    mFiltersBar->setWidget(filterBody);
    addDockWidget(Qt::RightDockWidgetArea, mFiltersBar);
    splitDockWidget(mCategoriesBar, mFiltersBar, Qt::Vertical);
    resizeDocks({mCategoriesBar, mFiltersBar}, {200, 320}, Qt::Vertical);
    filterBar.SetPresetList(presets);
    filterBar.SetSaveAsMenu(saveAsMenu);
    filterBar.SetGrid(filterGrid);
    connect(saveAsMenu, &QMenu::aboutToShow, this, &MainWindow::UpdateCommands);

    // Column layouts
    ColumnLayoutController& layouts = mDm.ColumnLayouts();
    QAction* saveLayout = AddCommand(
        cmdSaveColumnLayout, QStringLiteral("actionSaveColumnLayout"),
        QStringLiteral("Save Current Column Layout..."), {}, open,
        [&layouts] { layouts.SaveCurrentAsAsk(); },
        style()->standardIcon(QStyle::SP_DialogSaveButton));
    QAction* deleteLayout = AddCommand(
        cmdDeleteColumnLayout, QStringLiteral("actionDeleteColumnLayout"),
        QStringLiteral("Delete Column Layout"), {},
        [&layouts, open] { return open() && layouts.CanDelete(); },
        [&layouts] { layouts.DeleteCurrent(); }, style()->standardIcon(QStyle::SP_TrashIcon));
    auto* layoutBar = addToolBar(QStringLiteral("Column Layouts"));
    layoutBar->setObjectName(QStringLiteral("Column Layouts"));
    auto* layoutCombo = new QComboBox(layoutBar);
    layoutCombo->setObjectName(QStringLiteral("cbColumnLayouts"));
    layoutCombo->setToolTip(QStringLiteral("Column Layouts"));
    layoutCombo->setMinimumContentsLength(18);
    layoutCombo->setFocusPolicy(Qt::ClickFocus);
    layoutBar->addWidget(layoutCombo);
    layoutBar->addActions({saveLayout, deleteLayout});
    layouts.SetView(mGrid);
    layouts.SetCombo(layoutCombo);
    if (mDm.GetKernel().IsOpen())
        layouts.FillCombo();
    layouts.SetChanged(false);
    // The boxes of the toolbars, as lists in the menus.
    const auto mirror = [this](QMenu* menu, QComboBox* box, const QList<QAction*>& after) {
        connect(menu, &QMenu::aboutToShow, this, [menu, box, after] {
            menu->clear();
            for (int i = 0; i < box->count(); ++i) {
                QAction* entry = menu->addAction(box->itemText(i));
                entry->setCheckable(true);
                entry->setChecked(i == box->currentIndex() &&
                                  box->currentText() == box->itemText(i));
                connect(entry, &QAction::triggered, box, [box, i] {
                    box->setCurrentIndex(i);
                    Q_EMIT box->activated(i);
                });
            }
            if (!after.isEmpty()) {
                menu->addSeparator();
                menu->addActions(after);
            }
        });
    };
    QMenu* layoutMenu = viewMenu->addMenu(QStringLiteral("Column Layouts"));
    layoutMenu->setObjectName(QStringLiteral("mnuColumnLayouts"));
    mirror(layoutMenu, layoutCombo, {saveLayout, deleteLayout});
    mirror(mTaskFilterPresets, presets, {});
    // Menus bring their commands up to date as they open.
    for (QMenu* menu : {file, tasks, categories, viewMenu})
        connect(menu, &QMenu::aboutToShow, this, &MainWindow::UpdateCommands);

    // Help
    QAction* help = AddCommand(
        cmdHelp, QStringLiteral("actionHelp"), QStringLiteral("Help"), QKeySequence(Qt::Key_F1),
        always, [this] {
            const QString guide =
                mDm.Folders().HelpFile(mDm.ApplicationTitle() + QStringLiteral(".html"));
            if (!QFileInfo::exists(guide))
                mDm.Prompt().ErrorAbout(QStringLiteral("The help file is missing."), guide);
            else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(guide)))
                mDm.Prompt().Information(
                    QStringLiteral("No web browser was found to show the help. The help is the "
                                   "page %1; open it in a web browser.")
                        .arg(QDir::toNativeSeparators(guide)));
        });
    QAction* tips =
        AddCommand(cmdShowTips, QStringLiteral("actionShowTips"), QStringLiteral("Tip of The Day"),
                   {}, always, [this] { ShowTips(); });
    QAction* about =
        AddCommand(cmdAbout, QStringLiteral("actionAbout"), QStringLiteral("About"), {}, always,
                   [this] { AboutDialog(mDm.ApplicationTitle(), this).exec(); });
    QAction* options =
        AddCommand(cmdOptions, QStringLiteral("actionOptions"), QStringLiteral("Options..."), {},
                   always, [this] { ShowOptions(); });
    options->setToolTip(QStringLiteral("Options"));
    QMenu* toolsMenu = menuBar()->addMenu(QStringLiteral("T&ools"));
    toolsMenu->addAction(options);
    QMenu* helpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    helpMenu->addActions({help, tips, about});

    // Leaving and coming back: the notification area, or the task bar.
    mTray = new TrayController(this, mDm.Props(), mDm.ApplicationTitle(), PlacementFile());
    QAction* minimize = AddCommand(
        cmdMinimize, QStringLiteral("actionMinimize"), QStringLiteral("Minimize"), {},
        [this] { return !mTray->IsMinimized(); }, [this] { mTray->Minimize(); });
    QAction* restore = AddCommand(
        cmdRestore, QStringLiteral("actionRestore"), QStringLiteral("Restore"), {},
        [this] { return mTray->IsMinimized(); }, [this] { mTray->Restore(); });
    QAction* toTray = AddCommand(
        cmdMinimizeToTray, QStringLiteral("actionMinimizeToTray"),
        QStringLiteral("Minimize To Tray"), QKeySequence(Qt::Key_Escape),
        [this] { return mDm.Props().MinimizeByEsc() && !mTray->IsMinimized(); },
        [this] { mTray->Minimize(); });
    auto* trayNewTask = new QAction(newTask->icon(), QStringLiteral("New Task"), this);
    trayNewTask->setToolTip(QStringLiteral("New Task"));
    connect(trayNewTask, &QAction::triggered, this, [this] {
        mTray->Restore();
        Action(cmdNewTask)->trigger();
    });
    auto* trayExit = new QAction(QStringLiteral("Exit"), this);
    trayExit->setToolTip(QStringLiteral("Exit"));
    connect(trayExit, &QAction::triggered, this, [this] { Action(cmdExit)->trigger(); });
    mTray->SetMenuActions(about, help, trayNewTask, minimize, restore, trayExit);

    // System-wide keys: bring the window back, hide it, create a task.
    mGrabber = CreateHotKeyGrabber();
    mHotKeys = std::make_unique<HotKeyList>(mGrabber.get());
    mGrabber->OnHotKey = [this](int id) { mHotKeys->Fire(id); };
    mGrabber->OnRefused = [this](int id) { mHotKeys->Refused(id); };
    mHotKeys->Load(HotKeyFile());
    mHotKeys->SetHandler(0, [this] { mTray->Restore(); });
    mHotKeys->SetHandler(1, [this] { mTray->Minimize(); });
    mHotKeys->SetHandler(2, [this] {
        if (isVisible() && !isMinimized()) {
            raise();
            activateWindow();
        }
        UpdateCommands();
        Action(cmdNewTask)->trigger();
    });
    // "Minimize To Tray" stands in the View menu while Esc is meant to hide.
    viewMenu->insertAction(mMinimizeToTrayEntry, toTray);

    // Navigation Bar: groups of command links, on the left, hidden at first
    mNavigationBar = new QDockWidget(QStringLiteral("Navigation Bar"), this);
    mNavigationBar->setObjectName(QStringLiteral("Navigation Bar"));
    auto* groups = new QToolBox(mNavigationBar);
    groups->setObjectName(QStringLiteral("NavigationGroups"));
    const auto addGroup = [groups](const QString& caption, const QList<QAction*>& links) {
        auto* page = new QWidget(groups);
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(4, 4, 4, 4);
        column->setSpacing(1);
        for (QAction* link : links) {
            auto* button = new QToolButton(page);
            button->setDefaultAction(link);
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            button->setAutoRaise(true);
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            button->setFocusPolicy(Qt::NoFocus);
            column->addWidget(button);
        }
        column->addStretch(1);
        groups->addItem(page, caption);
    };
    addGroup(QStringLiteral("General"), {newDb, openDb, save, print, printPreview});
    addGroup(QStringLiteral("Task Operations"), {newTask, editTask, del, up, down, higher, lower});
    addGroup(QStringLiteral("Category Operations"), {addCat, addSubCat, editCat, delCat, catUp,
                                                     catDown, sort, outdent, indent, byCategory});
    // The pages hold links for the mouse alone (the menus have every
    // command): their frames are no stops for Tab.
    for (QScrollArea* frame : groups->findChildren<QScrollArea*>())
        frame->setFocusPolicy(Qt::NoFocus);
    mNavigationBar->setWidget(groups);
    addDockWidget(Qt::LeftDockWidgetArea, mNavigationBar);
    mNavigationBar->hide();

    // "Panels", in this order.
    for (QDockWidget* panel : {mNavigationBar, mNoteBar, mCategoriesBar, mFiltersBar, mSearchBar})
        panels->addAction(panel->toggleViewAction());

    // Toolbars
    auto* main = addToolBar(QStringLiteral("Main"));
    main->setObjectName(QStringLiteral("Main"));
    main->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    main->addAction(newDb);
    auto* openButton = new QToolButton(main);
    openButton->setDefaultAction(openDb);
    mRecent = new QMenu(openButton);
    connect(mRecent, &QMenu::aboutToShow, this, &MainWindow::FillRecentMenu);
    openButton->setMenu(mRecent);
    openButton->setPopupMode(QToolButton::MenuButtonPopup);
    openButton->setFocusPolicy(Qt::NoFocus); // Tab goes between the grid and the panels
    main->addWidget(openButton);
    main->addAction(save);
    main->addSeparator();
    main->addActions({print, printPreview});
    auto* taskBar = addToolBar(QStringLiteral("Tasks"));
    taskBar->setObjectName(QStringLiteral("Tasks"));
    taskBar->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    taskBar->addActions({newTask, editTask, del});
    taskBar->addSeparator();
    taskBar->addAction(find);
    taskBar->addSeparator();
    taskBar->addActions({down, up});
    taskBar->addSeparator();
    taskBar->addActions({lower, higher});
    taskBar->addSeparator();
    taskBar->addAction(notes);
    // The layout box comes after the command toolbars.
    removeToolBar(layoutBar);
    addToolBar(layoutBar);
    layoutBar->show();
    for (QToolBar* bar : {main, taskBar, layoutBar}) {
        bar->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
        toolbarsMenu->addAction(bar->toggleViewAction());
    }

    // Context menus
    mTaskMenu = new QMenu(this);
    mTaskMenu->addActions({newTask, editTask, del, duplicate});
    mTaskMenu->addSeparator();
    mTaskMenu->addActions({copy, paste});
    mTaskMenu->addSeparator();
    mTaskMenu->addActions({up, down});
    mTaskMenu->addSeparator();
    mTaskMenu->addActions({higher, lower});
    mTaskMenu->addSeparator();
    mTaskMenu->addMenu(mTaskFilterPresets);
    mTaskMenu->addSeparator();
    mTaskMenu->addAction(pasteNew);
    mTaskMenu->addSeparator();
    mTaskMenu->addMenu(mChangeStatus);
    mTaskMenu->addMenu(mChangeCategory);
    mTaskMenu->addAction(dueDate);
    mTaskMenu->addSeparator();
    mTaskMenu->addMenu(mExportMenu);
    mTaskMenu->addSeparator();
    mTaskMenu->addActions({alwaysExpand, expandAll, collapseAll});
    connect(mTaskMenu, &QMenu::aboutToShow, this, [this] {
        // Yesterday, silently: any pick, today's included, is a change.
        const QSignalBlocker quiet(mDueDate);
        mDueDate->setSelectedDate(QDate::currentDate().addDays(-1));
        UpdateCommands();
    });
    connect(mGrid->View(), &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QPoint at = mGrid->View()->viewport()->mapToGlobal(pos);
        const QModelIndex row = mGrid->View()->indexAt(pos);
        if (row.isValid() && mGrid->Model()->RowKindOf(row) == TaskGridModel::GroupRow)
            mGrid->GroupRowMenu(row)->exec(at);
        else
            mTaskMenu->popup(at);
    });

    mTreeMenu = new QMenu(this);
    mTreeMenu->addActions({addCat, addSubCat, editCat, delCat});
    mTreeMenu->addSeparator();
    mTreeMenu->addActions({outdent, indent});
    mTreeMenu->addSeparator();
    mTreeMenu->addActions({catUp, catDown, sort});
    mTreeMenu->addSeparator();
    mTreeMenu->addAction(paste);
    mTreeMenu->addSeparator();
    mTreeMenu->addActions({expandCats, collapseCats});
    mTreeMenu->addSeparator();
    mTreeMenu->addActions({byCategory, parentOnly, allCategories});
    mTreeMenu->addSeparator();
    mTreeMenu->addMenu(mExportCategoryMenu);
    mTreeMenu->addActions({Action(cmdCategoryPrint), Action(cmdCategoryPreview)});
    connect(mTreeMenu, &QMenu::aboutToShow, this, &MainWindow::UpdateCommands);
    connect(mTree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { mTreeMenu->popup(mTree->viewport()->mapToGlobal(pos)); });
}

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
    const auto later = qOverload<>(&QTimer::start);
    QAbstractItemModel* rows = mGrid->Model();
    connect(rows, &QAbstractItemModel::modelReset, timer, later);
    connect(rows, &QAbstractItemModel::dataChanged, timer, later);
    connect(rows, &QAbstractItemModel::layoutChanged, timer, later);
    connect(rows, &QAbstractItemModel::rowsInserted, timer, later);
    connect(rows, &QAbstractItemModel::rowsRemoved, timer, later);
    QItemSelectionModel* selection = mGrid->View()->selectionModel();
    connect(selection, &QItemSelectionModel::currentChanged, timer, later);
    connect(selection, &QItemSelectionModel::selectionChanged, timer, later);
    connect(mGrid, &TaskGrid::layoutChangedByUser, timer, later);
    connect(mTree, &QTreeWidget::currentItemChanged, timer, later);
    connect(mTree, &QTreeWidget::itemSelectionChanged, timer, later);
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

void MainWindow::UpdateCommands()
{
    mCommands->UpdateActions();
    if (const UndoJournal* journal = mDm.GetKernel().Journal()) {
        // The menu says what the step does: "Undo Delete 3 Tasks".
        const auto caption = [](const QString& verb, const QString& step) {
            return step.isEmpty() ? verb : verb + QLatin1Char(' ') + step;
        };
        for (const auto& [id, verb, step] :
             {std::tuple{cmdUndo, QStringLiteral("Undo"), journal->UndoName()},
              std::tuple{cmdRedo, QStringLiteral("Redo"), journal->RedoName()}}) {
            if (QAction* action = Action(id)) {
                action->setText(caption(verb, step));
                action->setToolTip(Hint(action->text(), action->shortcut()));
            }
        }
    }
    BaseCtrlManager::Instance().UpdateAllActions();
    if (QAction* due = Action(cmdSetDueDate))
        due->menu()->setEnabled(due->isEnabled());
    mChangeCategory->setEnabled(mDm.GetKernel().IsOpen() && mDm.TaskView().IsTaskViewActive() &&
                                mDm.TaskView().FocusedTask());
    mChangeStatus->setEnabled(mChangeCategory->isEnabled());
    if (QAction* toTray = Action(cmdMinimizeToTray))
        toTray->setVisible(mDm.Props().MinimizeByEsc());
}

void MainWindow::FillChangeCategoryMenu()
{
    mChangeCategory->clear();
    CategoryManager* categories = mDm.GetKernel().GetCategoryManager();
    const bool enabled = mDm.TaskView().IsTaskViewActive() && mDm.TaskView().FocusedTask();
    for (int i = 0; i < categories->Count(); ++i) {
        Category* category = categories->ItemsById(i);
        if (!category || category->IsRoot())
            continue;
        QString caption = category->GetName();
        caption.replace(QStringLiteral("&"), QStringLiteral("&&"));
        const QString id = category->GetId();
        QAction* item =
            mChangeCategory->addAction(Icons::Category(category->GetImageIndex()), caption, this,
                                       [this, id] { mDm.TaskView().MoveToCategory(id); });
        item->setEnabled(enabled);
    }
}

void MainWindow::UndoOrRedo(bool undo)
{
    UndoJournal* journal = mDm.GetKernel().Journal();
    if (!journal || !mDm.GetKernel().IsOpen())
        return;
    if (undo ? journal->Undo() : journal->Redo())
        mDm.GetKernel().GetTaskManager()->CheckReminders(); // an alarm may be back
    UpdateCommands();
}

void MainWindow::PasteNewTasks()
{
    Category* category = mDm.CategoryTree().SelectedCategory();
    if (!category) {
        mDm.Prompt().Information(
            QStringLiteral("In the beginning you necessary to choose category for insertion."));
        return;
    }
    Clipboard* clipboard = mDm.GetKernel().GetClipboard();
    if (clipboard && clipboard->HasText()) {
        const UndoStep step(&mDm.GetKernel(), QStringLiteral("Paste New Tasks"));
        mDm.GetKernel().GetTaskManager()->AddTasksFromText(category->GetId(), clipboard->Text());
    }
}

void MainWindow::FillChangeStatusMenu()
{
    mChangeStatus->clear();
    for (int status = 0; status <= 5; ++status)
        mChangeStatus->addAction(Icons::Status(status), StatusText(status), this,
                                 [this, status] { mDm.TaskView().SetStatus(status); });
}

void MainWindow::ShowColumnFilter(int column, const QPoint& globalPos)
{
    if (!mDm.GetKernel().IsOpen())
        return;
    QMenu menu(this);
    for (const auto& [caption, value] : mDm.TaskView().FillColumnFilterValues(column)) {
        const int chosen = value;
        QIcon icon;
        const int field = TaskGridColumns()[column].fieldId;
        if (value >= 0 && field == tfPriority)
            icon = Icons::Priority(value);
        else if (value >= 0 && field == tfStatus)
            icon = Icons::Status(value);
        menu.addAction(icon, caption, this, [this, column, chosen] {
            mDm.TaskView().ApplyColumnFilter(column, chosen);
        });
    }
    menu.exec(globalPos);
}

void MainWindow::UpdateCaption()
{
    QString caption = mDm.ApplicationTitle();
    if (mDm.GetKernel().IsOpen())
        caption += QStringLiteral(" [%1] ").arg(mDm.Commands().CurrentPath());
    const bool readOnly = mDm.Commands().IsReadOnly();
    if (readOnly)
        caption += QStringLiteral("(read-only) ");
    setWindowTitle(caption);
    mReadOnly->setVisible(readOnly);
}

void MainWindow::Refresh()
{
    if (!mDm.GetKernel().NotInUpdate())
        return; // once, when the batch closes
    const int count = mDm.GetKernel().GetTaskManager()->Count();
    mTaskCount->setText(mDm.GetKernel().IsOpen() ? QStringLiteral("Tasks: %1").arg(count)
                                                 : QStringLiteral("No database open"));
    // Without a database only the grid's empty hint, with its buttons to
    // open or make one, stays in use.
    const bool open = mDm.GetKernel().IsOpen();
    for (QWidget* part :
         {static_cast<QWidget*>(mGrid->Header()), static_cast<QWidget*>(mGrid->GroupBox()),
          static_cast<QWidget*>(mGrid->Footer())})
        part->setEnabled(open);
    if (mQuickAdd)
        mQuickAdd->setEnabled(open);
    UpdateFilterStatus();
    ScheduleCommandUpdate();
}

void MainWindow::UpdateFilterStatus()
{
    const int total = mDm.GetKernel().IsOpen() ? mDm.GetKernel().GetTaskManager()->Count() : 0;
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
    const bool open = mDm.GetKernel().IsOpen();
    const int total = open ? mDm.GetKernel().GetTaskManager()->Count() : 0;
    const int state = !open ? NoDatabase : (total == 0 ? NoTasks : AllFiltered);
    if (state == mEmptyState)
        return;
    mEmptyState = state;
    const auto named = [this](const char* name) {
        return findChild<QAction*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
    };
    switch (state) {
    case NoDatabase: {
        const QString missing = mDm.Commands().NotFoundAtStart();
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
    mRecent->clear();
    for (const QString& path : mDm.Props().FileHistory())
        mRecent->addAction(DatabaseCommands::RecentCaption(path), this,
                           [this, path] { mDm.Commands().OpenDatabase(path); });
}

QString MainWindow::PlacementFile() const
{
    // The stored name of the main window's placement file.
    return mDm.Folders().Dsk() + QStringLiteral("/TFrmMain.dsk");
}

void MainWindow::ComeForward()
{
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
        QTimer::singleShot(500, this, [this, path] { OpenFromOutside(path); });
        return;
    }
    if (QFileInfo(path).isFile())
        mDm.Commands().OpenDatabase(path);
}

namespace {
// The arrangement of toolbars and panels this program stores; another number
// in "ver.dsk" (or none) starts from the first-start arrangement once.
constexpr int kLayoutVersion = 31;
} // namespace

QString MainWindow::LayoutFile(const QString& prefix, const QString& suffix) const
{
    return QDir(mDm.Folders().Dsk())
        .filePath(prefix + QFileInfo(mDm.Folders().SettingsFile()).completeBaseName() + suffix +
                  QStringLiteral(".dsk"));
}

void MainWindow::RestoreLayout()
{
    const Settings docks(LayoutFile({}, QStringLiteral("_dock")));
    const QByteArray state = QByteArray::fromBase64(
        docks.Read(QStringLiteral("Layout"), QStringLiteral("State"), QString()).toLatin1());
    if (!state.isEmpty())
        restoreState(state, kLayoutVersion);
    const Settings store(LayoutFile(QStringLiteral("Store"), {}));
    const QString grid = QStringLiteral("Grid");
    mGrid->SetFooterVisible(store.Read(grid, QStringLiteral("Footer"), true));
    mGrid->SetGroupByBoxVisible(store.Read(grid, QStringLiteral("GroupByBox"), true));
    const bool notes = store.Read(grid, QStringLiteral("Preview"), mGrid->View()->Preview());
    Action(cmdShowNotes)->setChecked(notes);
    mGrid->SetPreview(notes);
    const int style = mStyleSheets->findText(
        store.Read(QStringLiteral("View"), QStringLiteral("StyleSheet"), QStringLiteral("System")));
    mStyleSheets->setCurrentIndex(std::max(0, style));
    if (auto* groups = mNavigationBar->findChild<QToolBox*>())
        groups->setCurrentIndex(
            std::clamp(store.Read(QStringLiteral("Navigation"), QStringLiteral("Group"), 0), 0,
                       groups->count() - 1));
    const double scale = store.Read(QStringLiteral("View"), QStringLiteral("Scale"), 1.0);
    if (const int width = store.Read(QStringLiteral("Navigation"), QStringLiteral("Width"), 0);
        width >= 60 && width <= 2000 && qFuzzyCompare(scale, devicePixelRatioF()))
        resizeDocks({mNavigationBar}, {width}, Qt::Horizontal);
}

void MainWindow::SaveLayout()
{
    try {
        Settings docks(LayoutFile({}, QStringLiteral("_dock")));
        docks.Write(QStringLiteral("Layout"), QStringLiteral("State"),
                    QString::fromLatin1(saveState(kLayoutVersion).toBase64()));
        Settings store(LayoutFile(QStringLiteral("Store"), {}));
        store.Hold();
        const QString grid = QStringLiteral("Grid");
        store.Write(grid, QStringLiteral("Footer"), mGrid->Footer()->isVisibleTo(mGrid));
        store.Write(grid, QStringLiteral("GroupByBox"), mGrid->GroupBox()->isVisibleTo(mGrid));
        store.Write(grid, QStringLiteral("Preview"), mGrid->View()->Preview());
        store.Write(QStringLiteral("View"), QStringLiteral("StyleSheet"),
                    mStyleSheets->currentText());
        if (const auto* groups = mNavigationBar->findChild<QToolBox*>())
            store.Write(QStringLiteral("Navigation"), QStringLiteral("Group"),
                        groups->currentIndex());
        if (mNavigationBar->isVisibleTo(this))
            store.Write(QStringLiteral("Navigation"), QStringLiteral("Width"),
                        mNavigationBar->width());
        // Widths chosen at one scale are not carried to another.
        store.Write(QStringLiteral("View"), QStringLiteral("Scale"), devicePixelRatioF());
        store.Commit();
    } catch (const SettingsWriteError&) {
        // The next start shows the arrangement before; no data of the user is lost.
    }
}

void MainWindow::ShowAtStart(bool outOfSight)
{
    // Out of sight at start: hidden to the notification area, or minimised.
    const auto present = [this, outOfSight](bool maximized) {
        if (!outOfSight) {
            maximized ? showMaximized() : showNormal();
            return;
        }
        setWindowState(maximized ? Qt::WindowMaximized : Qt::WindowNoState);
        if (!mTray->ToTray())
            showMinimized();
        mTray->ShowTrayHint();
    };
    const QString versionFile = QDir(mDm.Folders().Dsk()).filePath(QStringLiteral("ver.dsk"));
    const QString version = QStringLiteral("Version");
    const int stored = Settings(versionFile).Read(version, QStringLiteral("Value"), 0);
    try {
        Settings(versionFile).Write(version, QStringLiteral("Value"), kLayoutVersion);
    } catch (const SettingsWriteError&) {
        // Asked again at the next start.
    }
    if (stored != kLayoutVersion) {
        // First start (or an arrangement of another version): the panels and
        // toolbars as built, maximized, and that placement stored.
        present(true);
        SavePlacement();
        return;
    }
    RestoreLayout();
    const Settings placement(PlacementFile());
    const QString section = QStringLiteral("Default");
    if (!placement.HasKey(section, QStringLiteral("Width"))) {
        present(true);
        return;
    }
    QRect rect(placement.Read(section, QStringLiteral("Left"), 0),
               placement.Read(section, QStringLiteral("Top"), 0),
               placement.Read(section, QStringLiteral("Width"), width()),
               placement.Read(section, QStringLiteral("Height"), height()));
    // A screen that has gone since (a second monitor unplugged) leaves the
    // window on the screen that is left.
    const QScreen* screen = QGuiApplication::screenAt(rect.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect available = screen->availableGeometry();
        rect.setSize(rect.size().boundedTo(available.size()).expandedTo(minimumSizeHint()));
        if (!available.contains(rect)) {
            rect.moveLeft(std::clamp(rect.left(), available.left(),
                                     std::max(available.left(), available.right() - rect.width())));
            rect.moveTop(std::clamp(rect.top(), available.top(),
                                    std::max(available.top(), available.bottom() - rect.height())));
        }
    }
    setGeometry(rect);
    if (placement.Read(section, QStringLiteral("Maximized"), false))
        present(true);
    else
        present(false);
}

void MainWindow::SavePlacement()
{
    SaveLayout();
    // The size the window has when it is not maximized.
    const QRect rect = isMaximized() || isFullScreen() ? normalGeometry() : geometry();
    Settings placement(PlacementFile());
    const QString section = QStringLiteral("Default");
    try {
        placement.Hold();
        placement.Write(section, QStringLiteral("Left"), rect.left());
        placement.Write(section, QStringLiteral("Top"), rect.top());
        placement.Write(section, QStringLiteral("Width"), rect.width());
        placement.Write(section, QStringLiteral("Height"), rect.height());
        placement.Write(section, QStringLiteral("Maximized"), isMaximized());
        placement.Commit();
    } catch (const SettingsWriteError&) {
        // The window opens where it did before; nothing of the user's data is lost.
    }
}

void MainWindow::Remind(Task* task)
{
    if (!task->GetReminderFile().isEmpty())
        mDm.Sounds().Play(mDm.SoundFile(task->GetReminderFile()));
    if (!task->GetReminderEMail().isEmpty()) {
        const Category* category = task->GetCategory();
        mDm.Mail().QueueMail(QStringLiteral("Reminder: %1\\%2 (Due on: %3)")
                                 .arg(category ? category->GetName() : QString(), task->GetName(),
                                      task->GetDueDateStr()),
                             task->GetReminderEMail(), task->NotePlainText());
    }
    const QString due = task->GetDueDateStr();
    mDm.Notifier().Notify(task->GetName(),
                          due.isEmpty() ? QString() : QStringLiteral("Due on: %1").arg(due));
    mDm.Reminders().AddTask(task);
}

void MainWindow::RemindersChecked()
{
    mDm.Mail().SendQueuedMail();
    mDm.Reminders().ShowIfAny();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    mDm.Reminders().BringToFront();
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
    if (event->type() == QEvent::WindowStateChange && isMinimized() && mTray)
        QTimer::singleShot(0, mTray, &TrayController::WindowMinimized);
    // The first activation of a run shows a tip, when the user wants tips.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !mTipShown) {
        mTipShown = true;
        if (mDm.Props().ShowTipsAtStartup())
            QTimer::singleShot(0, this, &MainWindow::ShowTips);
    }
}

void MainWindow::BeforeSave(QIODevice*)
{
    // The arrangement of the grid goes into the file with everything else.
    mDm.ColumnLayouts().SaveIfChanged(false);
}

void MainWindow::AfterLoad(QIODevice*, bool)
{
    Refresh();
    mDm.ColumnLayouts().FillCombo();
    mDm.ColumnLayouts().SetChanged(false);
}

void MainWindow::BuildNotePanel()
{
    TaskNoteController& notes = mDm.Notes();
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
    QToolBar* bar = notes.Formatting().MakeToolBar(body);
    auto* apply = new QAction(Icons::Note(), QStringLiteral("Apply"), this);
    apply->setObjectName(QStringLiteral("actionPostDataToTask"));
    apply->setToolTip(QStringLiteral("Apply the note to the task"));
    auto* print = new QAction(QStringLiteral("Print Note"), this);
    print->setObjectName(QStringLiteral("actionPrintNote"));
    auto* preview = new QAction(QStringLiteral("Preview Note"), this);
    preview->setObjectName(QStringLiteral("actionPreviewNote"));
    bar->insertAction(bar->actions().value(0), apply);
    bar->insertSeparator(bar->actions().value(1));
    bar->addSeparator();
    bar->addActions({print, preview});
    layout->addWidget(bar);
    layout->addWidget(editor, 1);
    mNoteBar->setWidget(body);
    addDockWidget(Qt::BottomDockWidgetArea, mNoteBar);
    notes.SetRichEdit(editor);
    notes.BindApplyAction(apply);
    const auto printable = [this] { return mDm.GetKernel().IsOpen() && mDm.Notes().ShownTask(); };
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
    mDm.TaskView().NoteEditorHasFocus = [editor] { return editor->hasFocus(); };
}

void MainWindow::ShowTips()
{
    const QStringList tips = TipDialog::ReadTips(mDm.Folders().TipsFile());
    if (tips.isEmpty())
        return;
    auto* dialog = new TipDialog(tips, mDm.Props().ShowTipsAtStartup(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        mDm.Props().ShowTipsAtStartupRef() = dialog->ShowAtStartup();
        try {
            mDm.Props().Save();
        } catch (const SettingsWriteError&) {
            // Asked again at the next start; nothing of the user's is lost.
        }
    });
    dialog->show();
}

void MainWindow::PrintReport(int report, bool preview)
{
    if (!mDm.GetKernel().IsOpen())
        return;
    ReportPrinter::Report job;
    if (report == 2) {
        job.caption = QStringLiteral("Note");
        job.build = [this](QTextDocument& document, const ReportStyle&, double) {
            document.setHtml(mDm.Notes().RichEdit()->document()->toHtml());
        };
    } else {
        const bool grid = report == 0;
        job.caption = grid ? mDm.ApplicationTitle() : QStringLiteral("Categories");
        job.styleFile = QDir(mDm.Folders().Dsk())
                            .filePath(grid ? QStringLiteral("GridReportStyleSheet.dsk")
                                           : QStringLiteral("TreeReportStyleSheet.dsk"));
        // The type shrinks (to 7 points) where the columns need it.
        job.points = 9;
        job.build = [this, grid, caption = job.caption](
                        QTextDocument& document, const ReportStyle& style, double pageWidth) {
            const std::unique_ptr<ExportSource> source =
                grid ? GridExportSource(*mGrid, caption) : TreeExportSource(*mTree, caption);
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
    OptionsDialog::Services services;
    services.props = &mDm.Props();
    services.database = mDm.GetKernel().IsOpen() ? &mDm.GetKernel() : nullptr;
    services.dialogs = &mDm.Dialogs();
    services.hotKeys = mHotKeys.get();
    services.hotKeyFile = HotKeyFile();
    services.hotKeysUnavailable = mGrabber->NotAvailableReason();
    services.mail = &mMailTest;
    services.saveDatabase = [this] { mDm.Commands().SaveDatabase(); };
    services.dskFolder = mDm.Folders().Dsk();
    OptionsDialog dialog(services, this);
    if (OpenOptions)
        OpenOptions(dialog);
    else
        dialog.exec();
    ApplyLook();
    UpdateCommands();
}

void MainWindow::ApplyLook()
{
    // "Native Style": the desktop's own widget style, else Qt's Fusion.
    static const QString desktopStyle = QApplication::style()->name();
    const QString wanted = mDm.Props().NativeStyle() ? desktopStyle : QStringLiteral("fusion");
    if (QApplication::style()->name().compare(wanted, Qt::CaseInsensitive) != 0)
        QApplication::setStyle(wanted);
    // "Look and Feel": how the panels' frames are drawn.
    const QFrame::Shape shapes[] = {QFrame::NoFrame, QFrame::Panel, QFrame::StyledPanel,
                                    QFrame::StyledPanel};
    const QFrame::Shadow shadows[] = {QFrame::Plain, QFrame::Sunken, QFrame::Sunken,
                                      QFrame::Raised};
    const int look = std::clamp(mDm.Props().LookAndFeel(), 0, 3);
    for (QFrame* frame : {static_cast<QFrame*>(mGrid->View()), static_cast<QFrame*>(mTree)}) {
        frame->setFrameShape(shapes[look]);
        frame->setFrameShadow(shadows[look]);
    }
}

QString MainWindow::HotKeyFile() const
{
    return LayoutFile({}, QStringLiteral("_hotkey_pro"));
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The database is saved without a question; only a save that fails asks.
    if (!mDm.PrepareShutdown()) {
        event->ignore();
        return;
    }
    SavePlacement();
    if (mHotKeys)
        mHotKeys->Save(HotKeyFile()); // a failure only loses a changed key choice
    mDm.Shutdown();
    event->accept();
    Q_EMIT Closed();
}

} // namespace quill
