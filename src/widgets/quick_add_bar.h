#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

namespace quill {

class QuickAdd;

// The line above the task grid where a task is typed with its due date,
// priority and category ("Call Ann fri 9:00 !high #Work"); what will be
// made of it shows beside the line before Enter adds it.
class QuickAddBar final : public QWidget
{
    Q_OBJECT

public:
    explicit QuickAddBar(QuickAdd& quickAdd, QWidget* parent = nullptr);

    QLineEdit* Line() const { return mLine; }

Q_SIGNALS:
    // Escape: back to where the user came from.
    void leaveRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Preview();
    void Submit();

    QuickAdd& mQuickAdd;
    QLineEdit* mLine;
    QLabel* mPreview;
};

} // namespace quill
