#pragma once

#include <QColor>
#include <QPointer>
#include <QScrollArea>

class KXFadeEffectView;

// A scroll area whose content fades out under its top and bottom edges: fade strips laid over
// the content just inside the border and the insets. Without showFadeEffectAlways the strips show
// only while the content is scrolled away from its top.
class KXFadeEffectScrollView : public QScrollArea
{
public:
    enum FadeEffectPosition : unsigned { None = 0, Top = 1, Bottom = 2, TopAndBottom = 3 };
    enum class BorderType { None, Line, Bezel, Groove };
    struct Insets
    {
        qreal top = 0, left = 0, bottom = 0, right = 0;
        bool operator==(const Insets&) const = default;
    };

    explicit KXFadeEffectScrollView(QWidget* parent = nullptr);

    KXFadeEffectView* topFadeView() const { return mTopFadeView; }
    KXFadeEffectView* bottomFadeView() const { return mBottomFadeView; }
    qreal fadeHeight() const { return mFadeHeight; }
    void setFadeHeight(qreal height);
    QColor fadeColor() const { return mFadeColor; }
    void setFadeColor(const QColor& color);
    unsigned fadeEffectPosition() const { return mFadeEffectPosition; }
    void setFadeEffectPosition(unsigned position);
    Insets fadeInsets() const { return mFadeInsets; }
    void setFadeInsets(const Insets& insets);
    bool showFadeEffectAlways() const { return mShowFadeEffectAlways; }
    void setShowFadeEffectAlways(bool always);
    BorderType borderType() const { return mBorderType; }
    void setBorderType(BorderType type);

    void tileFadeViews();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void scrollViewDidScroll();
    KXFadeEffectView* makeFadeView(bool topDown);

    QPointer<KXFadeEffectView> mTopFadeView;
    QPointer<KXFadeEffectView> mBottomFadeView;
    qreal mFadeHeight = 12;
    QColor mFadeColor = Qt::black;
    unsigned mFadeEffectPosition = TopAndBottom;
    Insets mFadeInsets;
    bool mShowFadeEffectAlways = true;
    BorderType mBorderType = BorderType::None;
    QMetaObject::Connection mScrollObservation;
};
