/*
 * Keeps a shown picture and the stored "fileURL" in step. Code, drops and key-value writes show
 * the image first and record the URL second, so an observer of the URL already finds the new
 * picture. A picture that has no file goes through showImage() alone. The unscaled image is kept
 * beside the displayed pixmap for later resizes.
 */
#include "app/shell/KXImageView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImageReader>
#include <QKeyEvent>
#include <QMimeData>

namespace {
const QString kKXFileURLKey = QStringLiteral("fileURL");
const QString kKXImageFileURLKey = QStringLiteral("imageFileURL");
const QString kKXImageFilePathKey = QStringLiteral("imageFilePath");
constexpr char16_t kKXDeleteCharacter = 127;

QImage kxReadImage(const QString& path)
{
    if (path.isEmpty())
        return {};
    QImageReader reader(path);
    // Applies the orientation stored in the file, so a photo taken sideways shows upright. A file
    // that cannot be decoded gives a null image.
    reader.setAutoTransform(true);
    return reader.read();
}

// The key's first character as the platform reports it: Delete and Backspace both give 127.
std::optional<char16_t> kxFirstCharacter(const QKeyEvent& event)
{
    // Tested by key code before the text, since the text of these keys need not hold character
    // 127.
    if (event.key() == Qt::Key_Delete || event.key() == Qt::Key_Backspace)
        return kKXDeleteCharacter;
    if (event.text().isEmpty())
        return std::nullopt;
    return event.text().at(0).unicode();
}
} // namespace

KXImageView::KXImageView(QWidget* parent) : QLabel(parent)
{
    declareStoredKey(kKXFileURLKey);
    setAcceptDrops(true);
    // A label takes no keyboard focus by default, and without focus the Delete key would not
    // arrive.
    setFocusPolicy(Qt::StrongFocus);
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::StyledPanel);
    setMinimumSize(32, 32);
}

KXImageView::~KXImageView()
{
    setPrimitiveStoredValue(kKXFileURLKey, QVariant());
}

QUrl KXImageView::fileURL() const
{
    return storedValue(kKXFileURLKey).toUrl();
}

void KXImageView::setFileURL(const QUrl& url)
{
    // No file is stored as an invalid variant and not as an empty URL, matching what valueForKey()
    // gives for the two derived keys.
    setStoredValue(kKXFileURLKey, url.isEmpty() ? QVariant() : QVariant(url));
}

void KXImageView::setImageFileURL(const QUrl& url)
{
    // A URL that is not local shows no picture but is still recorded.
    showImage(url.isLocalFile() ? kxReadImage(url.toLocalFile()) : QImage());
    setFileURL(url);
}

void KXImageView::setImageFilePath(const QString& path)
{
    showImage(kxReadImage(path));
    setFileURL(path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path));
}

QString KXImageView::imageFilePath() const
{
    const QUrl url = fileURL();
    return url.isEmpty() ? QString() : url.toLocalFile();
}

QVariant KXImageView::valueForKey(const QString& key) const
{
    if (key == kKXImageFileURLKey)
        return fileURL().isEmpty() ? QVariant() : QVariant(fileURL());
    if (key == kKXImageFilePathKey)
        return fileURL().isEmpty() ? QVariant() : QVariant(imageFilePath());
    return KPObject::valueForKey(key);
}

void KXImageView::setValueForKey(const QVariant& value, const QString& key)
{
    // An invalid value converts to an empty URL or path, so setting either key to nothing clears
    // the picture and the URL.
    if (key == kKXImageFileURLKey)
        setImageFileURL(value.toUrl());
    else if (key == kKXImageFilePathKey)
        setImageFilePath(value.toString());
    else
        KPObject::setValueForKey(value, key);
}

QStringList KXImageView::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    // Both derived keys are computed from the stored one, so a change of that one is what their
    // observers must hear about.
    if (key == kKXImageFileURLKey || key == kKXImageFilePathKey)
        return {kKXFileURLKey};
    return KPObject::keyPathsForValuesAffectingValueForKey(key);
}

void KXImageView::showImage(const QImage& image)
{
    mImage = image;
    if (image.isNull())
        clear();
    else
        setPixmap(QPixmap::fromImage(image).scaled(contentsRect().size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void KXImageView::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    // Scales from the kept original, so repeated resizing does not blur the picture further.
    if (!mImage.isNull())
        showImage(mImage);
}

void KXImageView::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (data->hasUrls() || data->hasImage())
        event->acceptProposedAction();
}

void KXImageView::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    QList<QUrl> files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            files << url;
    if (!files.isEmpty()) {
        // The first of the dropped files: its image and its location.
        showImage(kxReadImage(files.first().toLocalFile()));
        setFileURL(files.first());
    } else if (data->hasImage()) {
        // An image without a file leaves the recorded location as it was.
        showImage(qvariant_cast<QImage>(data->imageData()));
    } else {
        // Reached, for instance, by a drop of web links alone, which dragEnterEvent() had let in.
        return;
    }
    event->acceptProposedAction();
}

void KXImageView::keyPressEvent(QKeyEvent* event)
{
    // The base class comes first because it may ignore the event, which would undo the accept()
    // below.
    QLabel::keyPressEvent(event);
    if (kxFirstCharacter(*event) == kKXDeleteCharacter) {
        setImageFileURL(QUrl());
        event->accept();
    }
}
