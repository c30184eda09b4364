#pragma once

#include "platform/core/KPAttributedString.h"

#include <QAbstractButton>
#include <QRectF>
#include <memory>
#include <optional>

class KIButtonArtwork;
class QPainter;

// Paints a button with the artwork "button": a title, title colour and title shadow colour for
// each state (1 on, 0 off, -1 mixed; any other state is ignored). The shown title and the
// artwork follow the cell's state at every draw.
class KIButtonCell
{
public:
    KIButtonCell();
    ~KIButtonCell();
    KIButtonCell(const KIButtonCell&) = delete;
    KIButtonCell& operator=(const KIButtonCell&) = delete;

    KIButtonArtwork* buttonArtwork() const { return mArtwork.get(); }
    void setButtonArtwork(std::unique_ptr<KIButtonArtwork> artwork);

    qint64 state() const { return mState; }
    // Shows the state's title and hands the state to the artwork.
    void setState(qint64 state);
    bool isEnabled() const { return mEnabled; }
    void setEnabled(bool enabled) { mEnabled = enabled; }
    bool isHighlighted() const { return mHighlighted; }
    void setHighlighted(bool highlighted) { mHighlighted = highlighted; }
    // The title shown now.
    KPAttributedString attributedTitle() const { return mShownTitle; }

    // The state's title with its characters replaced, in the state's colour with a shadow of
    // the state's shadow colour (blur 3, offset (2, 2)).
    void setTitle(const QString& title, qint64 state);
    void setAttributedTitle(const KPAttributedString& title, qint64 state);
    // Store the colour, then rebuild the state's title when it has one.
    void setTitleColor(const std::optional<KPColor>& color, qint64 state);
    void setTitleShadowColor(const std::optional<KPColor>& color, qint64 state);
    std::optional<QString> titleForState(qint64 state) const;
    std::optional<KPAttributedString> attributedTitleForState(qint64 state) const;
    std::optional<KPColor> titleColorForState(qint64 state) const;
    std::optional<KPColor> titleShadowColorForState(qint64 state) const;

    // The artwork drawn as high as its "on" image (the origin kept), at half opacity when
    // disabled; answers the rectangle drawn into.
    QRectF drawBezel(QPainter* painter, const QRectF& frame, const QWidget* view);
    // The title centred in the frame moved up by the artwork's title offset; answers where.
    QRectF drawTitle(QPainter* painter, const KPAttributedString& title, const QRectF& frame, const QWidget* view);
    void paint(QPainter* painter, const QRectF& frame, const QWidget* view);

private:
    struct PerState
    {
        std::optional<KPAttributedString> title;
        std::optional<KPColor> color;
        std::optional<KPColor> shadowColor;
    };
    PerState* perState(qint64 state);
    const PerState* perState(qint64 state) const;

    std::unique_ptr<KIButtonArtwork> mArtwork;
    PerState mOn;
    PerState mOff;
    PerState mMixed;
    KPAttributedString mShownTitle;
    qint64 mState = 0;
    bool mEnabled = true;
    bool mHighlighted = false;
};

// A push or toggle button painted by a KIButtonCell. The builder sets its title, alternate
// title and state, then calls awakeFromNib(), which hands them to a new cell.
class KIButton : public QAbstractButton
{
public:
    explicit KIButton(QWidget* parent = nullptr);
    ~KIButton() override;

    void awakeFromNib();

    KPAttributedString attributedTitle() const { return mTitle; }
    void setAttributedTitle(const KPAttributedString& title);
    KPAttributedString attributedAlternateTitle() const { return mAlternateTitle; }
    void setAttributedAlternateTitle(const KPAttributedString& title);
    qint64 state() const { return mState; }
    void setState(qint64 state);
    bool allowsMixedState() const { return mAllowsMixedState; }
    void setAllowsMixedState(bool allows) { mAllowsMixedState = allows; }

    KIButtonCell* cell() const { return mCell.get(); }
    KIButtonArtwork* backgroundArtwork() const;
    // A different artwork is handed to the cell.
    void setBackgroundArtwork(std::unique_ptr<KIButtonArtwork> artwork);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;

private:
    std::unique_ptr<KIButtonCell> mCell;
    KPAttributedString mTitle;
    KPAttributedString mAlternateTitle;
    qint64 mState = 0;
    bool mAllowsMixedState = false;
};
