#pragma once

#include <QComboBox>
#include <QMap>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace quill {

// A read-only field that shows a text and, instead of a list, asks for its
// own drop-down (keyboard and mouse work as on any combo box).
class DropDownField final : public QComboBox
{
    Q_OBJECT

public:
    explicit DropDownField(QWidget* parent = nullptr);
    void SetText(const QString& text);
    QString Text() const { return itemText(0); }
    void showPopup() override { Q_EMIT dropDownRequested(); }
    void hidePopup() override {}

Q_SIGNALS:
    void dropDownRequested();
};

// The filter bar's rows: one caption and one editor per filterable field,
// in the order of the filter rows. The completion row is a list, the name
// row a text applied by Enter, the others drop-down fields.
class FilterPropertyGrid final : public QWidget
{
    Q_OBJECT

public:
    explicit FilterPropertyGrid(QWidget* parent = nullptr);

    QComboBox* CompletionList() const { return mCompletion; }
    QLineEdit* NameEdit() const { return mName; }
    DropDownField* Field(int number) const { return mFields.value(number); }
    QLabel* Caption(int number) const { return mCaptions.value(number); }

    void SetCompletion(int value);
    void SetName(const QString& text);
    void SetRowText(int number, const QString& text);
    // Rows that filter show their caption in bold.
    void SetRowFiltering(int number, bool filtering);

Q_SIGNALS:
    void completionChosen(int value);
    void nameEntered(const QString& text);
    void dropDownRequested(int number);

private:
    QComboBox* mCompletion;
    QLineEdit* mName;
    QMap<int, DropDownField*> mFields;
    QMap<int, QLabel*> mCaptions;
};

} // namespace quill
