#pragma once

#include <QByteArray>
#include <QString>

namespace quill {

// Overwrite a secret's characters in place, then empty it. Characters still
// shared with another string are only let go: that string's holder may need
// them yet, and wipes them when done.
void WipeText(QString& text);
void WipeBytes(QByteArray& bytes);

// Wipes a secret when it goes out of scope.
class WipedOnExit
{
public:
    explicit WipedOnExit(QString& text) : mText(text) {}
    ~WipedOnExit() { WipeText(mText); }
    WipedOnExit(const WipedOnExit&) = delete;
    WipedOnExit& operator=(const WipedOnExit&) = delete;

private:
    QString& mText;
};

} // namespace quill
