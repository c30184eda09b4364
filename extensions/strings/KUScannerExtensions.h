#pragma once

#include "platform/core/KPScanner.h"

#include <QString>
#include <optional>

// NSScanner(KUExtensions).
namespace KUScannerExtensions {

// Reads a path in parentheses, such as the path of "Copy completed successfully for destination
// file (%s)", where the path itself may hold parentheses: the result is the text from after the
// opening "(" up to the last ")" that follows, and the scanner ends at the end of the text.
// Returns false (the text still consumed) when no out-parameter is given.
bool scanPathInParenthesesIntoString(KPScanner& scanner, QString* into);

// The character at the scan position (no skipping, no move); std::nullopt at the end.
std::optional<QString> nextCharacter(const KPScanner& scanner);
// The text from the scan position to the end; std::nullopt at the end.
std::optional<QString> remainingString(const KPScanner& scanner);

} // namespace KUScannerExtensions
