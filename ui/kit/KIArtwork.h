#pragma once

#include "ui/kit/KIEdgeInsets.h"

#include <QPainter>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QVariantMap>
#include <memory>

// The element names of the slider artworks' images ("<base>_<element>").
inline const QString kTrack = QStringLiteral("track");
inline const QString kTickMark = QStringLiteral("tickMark");
inline const QString kThumb = QStringLiteral("thumb");
inline const QString kThumbHighlighted = QStringLiteral("thumb_h");
inline const QString kFirstTickMark = QStringLiteral("firstTickMark");
inline const QString kLastTickMark = QStringLiteral("lastTickMark");
inline const QString kBackground = QStringLiteral("background");

// A set of images found by a base name among the bundles' image resources, with the cap insets
// of "<base>.plist" (main bundle first, then the kit's). Loaded once when made by name; each
// control makes its own. Main thread only.
class KIArtwork
{
public:
    virtual ~KIArtwork();

    // A new artwork of the class, loaded with the name.
    template <typename Artwork> static std::unique_ptr<Artwork> artworkWithName(const QString& name)
    {
        auto artwork = std::make_unique<Artwork>();
        artwork->loadImagesWithName(name);
        return artwork;
    }

    virtual void loadImagesWithName(const QString& name);
    // A copy with the same images and caps (of the subclass's kind).
    virtual std::unique_ptr<KIArtwork> copy() const;
    virtual void drawInRect(QPainter* painter, const QRectF& rect, QPainter::CompositionMode operation, double fraction) const;

    KIEdgeInsets capInsets() const { return mCapInsets; }
    void setCapInsets(const KIEdgeInsets& insets) { mCapInsets = insets; }
    QPixmap image() const { return mImage; }
    void setImage(const QPixmap& image) { mImage = image; }

private:
    QPixmap mImage;
    KIEdgeInsets mCapInsets;
};

// A button's images by state (1 on, 0 off, -1 mixed) and highlight, drawn three-part.
class KIButtonArtwork : public KIArtwork
{
public:
    void loadImagesWithName(const QString& name) override;
    std::unique_ptr<KIArtwork> copy() const override;
    void drawInRect(QPainter* painter, const QRectF& rect, QPainter::CompositionMode operation, double fraction) const override;

    // The image that the state and highlight select.
    QPixmap currentImage() const;

    bool isHighlighted() const { return mHighlighted; }
    void setHighlighted(bool highlighted) { mHighlighted = highlighted; }
    qint64 state() const { return mState; }
    void setState(qint64 state) { mState = state; }
    double titleOffsetUp() const { return mTitleOffsetUp; }

    QPixmap on;
    QPixmap on_h;
    QPixmap off;
    QPixmap off_h;
    QPixmap mixed;
    QPixmap mixed_h;

private:
    bool mHighlighted = false;
    qint64 mState = 0;
    double mTitleOffsetUp = 0;
};

// The images of a slider: thumb, highlighted thumb, track and tick mark, and the whole cap list.
class KIBasicSliderArtwork : public KIArtwork
{
public:
    void loadImagesWithName(const QString& name) override;
    std::unique_ptr<KIArtwork> copy() const override;
    void loadPropertyListWithName(const QString& name);

    bool isVertical() const { return mVertical; }
    void setIsVertical(bool vertical) { mVertical = vertical; }
    QVariantMap insetsDictionary() const { return mInsetsDictionary; }
    void setInsetsDictionary(const QVariantMap& dictionary) { mInsetsDictionary = dictionary; }

    QPixmap thumb;
    QPixmap thumb_h;
    QPixmap track;
    QPixmap tickMark;

protected:
    // Copies the slider images, caps and cap list (not the vertical flag) into a copy.
    void copyInto(KIBasicSliderArtwork& copy) const;

private:
    bool mVertical = false;
    QVariantMap mInsetsDictionary;
};

// The linear slider's artwork (the track drawn three-part) and the circular knob's images.
class KISliderArtwork : public KIBasicSliderArtwork
{
public:
    void loadImagesWithName(const QString& name) override;
    std::unique_ptr<KIArtwork> copy() const override;
    void drawInRect(QPainter* painter, const QRectF& rect, QPainter::CompositionMode operation, double fraction) const override;

    QPixmap circularIndicator;
    QPixmap circularShadowInside;
    QPixmap circularBody;
    QPixmap circularShadow;
};
