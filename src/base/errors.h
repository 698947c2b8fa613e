#pragma once

#include <QString>
#include <stdexcept>

namespace quill {

// A programming error ("assertion failure naming the unit"): the command that
// hit it ends, the program goes on.
class ProgrammingError : public std::logic_error
{
public:
    ProgrammingError(const QString& unit, const QString& message)
        : std::logic_error((unit + QStringLiteral(": ") + message).toStdString()), mUnit(unit)
    {
    }

    const QString& Unit() const { return mUnit; }

private:
    QString mUnit;
};

// Throws ProgrammingError naming `unit` when `condition` is false.
inline void TMAssert(bool condition, const char* unit, const char* message)
{
    if (!condition)
        throw ProgrammingError(QString::fromLatin1(unit), QString::fromLatin1(message));
}

} // namespace quill
