#pragma once

#include "base/prompt.h"

#include <QStringList>
#include <deque>
#include <functional>

namespace quill {

// Answers the core's questions from a script and records everything it said.
class ScriptedPrompt : public Prompt
{
public:
    std::deque<bool> answers; // next answers to Confirm; Yes when empty
    QStringList questions;
    QStringList errors;
    QStringList informations;
    std::deque<QString> texts; // next answers to AskText; Cancel when empty
    QStringList textQuestions;
    std::function<void()> onProcessMessages;

    bool Confirm(const QString& text) override
    {
        questions.append(text);
        if (answers.empty())
            return true;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void Error(const QString& text) override { errors.append(text); }
    QString AskText(const QString& caption, const QString&, const QString&) override
    {
        textQuestions.append(caption);
        if (texts.empty())
            return {};
        QString answer = texts.front();
        texts.pop_front();
        return answer;
    }
    // The text goes with the other errors; the file it is about is kept apart.
    void ErrorAbout(const QString& text, const QString& file) override
    {
        errors.append(text);
        errorFiles.append(file);
    }
    QStringList errorFiles;
    void Information(const QString& text) override { informations.append(text); }
    void ProcessPendingMessages() override
    {
        if (onProcessMessages)
            onProcessMessages();
    }
};

} // namespace quill
