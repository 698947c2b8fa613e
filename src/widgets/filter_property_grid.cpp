/*
 * Builds a two-column form of captions and editors from the FilterRows() table and passes values
 * between those widgets and their owner. User input leaves as signals: a chosen completion value,
 * an entered name, or the number of a row whose drop-down is wanted. Values come back through the
 * setters, which look rows up by their FilterRow number and not by their position in the form.
 */
#include "filter_property_grid.h"

#include "presentation/filter_rows.h"
#include "presentation/icons.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

namespace quill {

DropDownField::DropDownField(QWidget* parent) : QComboBox(parent)
{
    // The single item holds the displayed text. SetText() and Text() both work on index 0, so it
    // has to exist from the start.
    addItem(QString());
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(8);
}

void DropDownField::SetText(const QString& text)
{
    setItemText(0, text);
    setToolTip(text);
}

FilterPropertyGrid::FilterPropertyGrid(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FilterGrid"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(3);
    int line = 0;
    for (const FilterRow& row : FilterRows()) {
        auto* caption = new QLabel(QLatin1String(row.caption), this);
        caption->setObjectName(QStringLiteral("caption%1").arg(row.number));
        mCaptions.insert(row.number, caption);
        QWidget* editor = nullptr;
        switch (row.editor) {
        case FilterRow::CompletionList: {
            mCompletion = new QComboBox(this);
            mCompletion->setObjectName(QStringLiteral("cbCompletion"));
            // The first entry means no condition: an image and no text.
            mCompletion->addItem(Icons::Status(0), QString(), 0);
            mCompletion->addItem(QStringLiteral("Completed"), 1);
            mCompletion->addItem(QStringLiteral("Uncompleted"), 2);
            // activated() fires for a user's pick only. The item data is sent on, so picking
            // "Uncompleted" emits 2 whatever its position in the list.
            connect(mCompletion, &QComboBox::activated, this, [this](int index) {
                Q_EMIT completionChosen(mCompletion->itemData(index).toInt());
            });
            editor = mCompletion;
            break;
        }
        case FilterRow::Text:
            mName = new QLineEdit(this);
            mName->setObjectName(QStringLiteral("edTaskName"));
            mName->setPlaceholderText(QStringLiteral("Press 'Enter' for apply"));
            mName->setToolTip(QStringLiteral("Press 'Enter' for apply"));
            mName->setClearButtonEnabled(true);
            connect(mName, &QLineEdit::returnPressed, this,
                    [this] { Q_EMIT nameEntered(mName->text()); });
            editor = mName;
            break;
        case FilterRow::DateEditor:
        case FilterRow::CheckList: {
            auto* field = new DropDownField(this);
            field->setObjectName(QStringLiteral("ddRow%1").arg(row.number));
            const int number = row.number;
            connect(field, &DropDownField::dropDownRequested, this,
                    [this, number] { Q_EMIT dropDownRequested(number); });
            mFields.insert(row.number, field);
            editor = field;
            break;
        }
        }
        // Tab keeps going between the grid and the category tree; a click
        // reaches a row.
        editor->setFocusPolicy(Qt::ClickFocus);
        caption->setBuddy(editor);
        grid->addWidget(caption, line, 0);
        grid->addWidget(editor, line, 1);
        ++line;
    }
    grid->setColumnStretch(1, 1);
    // After the loop, line is one past the last row. That empty row takes the spare height and
    // keeps the editors together at the top.
    grid->setRowStretch(line, 1);
}

void FilterPropertyGrid::SetCompletion(int value)
{
    const QSignalBlocker block(mCompletion);
    // A value that no entry carries falls back to the first entry: for 7, findData() gives -1 and
    // index 0 is shown.
    const int index = mCompletion->findData(value);
    mCompletion->setCurrentIndex(index < 0 ? 0 : index);
}

void FilterPropertyGrid::SetName(const QString& text)
{
    // setText() moves the cursor to the end and drops the undo history, so a text that is already
    // there is left alone.
    if (mName->text() != text)
        mName->setText(text);
}

void FilterPropertyGrid::SetRowText(int number, const QString& text)
{
    // Only the date and check-list rows are in mFields. For another number value() gives null and
    // the call does nothing.
    if (DropDownField* field = mFields.value(number))
        field->SetText(text);
}

void FilterPropertyGrid::SetRowFiltering(int number, bool filtering)
{
    if (QLabel* caption = mCaptions.value(number)) {
        QFont font = caption->font();
        font.setBold(filtering);
        caption->setFont(font);
    }
}

} // namespace quill
