#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <ostream>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& value, std::ostream* os)
{
    *os << '"' << value.toStdString() << '"';
}

inline void PrintTo(const QStringList& value, std::ostream* os)
{
    *os << '(' << value.join(QStringLiteral(", ")).toStdString() << ')';
}

inline void PrintTo(const std::optional<QString>& value, std::ostream* os)
{
    if (value)
        PrintTo(*value, os);
    else
        *os << "nil";
}
