#pragma once

#include <QFrame>
#include <QString>

class KXCompressorPresetDestinationControlDelegate
{
public:
    virtual ~KXCompressorPresetDestinationControlDelegate() = default;
    virtual void performedDrop() = 0;
};

// The drop target of the Compressor preset tree: takes drags of the type
// "KXCompressorPresetDraggingType" (the dragged element stays with the tree's controller) and
// tells its delegate. Display-only for clicks: it shows the chosen preset's name, or the
// invitation before any drop. Its accessible name is the text it shows.
class KXCompressorPresetDestinationControl : public QFrame
{
public:
    explicit KXCompressorPresetDestinationControl(QWidget* parent = nullptr);

    static QString draggingType() { return QStringLiteral("KXCompressorPresetDraggingType"); }

    void setDelegate(KXCompressorPresetDestinationControlDelegate* delegate) { mDelegate = delegate; }
    QString text() const { return mText; }
    void setText(const QString& text, bool showsPreset);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    QSize sizeHint() const override;

private:
    KXCompressorPresetDestinationControlDelegate* mDelegate = nullptr;
    QString mText;
    bool mShowsPreset = false;
};
