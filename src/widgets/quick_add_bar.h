#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;

namespace quill {

struct QuickEntry;

// The line above the task grid where a task is typed with its due date,
// priority and category ("Call Ann fri 9:00 !high #Work"); what will be
// made of it shows beside the line before Enter adds it.
class QuickAddBar final : public QWidget
{
    Q_OBJECT

public:
    explicit QuickAddBar(QWidget* parent = nullptr);

    QLineEdit* Line() const { return mLine; }
    // Adds the task; an empty text on success, else the reason it cannot.
    std::function<QString(const QuickEntry& entry)> Add;
    // Where the task would go, for the preview; the reason when nowhere.
    std::function<QString(const QuickEntry& entry, QString& error)> TargetName;
    // Escape: back to where the user came from.
    std::function<void()> Leave;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Preview();
    void Submit();

    QLineEdit* mLine;
    QLabel* mPreview;
};

} // namespace quill
