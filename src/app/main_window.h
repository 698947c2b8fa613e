#pragma once

#include "engine/listeners.h"

#include <QAbstractTableModel>
#include <QMainWindow>

class Tdm;
class QLabel;
class QMenu;
class QTableView;
class ITMTaskManager;

// A read-only view of the tasks of the open database, read on demand.
class TTaskListModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TTaskListModel(ITMTaskManager* tasks, QObject* parent = nullptr)
        : QAbstractTableModel(parent), mTasks(tasks)
    {
    }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void Reload();

private:
    ITMTaskManager* mTasks;
};

// The main window: the database commands, the task list and the status bar.
class TFrmMain final : public QMainWindow, private ITMKernelListener
{
    Q_OBJECT

public:
    explicit TFrmMain(Tdm& dm, QWidget* parent = nullptr);
    ~TFrmMain() override;

    void UpdateCaption();
    QMenu* RecentMenu() const { return mRecent; }
    TTaskListModel* Model() const { return mModel; }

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

    Tdm& mDm;
    TTaskListModel* mModel;
    QTableView* mView;
    QLabel* mStatus;
    QMenu* mRecent;
};
