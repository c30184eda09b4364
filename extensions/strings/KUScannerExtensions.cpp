/*
 * Reads text from a scanner, either consuming a parenthesised path or peeking from the current
 * position without moving it.
 */
#include "extensions/strings/KUScannerExtensions.h"

namespace KUScannerExtensions {

bool scanPathInParenthesesIntoString(KPScanner& scanner, QString* into)
{
    scanner.scanString(QStringLiteral("("));
    // Inside the parentheses white space belongs to the path.
    const std::optional<KPCharacterSet> skipped = scanner.charactersToBeSkipped();
    scanner.setCharactersToBeSkipped(std::nullopt);
    const QString& text = scanner.string();
    QString result;
    while (true) {
        // Each round copies up to the next ")" and includes it, so inner ones survive. From "(/a
        // (b)/c)." the rounds add "/a (b)" and "/c)", and the final chop leaves "/a (b)/c"; the
        // "." after the last ")" is never copied.
        const qsizetype close = text.indexOf(u')', scanner.scanLocation());
        if (close < 0)
            break;
        result.append(QStringView(text).mid(scanner.scanLocation(), close - scanner.scanLocation()));
        result.append(u')');
        scanner.setScanLocation(close + 1);
    }
    scanner.setScanLocation(text.size());
    scanner.setCharactersToBeSkipped(skipped);
    // With no ")" in the text the result is still empty, and there is nothing to chop.
    if (result.endsWith(u')'))
        result.chop(1);
    if (!into)
        return false;
    *into = result;
    return true;
}

std::optional<QString> nextCharacter(const KPScanner& scanner)
{
    if (scanner.scanLocation() >= scanner.string().size())
        return std::nullopt;
    return QString(scanner.string().at(scanner.scanLocation()));
}

std::optional<QString> remainingString(const KPScanner& scanner)
{
    if (scanner.scanLocation() >= scanner.string().size())
        return std::nullopt;
    return scanner.string().mid(scanner.scanLocation());
}

} // namespace KUScannerExtensions
