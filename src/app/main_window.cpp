/*
 * Builds the main window around a data module it does not own: menu and toolbar actions call the
 * database commands, a table shows the tasks through the model, and a label counts them. Changes
 * come back in two ways, through OnDatabaseChanged after a switch of database and through the
 * kernel's listener calls after loads and updates. Both end in Refresh, which does nothing while a
 * batch is open. Closing the window shuts the data module down.
 */
#include "main_window.h"

#include "app/tdm.h"
#include "engine/category_intf.h"
#include "engine/task.h"
#include "engine/task_fields.h"
#include "engine/task_manager_intf.h"
#include "views/task_data_source.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

TFrmMain::TFrmMain(Tdm& dm, QWidget* parent) : QMainWindow(parent), mDm(dm)
{
    mDm.Dialogs().SetMainWindow(this);
    mDm.Prompt().SetParent(this);
    TTMDatabaseCommands& commands = mDm.Commands();

    auto* file = menuBar()->addMenu(QStringLiteral("&File"));
    auto* newDb = file->addAction(QStringLiteral("New Database..."), this,
                                  [&commands] { commands.NewDatabase(); });
    auto* open = file->addAction(QStringLiteral("Open Database..."), this,
                                 [&commands] { commands.OpenDatabaseCommand(); });
    open->setShortcut(QKeySequence::Open);
    auto* save = file->addAction(QStringLiteral("Save Database"), this,
                                 [&commands] { commands.SaveDatabase(); });
    save->setShortcut(QKeySequence::Save);
    auto* saveAs = file->addAction(QStringLiteral("Save As..."), this,
                                   [&commands] { commands.SaveAs(false); });
    auto* saveCopy = file->addAction(QStringLiteral("Save Copy As..."), this,
                                     [&commands] { commands.SaveAs(true); });
    file->addSeparator();
    auto* exit = file->addAction(QStringLiteral("Exit"), this, &QWidget::close);
    exit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    // Commands that need an open database follow its state.
    connect(file, &QMenu::aboutToShow, this, [this, save, saveAs, saveCopy] {
        const bool open = mDm.Kernel().IsOpen();
        save->setEnabled(open);
        saveAs->setEnabled(open);
        saveCopy->setEnabled(open);
    });

    auto* toolbar = addToolBar(QStringLiteral("Standard"));
    toolbar->setObjectName(QStringLiteral("Standard"));
    toolbar->addAction(newDb);
    auto* openButton = new QToolButton(toolbar);
    openButton->setDefaultAction(open);
    mRecent = new QMenu(openButton);
    // The list is rebuilt each time it opens, so it shows the file history as it is at that
    // moment.
    connect(mRecent, &QMenu::aboutToShow, this, &TFrmMain::FillRecentMenu);
    openButton->setMenu(mRecent);
    openButton->setPopupMode(QToolButton::MenuButtonPopup);
    toolbar->addWidget(openButton);
    toolbar->addAction(save);

    mModel = new TTMTaskDataSource(&mDm.Kernel(), this);
    mModel->SetColumns({tfName, tfCategoryId, tfPriority, tfStatus, tfDueDateTime});
    mView = new QTableView(this);
    mView->setModel(mModel);
    mView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mView->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Section 0 is tfName, the first of the columns set above; it takes the width the others
    // leave, so a new first column would take over the stretch.
    mView->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    mView->verticalHeader()->hide();
    mView->setAlternatingRowColors(true);
    setCentralWidget(mView);
    mStatus = new QLabel(this);
    statusBar()->addWidget(mStatus);

    // Registered only now, because a listener call can run Refresh, which writes to mStatus.
    mDm.Kernel().AddKernelListener(this);
    commands.OnDatabaseChanged = [this] {
        UpdateCaption();
        Refresh();
    };
    resize(900, 560);
    // The database may have been loaded before this window was listening, so the first state is
    // fetched by hand.
    UpdateCaption();
    Refresh();
}

// Takes back the pointers and the callback that the constructor gave to the data module, which
// outlives the window and would otherwise call into a destroyed object.
TFrmMain::~TFrmMain()
{
    mDm.Kernel().RemoveKernelListener(this);
    mDm.Commands().OnDatabaseChanged = nullptr;
    mDm.Dialogs().SetMainWindow(nullptr);
    mDm.Prompt().SetParent(nullptr);
}

void TFrmMain::UpdateCaption()
{
    QString caption = mDm.ApplicationTitle();
    if (mDm.Kernel().IsOpen())
        caption += QStringLiteral(" [%1] ").arg(mDm.Commands().CurrentPath());
    setWindowTitle(caption);
}

void TFrmMain::Refresh()
{
    if (!mDm.Kernel().NotInUpdate())
        return; // once, when the batch closes
    const int count = mDm.Kernel().GetTaskManager()->Count();
    mStatus->setText(mDm.Kernel().IsOpen() ? QStringLiteral("Tasks: %1").arg(count)
                                           : QStringLiteral("No database open"));
}

void TFrmMain::FillRecentMenu()
{
    mRecent->clear();
    // The entry's caption may be shortened, so the full path is captured, and by value, because it
    // is needed after this loop has ended.
    for (const QString& path : mDm.Props().FileHistory())
        mRecent->addAction(TTMDatabaseCommands::RecentCaption(path), this,
                           [this, path] { mDm.Commands().OpenDatabase(path); });
}

// Exit in the menu ends here as well, because it calls close(). Shutdown runs before the event is
// accepted, while the window still exists.
void TFrmMain::closeEvent(QCloseEvent* event)
{
    // No question about unsaved changes: the database is saved.
    mDm.Shutdown();
    event->accept();
}
