#pragma once

#include <QFont>
#include <QString>
#include <optional>

// The fonts that the interface names, each on the DejaVu face that stands for it. Any other
// name is unknown: no fallback is guessed.
namespace KPFonts {
// The font of a name at a size in points; none for an unknown name.
std::optional<QFont> fontNamed(const QString& name, qreal pointSize);
QFont systemFont(qreal pointSize);
// True when the name is known and its face (family, weight, slant) is installed.
bool isInstalled(const QString& name);
QFont boldSystemFont(qreal pointSize);
} // namespace KPFonts
