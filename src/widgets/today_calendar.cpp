/*
 * A month calendar that shows the current day in bold underline and adds a Today button to its own
 * navigation bar; every show compares the current day with the day marked last and moves the mark
 * when they differ.
 */
#include "today_calendar.h"

#include "base/clock.h"
#include "base/date_time.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QTextCharFormat>
#include <QToolButton>

namespace quill {

TodayCalendar::TodayCalendar(QWidget* parent) : QCalendarWidget(parent)
{
    setGridVisible(false);
    auto* today = new QToolButton(this);
    today->setObjectName(QStringLiteral("todayButton"));
    today->setText(QStringLiteral("Today"));
    today->setToolTip(QStringLiteral("Today's date"));
    today->setAutoRaise(true);
    connect(today, &QToolButton::clicked, this, [this] {
        // The date is read at the click, so a calendar left open past midnight still picks the
        // right day.
        const QDate date = DateUtil::ToQDate(Clock::Now());
        setSelectedDate(date);
        // As a click on the day: a date field takes it and closes.
        Q_EMIT clicked(date);
    });
    // Beside the month and the year, in the calendar's own bar.
    if (auto* bar = findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar"));
        bar && qobject_cast<QHBoxLayout*>(bar->layout()))
        static_cast<QHBoxLayout*>(bar->layout())->insertWidget(bar->layout()->count() - 1, today);
    else
        today->hide();
}

void TodayCalendar::Use(QDateEdit* field)
{
    // Qt takes a custom calendar only while the pop-up is switched on, so this call comes first.
    field->setCalendarPopup(true);
    field->setCalendarWidget(new TodayCalendar(field));
}

void TodayCalendar::showEvent(QShowEvent* event)
{
    const QDate today = DateUtil::ToQDate(Clock::Now());
    if (today != mMarked) {
        // Invalid until the first show; a null date here would clear the formats of all dates.
        if (mMarked.isValid())
            setDateTextFormat(mMarked, {});
        QTextCharFormat mark;
        mark.setFontWeight(QFont::Bold);
        mark.setFontUnderline(true);
        setDateTextFormat(today, mark);
        mMarked = today;
    }
    QCalendarWidget::showEvent(event);
}

} // namespace quill
