#pragma once

#include "platform/core/tests/main/KorvaneTestPrinters.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <ostream>

// Readable string lists and optional strings in test failure messages (QString itself prints
// through the platform's printers).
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
