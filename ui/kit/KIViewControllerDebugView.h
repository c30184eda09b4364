#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

class KPViewController;

// A stand-in view while a layout is built: a random pastel fill and the name of the view
// controller it stands for.
class KIViewControllerDebugView : public QWidget
{
public:
    explicit KIViewControllerDebugView(QWidget* parent = nullptr);

    KPViewController* viewController() const { return mViewController; }
    void setViewController(KPViewController* controller) { mViewController = controller; }
    // Chosen at the first draw when unset: hue random, saturation 0.3, brightness 1.
    QColor bgColor() const { return mBgColor; }
    void setBgColor(const QColor& color) { mBgColor = color; }
    QString title() const { return mTitle; }
    void setTitle(const QString& title) { mTitle = title; }
    // The title, else the controller's class name, else "No ViewController Set".
    QString shownText() const;
    static QColor randomPastelColor();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KPViewController* mViewController = nullptr;
    QColor mBgColor;
    QString mTitle;
};
