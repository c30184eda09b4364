#pragma once

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QTreeView>

// An outline view that can show a large hint text over its rows (say while it is empty), drawn on
// its viewport after the rows: the embossed default font in white 0.7, centred.
class KIPlaceholderOverlayOutlineView : public QTreeView
{
public:
    explicit KIPlaceholderOverlayOutlineView(QWidget* parent = nullptr);

    QString placeholderString() const { return mPlaceholderString; }
    void setPlaceholderString(const QString& placeholder) { mPlaceholderString = placeholder; }
    bool showPlaceholder() const { return mShowPlaceholder; }
    // A change redraws the view; setting the same value again does nothing.
    void setShowPlaceholder(bool show);

    QFont placeholderFont() const;
    static QColor placeholderColor();
    // Where a text of that size goes in a view of that size: centred, in single precision (a
    // text wider than the view starts left of it).
    static QPointF placeholderOrigin(const QSizeF& viewSize, const QSizeF& textSize);

protected:
    void paintEvent(QPaintEvent* event) override;
    // Asks for the redraw of a change; tests count the requests.
    virtual void setNeedsDisplay();

private:
    QString mPlaceholderString;
    bool mShowPlaceholder = false;
};

class KIMouseEventCatcherView;

// Told of the presses on a catcher view. A delegate that does not override the call does not
// answer it: the view then only passes the press on.
class KIMouseEventCatcherDelegate
{
public:
    virtual ~KIMouseEventCatcherDelegate();
    virtual bool respondsToMouseDown() const { return false; }
    virtual void mouseCatcherMouseDown(KIMouseEventCatcherView& catcher, QMouseEvent& event);
};

// A plain view that reports its mouse presses to a delegate, with an object of the owner's choice
// so that the delegate can tell many such views apart. The press still goes on to the view's
// parent, as the base view passes it.
class KIMouseEventCatcherView : public QWidget
{
public:
    explicit KIMouseEventCatcherView(QWidget* parent = nullptr);

    KIMouseEventCatcherDelegate* delegate() const { return mDelegate; }
    void setDelegate(KIMouseEventCatcherDelegate* delegate) { mDelegate = delegate; }
    QObject* objectValueProvider() const { return mObjectValueProvider; }
    void setObjectValueProvider(QObject* provider) { mObjectValueProvider = provider; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    KIMouseEventCatcherDelegate* mDelegate = nullptr;
    QPointer<QObject> mObjectValueProvider;
};
