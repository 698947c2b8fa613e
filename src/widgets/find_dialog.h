#pragma once

#include "presentation/search_result_controller.h"

#include <QDialog>
#include <QListView>
#include <QPointer>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QDockWidget;
class QListWidget;
class QButtonGroup;
class QPushButton;

namespace quill {

// "Find": a text with its recent list, a scope and "Search in note"; the
// values are remembered in "Dsk/TFrmFind.dsk", section "State".
class FindDialog final : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kMaxRecent = 10;

    FindDialog(const QString& placementFile, bool proposedText, QWidget* parent = nullptr);
    QComboBox* TextBox() const { return mText; }
    QPushButton* OkButton() const { return mOk; }
    int Scope() const;
    void SetScope(int scope);
    bool SearchInNote() const;
    QStringList Recent() const;
    // Puts the text at the top of the recent list unless it is there already.
    void CommitText();

    // Shows the dialog for `request`; true with the request filled in when
    // the user pressed "Ok".
    static bool ShowFindDialog(FindTaskParam& request, const QString& placementFile,
                               QWidget* parent = nullptr);

protected:
    void done(int result) override;

private:
    QString mPlacement;
    QComboBox* mText;
    QButtonGroup* mScope;
    QCheckBox* mNote;
    QPushButton* mOk;
};

// The find dialog for the search: remembered in `placementFile`, over the
// active window.
class FindDialogAsker final : public SearchResultController::Dialog
{
public:
    explicit FindDialogAsker(QString placementFile) : mPlacement(std::move(placementFile)) {}
    bool Ask(FindTaskParam& request) override;

private:
    QString mPlacement;
};

// The "Search result" list: the results with the searched text marked;
// Enter or a double-click opens a task, Escape hides the panel. A search
// that finds tasks shows the panel with the first one chosen; one that
// finds none says so.
class SearchResultList final : public QListView
{
    Q_OBJECT

public:
    SearchResultList(SearchResultController* results, QDockWidget* panel,
                     QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OpenCurrent();

    SearchResultController* mResults;
    QPointer<QDockWidget> mPanel;
};

} // namespace quill
