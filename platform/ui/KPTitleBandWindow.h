#pragma once

#include <QPainterPath>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <functional>

class QMenuBar;
class QPainter;

// A window with a tall title band in place of a custom title bar: the window manager keeps its
// decorations, and a band of settable height runs along the top of the content (below the menu
// bar, when the window has one). A drawing handler paints the band; the band's content view
// carries what the band shows (a toolbar). The window's own layout lays out the rest below the
// band, so a subclass or a layout uses the window as any other widget.
class KPTitleBandWindow : public QWidget
{
public:
    // Called at every paint of the band with whether the window is drawn as the main (active)
    // window, the band's rectangle and its outline. The painter is flipped so that y grows
    // upwards: the rectangle's maximum y is the band's top edge.
    using DrawingHandler =
        std::function<void(QPainter& painter, bool drawsAsMainWindow, const QRectF& rect, const QPainterPath& outline)>;

    explicit KPTitleBandWindow(QWidget* parent = nullptr);
    ~KPTitleBandWindow() override;

    // 0 (the default) shows no band.
    int titleBandHeight() const { return mTitleBandHeight; }
    void setTitleBandHeight(int height);
    // Kept for callers that centre the window buttons in a tall title bar; the window manager
    // draws the buttons here, so the switch changes nothing.
    bool centersWindowButtonsVertically() const { return mCentersButtons; }
    void setCentersWindowButtonsVertically(bool centers) { mCentersButtons = centers; }
    DrawingHandler titleBandDrawingHandler() const { return mHandler; }
    void setTitleBandDrawingHandler(DrawingHandler handler);

    // The band itself, and the view inside it that fills it; null while the height is 0.
    QWidget* titleBandView() const;
    QWidget* titleBandContentView() const;
    // A menu bar placed above the band (the window takes it).
    void setMenuBar(QMenuBar* menuBar);
    QMenuBar* menuBar() const;

    // Paints the band as it would show, for a band of that size, into the painter (y down);
    // the flip to y up happens here, once.
    void paintTitleBand(QPainter& painter, const QSize& size, bool drawsAsMainWindow) const;
    static void paintTitleBand(QPainter& painter, const QSize& size, bool drawsAsMainWindow, const DrawingHandler& handler);

protected:
    bool event(QEvent* event) override;

private:
    class Band;
    void layoutTop();

    QPointer<Band> mBand;
    QPointer<QWidget> mBandContent;
    QPointer<QWidget> mMenuBar;
    DrawingHandler mHandler;
    int mTitleBandHeight = 0;
    bool mCentersButtons = true;
};
