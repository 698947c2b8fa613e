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
    // An error about a file that the text does not name: the text as it is,
    // and the file beside it.
    virtual void ErrorAbout(const QString& text, const QString& file)
    {
        Error(file.isEmpty() ? text : text + QLatin1Char('\n') + file);
    }
    virtual void Information(const QString& text) = 0;
    // A line of text (a name) asked for under `caption`, starting from
    // `text`; an empty text for Cancel, and where nobody can answer.
    virtual QString AskText(const QString& caption, const QString& text, const QString& label)
    {
        return {};
    }
    // Lets the user interface handle what is waiting (repaints, input).
    virtual void ProcessPendingMessages() {}
};

} // namespace quill
