#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class QAction;
class QMainWindow;
class QMenu;
class QSystemTrayIcon;

namespace quill {

class ApplicationPropManager;

// The icon in the desktop's notification area and the ways the main window
// leaves and comes back: Minimize (to the notification area when
// "MinimizeToTray" is on and a tray exists, else to the task bar), Restore,
// the icon's click and double click, its menu, and the balloon that tells
// where the window went (shown at the first four hidings).
class TrayController final : public QObject
{
    Q_OBJECT

public:
    TrayController(QMainWindow* window, ApplicationPropManager& props, const QString& title,
                   const QString& placementFile);

    // Whether the desktop shows tray icons; without one the window only
    // ever minimises to the task bar, so that it cannot get lost.
    bool TrayAvailable() const { return mTrayAvailable; }
    void SetTrayAvailable(bool available); // for tests
    bool ToTray() const;
    bool IsMinimized() const;
    void Minimize();
    void Restore();
    // Counts the balloon down and shows it while the count is above zero.
    void ShowTrayHint();
    int BalloonsShown() const { return mBalloons; }

    // The menu: "About", "Help", "New Task", "Minimize", "Restore", "Exit".
    void SetMenuActions(QAction* about, QAction* help, QAction* newTask, QAction* minimize,
                        QAction* restore, QAction* exit);
    QMenu* Menu() const { return mMenu; }
    QSystemTrayIcon* Icon() const { return mIcon; }

    // The window was minimised by the desktop (its button, the task bar).
    void WindowMinimized();
    // A click, or a double click (a click waits to see whether a second
    // one follows).
    void Clicked();
    void DoubleClicked();

private:
    QMainWindow* mWindow;
    ApplicationPropManager& mProps;
    QString mTitle;
    QString mPlacementFile;
    QSystemTrayIcon* mIcon = nullptr;
    QMenu* mMenu;
    QPointer<QAction> mMinimize;
    QPointer<QAction> mRestore;
    QTimer mClick;
    bool mTrayAvailable;
    int mBalloons = 0;
};

} // namespace quill
