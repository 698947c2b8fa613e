#pragma once

#include "platform/mail_transport.h"

#include <QList>
#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

class QAction;
class QCalendarWidget;
class QComboBox;
class QDockWidget;
class QLabel;
class QMenu;
class QTimer;
class QToolBar;

namespace quill {

class AppContext;
class CommandRegistry;
class FilterBar;
class CategoryTree;
class TaskDataSource;
class HotKeyList;
class ReportPrinter;
class HotKeyGrabber;
class TrayController;
class ViewExporter;
class WidgetExportFiles;
class QuickAddBar;
class TaskGrid;

// The main window: the task grid, the "Categories Bar", the menus, toolbars
// and context menus of the commands, and the status bar.
class MainWindow final : public QMainWindow
{
    Q_OBJECT

public:
    // Commands that live on this window (the view controllers carry theirs).
    enum Command
    {
        cmdNewDatabase = 1,
        cmdOpenDatabase,
        cmdSaveDatabase,
        cmdSaveAs,
        cmdSaveCopyAs,
        cmdExit,
        cmdDeleteTask,
        cmdTaskMoveUp,
        cmdTaskMoveDown,
        cmdPriorityUp,
        cmdPriorityDown,
        cmdClearSorting,
        cmdSetDueDate,
        cmdAlwaysExpand,
        cmdExpandAll,
        cmdCollapseAll,
        cmdShowNotes,
        cmdPasteNewTasks,
        cmdFilterClear,
        cmdNewTask,
        cmdEditTask,
        cmdFindTasks,
        cmdSaveColumnLayout,
        cmdDeleteColumnLayout,
        cmdColumns,
        cmdImportCsv,
        cmdExportCsv,
        cmdRestoreBackup,
        cmdQuickAdd,
        cmdImportICalendar,
        cmdImportTaskwarrior,
        cmdExportICalendarView,
        cmdExportICalendarCategory,
        cmdExportICalendarAll,
        cmdExportViewToExcel,
        cmdExportViewToHtml,
        cmdExportViewToText,
        cmdExportViewToXml,
        cmdExportCategoryToExcel,
        cmdExportCategoryToHtml,
        cmdExportCategoryToText,
        cmdPrint,
        cmdPrintPreview,
        cmdCategoryPrint,
        cmdCategoryPreview,
        cmdHelp,
        cmdShowTips,
        cmdAbout,
        cmdMinimize,
        cmdRestore,
        cmdMinimizeToTray,
        cmdOptions,
        cmdUndo,
        cmdRedo,
        cmdSyncNow,
    };

    explicit MainWindow(AppContext& dm, QWidget* parent = nullptr);
    ~MainWindow() override;

    void UpdateCaption();
    // Shows the window where the user left it: the placement stored in
    // "Dsk/TFrmMain.dsk", kept on a screen that exists; maximized when none
    // is stored.
    void ShowAtStart(bool outOfSight = false);
    // Brings the window forward, restored when it was minimized.
    void ComeForward();
    // A database handed over by a second start: opened as if chosen from
    // the menu, once no dialog of this program is open.
    void OpenFromOutside(const QString& path);
    // Stores position, size and maximized state, key by key.
    void SavePlacement();
    QString PlacementFile() const;
    // Dsk/<prefix><base name><suffix>.dsk
    QString LayoutFile(const QString& prefix, const QString& suffix) const;
    // Toolbars, panels and the grid's view switches, as the user left them.
    void RestoreLayout();
    void SaveLayout();
    // Runs every command's enabling rule. It runs whenever something a rule
    // reads has changed, when a menu opens, and before each command runs.
    void UpdateCommands();
    QMenu* RecentMenu() const { return mRecent; }
    TaskDataSource* Model() const;
    TaskGrid* Grid() const { return mGrid; }
    CategoryTree* CategoryTreeWidget() const { return mTree; }
    QDockWidget* CategoriesBar() const { return mCategoriesBar; }
    QDockWidget* NoteBar() const { return mNoteBar; }
    QDockWidget* SearchBar() const { return mSearchBar; }
    QDockWidget* FiltersBar() const { return mFiltersBar; }
    QDockWidget* NavigationBar() const { return mNavigationBar; }
    // The "Filters Bar"'s widgets.
    FilterBar& FilterBarWidgets() { return *mFilterBar; }
    ViewExporter& Exporter() { return *mExporter; }
    ReportPrinter& Printer() { return *mPrinter; }
    TrayController& Tray() { return *mTray; }
    HotKeyList& HotKeys() { return *mHotKeys; }
    // "Options...": the dialog, then its choices applied.
    void ShowOptions();
    // Dsk/<base>_hotkey_pro.dsk
    QString HotKeyFile() const;
    QAction* Action(int command) const;
    QMenu* ChangeCategoryMenu() const { return mChangeCategory; }
    QMenu* ChangeStatusMenu() const { return mChangeStatus; }
    QMenu* TaskContextMenu() const { return mTaskMenu; }
    QMenu* CategoryContextMenu() const { return mTreeMenu; }
    QCalendarWidget* DueDateBox() const { return mDueDate; }
    // The status bar's note that a filter hides tasks, with its clearing
    // buttons; hidden while every task is shown.
    QWidget* FilterStatus() const { return mFilterStatus; }
    QLabel* FilterStatusText() const { return mFilterText; }

Q_SIGNALS:
    // The user left the program (Exit, or the window closed) and the
    // database is saved: the program ends. Closing any other window, while
    // this one is in the notification area, never does.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void AfterLoad();
    void Refresh();
    void UpdateFilterStatus();
    // What the grid says while it has no rows: no database, no tasks, or a
    // filter that hides them all.
    void UpdateEmptyHint();
    void FillRecentMenu();
    void FillChangeCategoryMenu();
    void FillChangeStatusMenu();
    void ShowColumnFilter(int column, const QPoint& globalPos);
    // The enabling rules run again once the events of this pass are done.
    void ScheduleCommandUpdate();
    void WatchForCommandUpdates();
    // The commands, by area (main_window_commands.cpp), then where they are
    // offered: menus, toolbars, panels, the tray, context menus.
    void BuildSidePanels();
    void BuildStatusBar();
    void BuildMenus();
    void AddFileCommands();
    void AddImportExportCommands();
    void AddEditCommands();
    void AddTaskCommands();
    void AddCategoryCommands();
    void AddViewCommands();
    void AddHelpCommands();
    void ShowHelp();
    // The commands named, "-" for a separator.
    QList<QAction*> Commands(const QStringList& names);
    void BuildTaskMenus();
    void BuildFilterBar();
    QToolBar* BuildLayoutBar();
    void BuildTrayAndHotKeys();
    void BuildNavigationBar();
    QList<QToolBar*> BuildToolbars(QToolBar* layoutBar);
    void BuildMenuBar(const QList<QToolBar*>& toolbars);
    void BuildContextMenus();
    // A toolbar's box as a list in `menu`, then `after`.
    void MirrorBox(QMenu* menu, QComboBox* box, const QList<QAction*>& after);

    AppContext& mApp;
    CommandRegistry* mCommands;
    TaskGrid* mGrid;
    QuickAddBar* mQuickAdd = nullptr;
    CategoryTree* mTree;
    QDockWidget* mCategoriesBar;
    QToolBar* mCategoriesToolbar = nullptr;
    QDockWidget* mNoteBar = nullptr;
    QDockWidget* mSearchBar = nullptr;
    QDockWidget* mFiltersBar = nullptr;
    FilterBar* mFilterBar = nullptr;
    QDockWidget* mNavigationBar = nullptr;
    QComboBox* mStyleSheets = nullptr;
    void BuildNotePanel();
    QLabel* mStatus;     // the mail status texts
    QLabel* mReadOnly;   // shown while the file is read-only
    QLabel* mSyncStatus; // what the sync does, or how it ended
    QLabel* mTaskCount;  // "Tasks: N"
    QWidget* mFilterStatus;
    QLabel* mFilterText;
    QMenu* mRecent = nullptr;
    QMenu* mChangeCategory = nullptr;
    QMenu* mChangeStatus = nullptr;
    QMenu* mTaskMenu = nullptr;
    QMenu* mTreeMenu = nullptr;
    QMenu* mExportMenu = nullptr;
    QMenu* mTaskFilterPresets = nullptr;
    QComboBox* mFilterPresets = nullptr;
    QComboBox* mLayoutCombo = nullptr;
    QMenu* mExportCategoryMenu = nullptr;
    QCalendarWidget* mDueDate = nullptr;
    std::unique_ptr<ViewExporter> mExporter;
    std::unique_ptr<WidgetExportFiles> mExportFiles;
    std::unique_ptr<ReportPrinter> mPrinter;
    TrayController* mTray = nullptr;
    std::unique_ptr<HotKeyGrabber> mGrabber;
    std::unique_ptr<HotKeyList> mHotKeys;
    CurlMailTransport mMailTest;
    // "Native Style" and "Look and Feel".
    void ApplyLook();
    // Prints or previews a report: the task grid (0), the category tree (1)
    // or the note (2).
    void PrintReport(int report, bool preview);
    // "Tip of The Day"; nothing without a tips file.
    void ShowTips();
    bool mTipShown = false;
    // Runs UpdateCommands once after a burst of changes.
    QTimer* mCommandUpdate;
    bool mShownOnce = false;
    int mEmptyState = -1;
};

} // namespace quill
