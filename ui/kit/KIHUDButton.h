#pragma once

#include <QColor>
#include <QPushButton>
#include <memory>
#include <optional>

// Paints a dark heads-up button: a bezel gradient from the two fill-colour hooks (its own greys
// where a hook answers none, a blue pair for the default button) through the button drawer,
// and a white title.
class KIHUDButtonCell
{
public:
    virtual ~KIHUDButtonCell();
    virtual std::optional<QColor> startFillColor() const;
    virtual std::optional<QColor> endFillColor() const;

    // The gradient's colours for a button that is or is not the default one.
    std::pair<QColor, QColor> bezelColors(bool isDefault) const;
    void drawBezel(QPainter* painter, const QRectF& frame, const QWidget* view, bool isDefault, bool pressed) const;
    void drawTitle(QPainter* painter, const QString& title, const QFont& font, const QRectF& frame, bool enabled) const;
};

// The HUD cell with brighter fills: white 0.3 to 0.37.
class KIBrighterHUDButtonCell : public KIHUDButtonCell
{
public:
    std::optional<QColor> startFillColor() const override;
    std::optional<QColor> endFillColor() const override;
};

// A push button painted by a HUD button cell.
class KIHUDButton : public QPushButton
{
public:
    explicit KIHUDButton(const QString& title, QWidget* parent = nullptr, std::unique_ptr<KIHUDButtonCell> cell = nullptr);
    ~KIHUDButton() override;
    KIHUDButtonCell& cell() { return *mCell; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<KIHUDButtonCell> mCell;
};
