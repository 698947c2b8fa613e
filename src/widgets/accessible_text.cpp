/*
 * Fills in what assistive software reads out for the widgets below a root, either from a caller's
 * table keyed by object name or from built-in rules for buttons and tab bars. The table overwrites
 * what is there, while the built-in rules fill only an empty description, so a non-empty text from
 * the table survives whichever function runs first.
 */
#include "accessible_text.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QTabBar>
#include <QWidget>
#include <utility>

namespace quill {

void DescribeControls(QWidget* root, std::initializer_list<ControlText> texts)
{
    for (const ControlText& text : texts) {
        // The search goes through all levels below root but not root itself.
        auto* control = root->findChild<QWidget*>(QLatin1String(text.object));
        if (!control)
            continue;
        if (text.name)
            control->setAccessibleName(QString::fromUtf8(text.name));
        control->setAccessibleDescription(QString::fromUtf8(text.description));
    }
}

namespace {

constexpr char kApplies[] = "Applies what was chosen and closes the window";
constexpr char kCancels[] = "Closes the window and changes nothing";

// A button box's buttons by their role, whatever the desktop calls them.
const char* ByRole(QDialogButtonBox::ButtonRole role)
{
    switch (role) {
    case QDialogButtonBox::AcceptRole:
        return kApplies;
    case QDialogButtonBox::RejectRole:
        return kCancels;
    case QDialogButtonBox::YesRole:
        return "Answers yes to the question";
    case QDialogButtonBox::NoRole:
        return "Answers no to the question";
    // Null makes Describe skip the button, which leaves it to the caption pass.
    default:
        return nullptr;
    }
}

// Other buttons by their caption.
const char* ByCaption(const QString& caption)
{
    static const std::pair<const char*, const char*> kButtons[] = {
        {"OK", kApplies},
        {"Ok", kApplies},
        {"Open", "Opens what was chosen and closes the window"},
        {"Cancel", kCancels},
        {"Close", "Closes the window"},
        {"< Previous", "Goes back to the previous page"},
        {"Next >", "Goes on to the next page"},
        {"Finish", "Takes the rule as it stands and closes the wizard"},
    };
    // The match is exact and case-sensitive, hence both "OK" and "Ok" in the table; a translated
    // caption finds nothing.
    for (const auto& [text, description] : kButtons)
        if (caption == QLatin1String(text))
            return description;
    return nullptr;
}

void Describe(QWidget* control, const char* description)
{
    if (description && control->accessibleDescription().isEmpty())
        control->setAccessibleDescription(QString::fromUtf8(description));
}

} // namespace

void DescribeCommonControls(QWidget* root)
{
    // Roles go first and so win over captions: an "Open" button with AcceptRole gets kApplies, not
    // the table's text for "Open".
    for (QDialogButtonBox* box : root->findChildren<QDialogButtonBox*>())
        for (QAbstractButton* button : box->buttons())
            Describe(button, ByRole(box->buttonRole(button)));
    // Buttons in boxes turn up here again, but those already described stay as they are. The
    // mnemonic mark is removed from a copy, so "&Cancel" matches "Cancel" and the button keeps its
    // shortcut.
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>())
        if (button->toolTip().isEmpty())
            Describe(button, ByCaption(button->text().remove(QLatin1Char('&'))));
    for (QTabBar* tabs : root->findChildren<QTabBar*>())
        Describe(tabs, "The pages of this window; the arrow keys go from page to page");
}

} // namespace quill
