#pragma once

#include <QColor>
#include <QPointer>
#include <QScrollBar>

// A scroll bar that fills its groove in its colour and lets the style draw the knob. A provider
// object with a valid "backgroundColor" property supplies the colour instead; without a colour
// the groove is left as it is.
class KXScroller : public QScrollBar
{
public:
    explicit KXScroller(Qt::Orientation orientation, QWidget* parent = nullptr);

    QColor backgroundColor() const { return mBackgroundColor; }
    void setBackgroundColor(const QColor& color);
    QObject* backgroundColorProvider() const { return mBackgroundColorProvider; }
    void setBackgroundColorProvider(QObject* provider);
    // The colour the groove is filled with: the provider's when it has one.
    QColor slotColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor mBackgroundColor;
    QPointer<QObject> mBackgroundColorProvider;
};
