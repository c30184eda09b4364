/*
 * Draws a round question-mark button and opens its stored address when clicked. The address is
 * assigned only in setUrl, whether it arrives directly, as a string or by key, and setUrl
 * announces the change around the assignment. The key overrides answer for "url" and "urlString"
 * and leave other keys to KPObject.
 */
#include "ui/kit/KIHelpButton.h"

#include "platform/ui/KPFonts.h"
#include "platform/ui/KPWorkspace.h"

#include <QPainter>

KIHelpButton::KIHelpButton(QWidget* parent) : QPushButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    QObject::connect(this, &QPushButton::clicked, this, [this]() { showHelp(); });
}

void KIHelpButton::setUrl(const QUrl& url)
{
    willChangeValueForKey(QStringLiteral("url"));
    mUrl = url;
    didChangeValueForKey(QStringLiteral("url"));
}

void KIHelpButton::setUrlString(const QString& string)
{
    setUrl(QUrl(string));
}

void KIHelpButton::showHelp()
{
    KPWorkspace::openURL(mUrl);
}

QVariant KIHelpButton::valueForKey(const QString& key) const
{
    if (key == QLatin1String("url"))
        return mUrl;
    if (key == QLatin1String("urlString"))
        return urlString();
    return KPObject::valueForKey(key);
}

void KIHelpButton::setValueForKey(const QVariant& value, const QString& key)
{
    if (key == QLatin1String("url"))
        setUrl(value.toUrl());
    else if (key == QLatin1String("urlString"))
        setUrlString(value.toString());
    else
        KPObject::setValueForKey(value, key);
}

bool KIHelpButton::automaticallyNotifiesObserversForKey(const QString& key) const
{
    // setUrl makes the will-change and did-change calls itself, so "url" opts out of the automatic
    // notices.
    if (key == QLatin1String("url"))
        return false;
    return KPObject::automaticallyNotifiesObserversForKey(key);
}

QStringList KIHelpButton::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    // setUrl announces "url" alone; this dependency is what links the derived path to that change.
    if (key == QLatin1String("urlString"))
        return {QStringLiteral("url")};
    return KPObject::keyPathsForValuesAffectingValueForKey(key);
}

QSize KIHelpButton::sizeHint() const
{
    return QSize(21, 21);
}

void KIHelpButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // One less than the shorter side leaves room for the outline, which is 1 wide: at 21 × 21 the
    // circle is 20 across and starts at 0.5, so its stroke reaches exactly from 0 to 21.
    const double side = std::min(width(), height()) - 1.0;
    const QRectF circle((width() - side) / 2, (height() - side) / 2, side, side);
    painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.45f), 1.0));
    painter.setBrush(isDown() ? QColor::fromRgbF(0.78f, 0.78f, 0.78f, 1.0f) : QColor::fromRgbF(0.97f, 0.97f, 0.97f, 1.0f));
    painter.drawEllipse(circle);
    painter.setFont(KPFonts::boldSystemFont(side * 0.5));
    painter.setPen(QColor::fromRgbF(0.2f, 0.2f, 0.2f, 1.0f));
    painter.drawText(circle, Qt::AlignCenter, QStringLiteral("?"));
}
