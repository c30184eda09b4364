#pragma once

#include "platform/core/KPObject.h"

#include <QLabel>
#include <QUrl>

// An editable image well that remembers the file its image came from: a dropped file (the first
// of a "text/uri-list"), a path or URL set by code, and Delete or Backspace to clear it. "fileURL"
// is observable, and "imageFileURL" and "imageFilePath" follow it.
class KXImageView : public QLabel, public KPObject
{
    KP_OBJECT(KXImageView)
public:
    explicit KXImageView(QWidget* parent = nullptr);
    ~KXImageView() override;

    QUrl fileURL() const;
    // Loads the image (none when the URL is empty or no image) and records the URL.
    void setImageFileURL(const QUrl& url);
    QUrl imageFileURL() const { return fileURL(); }
    // The same for a path; an empty path records no URL.
    void setImageFilePath(const QString& path);
    QString imageFilePath() const;
    // Shows an image that comes from no file (a registered one); the recorded URL stays.
    void setImage(const QImage& image) { showImage(image); }
    bool hasImage() const { return !mImage.isNull(); }
    QImage image() const { return mImage; }

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setFileURL(const QUrl& url);
    void showImage(const QImage& image);

    QImage mImage;
};
