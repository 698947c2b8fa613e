// Where the window and its parts are, as the user left them: the placement,
// the panels and toolbars, the grid's view switches, and the files that
// hold them.

#include "base/settings.h"
#include "main_window.h"
#include "widgets/app_context.h"
#include "widgets/task_grid.h"
#include "widgets/tray_controller.h"

#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QToolBox>
#include <algorithm>

namespace quill {

namespace {
// The arrangement of toolbars and panels this program stores; another number
// in "ver.dsk" (or none) starts from the first-start arrangement once.
constexpr int kLayoutVersion = 31;
} // namespace

QString MainWindow::PlacementFile() const
{
    // The stored name of the main window's placement file.
    return mApp.Folders().Dsk() + QStringLiteral("/TFrmMain.dsk");
}

QString MainWindow::LayoutFile(const QString& prefix, const QString& suffix) const
{
    return QDir(mApp.Folders().Dsk())
        .filePath(prefix + QFileInfo(mApp.Folders().SettingsFile()).completeBaseName() + suffix +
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
    const QString versionFile = QDir(mApp.Folders().Dsk()).filePath(QStringLiteral("ver.dsk"));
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

QString MainWindow::HotKeyFile() const
{
    return LayoutFile({}, QStringLiteral("_hotkey_pro"));
}

} // namespace quill
