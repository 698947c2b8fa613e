#pragma once

#include <initializer_list>

class QWidget;

namespace quill {

// What a screen reader says about a control besides its name.
struct ControlText
{
    const char* object;      // the control's object name
    const char* name;        // its accessible name, or null to keep the one it has
    const char* description; // its accessible description
};

// Names and describes the controls of `root` found by object name; a
// control that is not there is left out (a page built later).
void DescribeControls(QWidget* root, std::initializer_list<ControlText> texts);

// Describes the controls that say what they do by their kind alone and have
// no description yet: OK, Cancel, Close and a wizard's step buttons, and
// the page tabs.
void DescribeCommonControls(QWidget* root);

} // namespace quill
