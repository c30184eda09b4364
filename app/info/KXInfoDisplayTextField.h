#pragma once

#include <QLabel>

// A display field whose font becomes "Miso" at the size the layout gave it.
class KXInfoDisplayTextField : public QLabel
{
public:
    explicit KXInfoDisplayTextField(QWidget* parent = nullptr);

    void awakeFromNib();
    // The font name asked for ("Miso" once awake) and its face at the font's point size.
    QString fontName() const { return mFontName; }
    static inline const QString kFontName = QStringLiteral("Miso");
    static QFont displayFont(const QFont& layoutFont);

private:
    QString mFontName;
};
