#pragma once

#include <QString>

namespace quill {

// Wrong use of the command line: the message and exit status 2.
struct UsageError
{
    QString message;
};

// A command that could not be done: the message (unless the core has
// already said why) and exit status 1.
struct Failure
{
    QString message;
};

} // namespace quill
