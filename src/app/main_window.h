/*
 * Declares the main window, which listens to the kernel privately and turns finished loads and
 * updates into a refresh of its status line.
 */
#pragma once

#include "engine/listeners.h"

#include <QMainWindow>

class Tdm;
class QLabel;
class QMenu;
class QTableView;
class TTMTaskDataSource;

// The main window: the database commands, the task list and the status bar.
class TFrmMain final : public QMainWindow, private ITMKernelListener
{
    Q_OBJECT

public:
    explicit TFrmMain(Tdm& dm, QWidget* parent = nullptr);
    ~TFrmMain() override;

    void UpdateCaption();
    QMenu* RecentMenu() const { return mRecent; }
    TTMTaskDataSource* Model() const { return mModel; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BeforeSave(QIODevice*) override {}
    void AfterSave(QIODevice*) override {}
    void AfterLoad(QIODevice*, bool) override { Refresh(); }
    void BeginUpdate() override {}
    void EndUpdate() override { Refresh(); }
    void Refresh();
    void FillRecentMenu();

    // Held by reference and used by the destructor, so the data module must outlive the window.
    Tdm& mDm;
    // The model and the widgets below have Qt parents, which delete them.
    TTMTaskDataSource* mModel;
    QTableView* mView;
    QLabel* mStatus;
    QMenu* mRecent;
};
