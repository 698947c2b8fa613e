#include "accessible_text.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QTabBar>
#include <QWidget>

namespace quill {

void DescribeControls(QWidget* root, std::initializer_list<ControlText> texts)
{
    for (const ControlText& text : texts) {
        auto* control = root->findChild<QWidget*>(QLatin1String(text.object));
        if (!control)
            continue;
        if (text.name)
            control->setAccessibleName(QString::fromUtf8(text.name));
        control->setAccessibleDescription(QString::fromUtf8(text.description));
    }
}

void DescribeCommonControls(QWidget* root)
{
    struct Common
    {
        const char* caption;
        const char* description;
    };
    static const Common kButtons[] = {
        {"OK", "Applies what was chosen and closes the window"},
        {"Ok", "Applies what was chosen and closes the window"},
        {"Open", "Opens what was chosen and closes the window"},
        {"Cancel", "Closes the window and changes nothing"},
        {"Close", "Closes the window"},
        {"< Previous", "Goes back to the previous page"},
        {"Next >", "Goes on to the next page"},
        {"Finish", "Takes the rule as it stands and closes the wizard"},
    };
    // A button box's buttons by their role, whatever the desktop calls them.
    for (QDialogButtonBox* box : root->findChildren<QDialogButtonBox*>()) {
        for (QAbstractButton* button : box->buttons()) {
            if (!button->accessibleDescription().isEmpty())
                continue;
            switch (box->buttonRole(button)) {
            case QDialogButtonBox::AcceptRole:
                button->setAccessibleDescription(QString::fromUtf8(kButtons[0].description));
                break;
            case QDialogButtonBox::RejectRole:
                button->setAccessibleDescription(QString::fromUtf8(kButtons[3].description));
                break;
            case QDialogButtonBox::YesRole:
                button->setAccessibleDescription(QStringLiteral("Answers yes to the question"));
                break;
            case QDialogButtonBox::NoRole:
                button->setAccessibleDescription(QStringLiteral("Answers no to the question"));
                break;
            default:
                break;
            }
        }
    }
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (!button->accessibleDescription().isEmpty() || !button->toolTip().isEmpty())
            continue;
        const QString caption = button->text().remove(QLatin1Char('&'));
        for (const Common& common : kButtons)
            if (caption == QLatin1String(common.caption))
                button->setAccessibleDescription(QString::fromUtf8(common.description));
    }
    for (QTabBar* tabs : root->findChildren<QTabBar*>())
        if (tabs->accessibleDescription().isEmpty())
            tabs->setAccessibleDescription(
                QStringLiteral("The pages of this window; the arrow keys go from page to page"));
}

} // namespace quill
