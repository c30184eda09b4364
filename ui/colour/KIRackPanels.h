#pragma once

#include "platform/ui/KPViewController.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QWidget>
#include <memory>

class QPainter;

// One panel of the grading rack: an identifier (the rack names the panel's tile by its
// characters 3 to 7), a tile and badge colour, and an observable "enabled". Its layout is
// "KIRackPanelView" unless it names another.
class KIRackPanelViewController : public KPViewController
{
    KP_OBJECT(KIRackPanelViewController)

public:
    explicit KIRackPanelViewController(const QString& identifier = QString(),
                                       const QString& nibName = QStringLiteral("KIRackPanelView"));
    ~KIRackPanelViewController() override;

    QString nibName() const override { return mNibName; }
    // "< <the view controller's description> identifier: <identifier> >".
    QString description() const override;

    QString identifier() const { return mIdentifier; }
    void setIdentifier(const QString& identifier);
    QColor color() const { return mColor; }
    void setColor(const QColor& color);
    bool isEnabled() const { return mEnabled; }
    void setEnabled(bool enabled);
    // The panel's title: the view's tool tip (which the caption shows), else the identifier.
    QString title() const;

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;

private:
    QString mNibName;
    QString mIdentifier;
    QColor mColor;
    bool mEnabled = true;
};
using KIRackPanelViewControllerRef = std::shared_ptr<KIRackPanelViewController>;

// The base panel background: a light right border and the view's tool tip as a caption turned
// by 90 degrees. Drawn in y-up coordinates (origin at the lower left).
class KIRackPanelBackgroundView : public QWidget
{
public:
    explicit KIRackPanelBackgroundView(QWidget* parent = nullptr);

    // The caption's start along the turned axis and its distance from it for a text width.
    static QPointF captionPoint(double textWidth);
    // Draws the part of the bounds asked for (y-up coordinates).
    virtual void drawRect(QPainter& painter, const QRectF& dirty);
    void drawRightBorder(QPainter& painter);
    void drawCaption(QPainter& painter);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The grey panel background: a vertical gradient over the base drawing, a colour badge at the
// left edge (none while the colour is unset) and the slot shadow image.
class KIRackViewPanelBackgroundView : public KIRackPanelBackgroundView
{
public:
    explicit KIRackViewPanelBackgroundView(QWidget* parent = nullptr);

    QColor color() const { return mColor; }
    void setColor(const QColor& color);

    void drawRect(QPainter& painter, const QRectF& dirty) override;
    void drawBackground(QPainter& painter);
    void drawBadge(QPainter& painter);
    void drawShadow(QPainter& painter);

private:
    QColor mColor;
};

// The grey panel background that the rack moves; widgets need no layer for the moves.
class KIRackViewPanel : public KIRackViewPanelBackgroundView
{
public:
    explicit KIRackViewPanel(QWidget* parent = nullptr);
};

// The themed panel background: the base drawing, the asked rectangle filled with the theme's
// "content.general.background", then two hairlines across the whole width at the bottom.
class KITarnwickRackViewPanelBackgroundView : public KIRackPanelBackgroundView
{
public:
    explicit KITarnwickRackViewPanelBackgroundView(QWidget* parent = nullptr);
    void drawRect(QPainter& painter, const QRectF& dirty) override;
};

// The rack's background: the image "rackbg" stretched over the bounds.
class KIRackBackgroundView : public QWidget
{
public:
    explicit KIRackBackgroundView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
