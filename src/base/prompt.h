#pragma once

#include <QString>

namespace quill {

// How the core asks the user and tells them things. The window program
// answers with message boxes, the command line on the terminal, tests with
// scripted answers.
class Prompt
{
public:
    virtual ~Prompt() = default;
    // A question with Yes and No; true for Yes.
    virtual bool Confirm(const QString& text) = 0;
    virtual void Error(const QString& text) = 0;
    virtual void Information(const QString& text) = 0;
    // Lets the user interface handle what is waiting (repaints, input).
    virtual void ProcessPendingMessages() {}
};

} // namespace quill
