#pragma once

#include <QCalendarWidget>
#include <QDate>

class QDateEdit;

namespace quill {

// The month calendar of date fields: today stands out, and "Today" beside
// the month picks it.
class TodayCalendar final : public QCalendarWidget
{
    Q_OBJECT

public:
    explicit TodayCalendar(QWidget* parent = nullptr);
    // Gives a date field this calendar as its drop-down.
    static void Use(QDateEdit* field);

protected:
    // Today is marked each time the calendar shows: a day may have passed.
    void showEvent(QShowEvent* event) override;

private:
    QDate mMarked;
};

} // namespace quill
