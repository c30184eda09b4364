#pragma once

#include "platform/core/KPAttributedString.h"

class QFont;

// NSString(KUAttributedCreation), NSMutableAttributedString(KUCreation) and
// NSAttributedString(KUExtensions) on KPAttributedString. The string operations return new
// texts; the mutable group changes the text it is given.
namespace KUAttributedCreation {
KPAttributedString attributedString(const QString& string);
KPAttributedString attributedStringWithAttributes(const QString& string, const KPTextAttributes& attributes);
KPAttributedString attributedStringWithFont(const QString& string, const KPTextFont& font);
// No font attribute when the interface knows no font of that name.
KPAttributedString attributedStringWithFontName(const QString& string, const QString& fontName, double size);
KPAttributedString attributedStringWithFontName(const QString& string, const QString& fontName, double size, bool bold,
                                                bool italic);
} // namespace KUAttributedCreation

namespace KUCreation {
void appendString(KPAttributedString& text, const QString& string, const KPTextAttributes& attributes);
void appendString(KPAttributedString& text, const QString& string, const QString& fontName, double size);
// Over the whole length; an empty text is left alone.
void addAttributes(KPAttributedString& text, const KPTextAttributes& attributes);
// A default paragraph style with only that line-break mode, replacing any paragraph style.
void setLineBreakMode(KPAttributedString& text, KPParagraphStyle::LineBreakMode mode);
} // namespace KUCreation

namespace KUAttributedStringExtensions {
KPAttributedString stringByAddingAttributes(const KPAttributedString& text, const KPTextAttributes& attributes);
} // namespace KUAttributedStringExtensions
