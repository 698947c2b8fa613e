/*
 * Hides the main window and brings it back, either through the notification area or through the
 * task bar. ToTray decides which of the two applies, and it is asked afresh at each step, so a
 * changed setting works at once. Icon clicks pass through a timer that tells a single click, which
 * toggles the window, from a double click, which restores it. Both ways of hiding to the tray end
 * in ShowTrayHint.
 */
#include "tray_controller.h"

#include "base/settings.h"
#include "presentation/application_prop_manager.h"
#include "presentation/icons.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QSystemTrayIcon>

namespace quill {

TrayController::TrayController(QMainWindow* window, ApplicationPropManager& props,
                               const QString& title, const QString& placementFile)
    : QObject(window), mWindow(window), mProps(props), mTitle(title), mPlacementFile(placementFile),
      mMenu(new QMenu(window)), mTrayAvailable(QSystemTrayIcon::isSystemTrayAvailable())
{
    mMenu->setObjectName(QStringLiteral("PopupMenuTray"));
    connect(mMenu, &QMenu::aboutToShow, this, [this] {
        // The menu's two entries are brought up to date just before it opens; the pointers are
        // null until SetMenuActions has run or once an action is destroyed.
        if (mMinimize)
            mMinimize->setEnabled(!IsMinimized());
        if (mRestore)
            mRestore->setEnabled(IsMinimized());
    });
    mClick.setSingleShot(true);
    // The single click acts after the system's double-click time, and the window's state is read
    // then, not at the click.
    mClick.setInterval(QApplication::doubleClickInterval());
    connect(&mClick, &QTimer::timeout, this, [this] {
        if (IsMinimized())
            Restore();
        else
            Minimize();
    });
    mIcon = new QSystemTrayIcon(Icons::Program(), this);
    mIcon->setToolTip(mTitle);
    mIcon->setContextMenu(mMenu);
    connect(mIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                if (why == QSystemTrayIcon::Trigger)
                    Clicked();
                else if (why == QSystemTrayIcon::DoubleClick)
                    DoubleClicked();
            });
    if (mTrayAvailable)
        mIcon->show();
}

void TrayController::SetTrayAvailable(bool available)
{
    mTrayAvailable = available;
}

bool TrayController::ToTray() const
{
    return mProps.MinimizeToTray() && mTrayAvailable;
}

bool TrayController::IsMinimized() const
{
    // A window hidden to the tray is not minimised in Qt's sense, so visibility is the test there.
    return ToTray() ? !mWindow->isVisible() : mWindow->isMinimized();
}

void TrayController::Minimize()
{
    if (ToTray()) {
        if (mWindow->isVisible()) {
            mWindow->hide();
            ShowTrayHint();
        }
    } else if (!mWindow->isMinimized()) {
        mWindow->showMinimized();
    }
}

void TrayController::Restore()
{
    if (!mWindow->isVisible() || mWindow->isMinimized()) {
        // Clears just the minimised bit, so a maximised window comes back maximised.
        mWindow->setWindowState(mWindow->windowState() & ~Qt::WindowMinimized);
        mWindow->show();
        mWindow->raise();
        mWindow->activateWindow();
    }
}

void TrayController::ShowTrayHint()
{
    int count = 5;
    if (!mPlacementFile.isEmpty()) {
        const QString tray = QStringLiteral("Tray");
        const QString key = QStringLiteral("HintCount");
        Settings placement(mPlacementFile);
        // The stored count starts at 5 and drops before the test: four hidings leave 4, 3, 2 and 1
        // and show the balloon, the fifth leaves 0 and does not. The floor at 0 keeps later
        // hidings from going negative.
        count = std::max(0, placement.Read(tray, key, 5) - 1);
        try {
            placement.Write(tray, key, count);
        } catch (const SettingsWriteError&) {
            // The balloon may show once more; nothing else depends on it.
        }
    }
    if (count > 0) {
        // Counted even without a tray, where no message is shown.
        ++mBalloons;
        if (mTrayAvailable)
            mIcon->showMessage(mTitle, QStringLiteral("Double Click on this icon to Restore"),
                               QSystemTrayIcon::Information, 10000);
    }
}

void TrayController::SetMenuActions(QAction* about, QAction* help, QAction* newTask,
                                    QAction* minimize, QAction* restore, QAction* exit)
{
    mMenu->clear();
    mMenu->addActions({about, help});
    mMenu->addSeparator();
    mMenu->addActions({newTask, minimize, restore, exit});
    mMinimize = minimize;
    mRestore = restore;
}

void TrayController::WindowMinimized()
{
    if (!ToTray())
        return;
    // Out of the task bar as well: the icon brings it back.
    mWindow->setWindowState(mWindow->windowState() & ~Qt::WindowMinimized);
    mWindow->hide();
    ShowTrayHint();
}

void TrayController::Clicked()
{
    mClick.start();
}

void TrayController::DoubleClicked()
{
    // Stops the pending single click, which would otherwise hide the window again after this
    // restore.
    mClick.stop();
    Restore();
}

} // namespace quill
