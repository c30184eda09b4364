#pragma once

#include <QImage>
#include <QMetaType>
#include <QRectF>
#include <QString>
#include <memory>

class KILazyCIImageRep;
class QPainter;

// The name of the placeholder poster ("unknown_poster.jpg" in the library's resources).
inline const QString KXPlaceholderPosterName = QStringLiteral("unknown_poster");

// A poster as the thumbnail layer hands it out: a lazily rendered image representation (file
// icons and the placeholder are representations of their pixels) and its name, empty but for
// the placeholder. A copyable handle: copies share the representation, which renders once at
// its first draw; any thread may draw (one at a time).
class KXPoster
{
public:
    KXPoster() = default;
    KXPoster(std::unique_ptr<KILazyCIImageRep> representation, const QString& name = QString());
    // A representation of the image's pixels; a null poster for a null image.
    static KXPoster withImage(const QImage& image, const QString& name = QString());

    bool isNull() const { return !mState; }
    QString name() const { return mName; }
    bool isPlaceholder() const { return mName == KXPlaceholderPosterName; }
    QSizeF size() const;

    // Draws the whole poster into the rectangle (rendering it first when it never was); false
    // for a null poster or one that cannot be rendered.
    bool draw(QPainter* painter, const QRectF& destination) const;
    // The poster drawn at its own size, premultiplied; null where draw fails.
    QImage image() const;
    // Whether the representation has rendered its bitmap.
    bool isRendered() const;
    // The same representation (tests tell shared posters apart by it).
    const void* identity() const { return mState.get(); }

private:
    struct State;
    std::shared_ptr<State> mState;
    QString mName;
};

Q_DECLARE_METATYPE(KXPoster)
