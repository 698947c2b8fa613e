#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QLabel;
class QPushButton;

namespace quill {

// "The Tip of the Day": one line of the tips file at a time, the first one
// at random, "Next Tip" going round, and whether tips show at start-up.
class TipDialog final : public QDialog
{
    Q_OBJECT

public:
    // The tips are the non-empty lines of the file.
    static QStringList ReadTips(const QString& file);

    TipDialog(const QStringList& tips, bool showAtStartup, QWidget* parent = nullptr);
    void ShowTip(int index);
    int Current() const { return mCurrent; }
    QString TipText() const;
    bool ShowAtStartup() const;
    QPushButton* NextButton() const { return mNext; }

private:
    QStringList mTips;
    int mCurrent = 0;
    QLabel* mTip;
    QPushButton* mNext;
    QCheckBox* mAtStartup;
};

// The about box: the program's picture, name and version.
class AboutDialog final : public QDialog
{
    Q_OBJECT

public:
    AboutDialog(const QString& title, QWidget* parent = nullptr);
    static QString VersionText();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace quill
