#pragma once

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <functional>

class QWidget;
struct KPAlert;

// One page of the gallery: a view or window in a stated state with sample data, built on demand
// and rendered offscreen at its size.
struct KPGalleryPage
{
    QString name;  // "platform.alert.suppression": library, group, state
    QSize size;
    QString state; // one line saying what the page shows
    std::function<QWidget*()> build; // a new top-level widget; the caller owns it
};

// The pages every user-interface library registers through its registration function.
class KPGallery
{
public:
    static KPGallery& shared();

    // A second page under a name already taken is a programming error.
    void addPage(KPGalleryPage page);
    QList<KPGalleryPage> pages() const; // in name order
    const KPGalleryPage* page(const QString& name) const;

    // The page built, laid out at its size and painted; a null image when it could not be built.
    static QImage render(const KPGalleryPage& page);
    // An alert's box as the presenter makes it, laid into a plain page (a message box keeps the
    // size of its texts).
    static QWidget* alertPage(const KPAlert& alert);

private:
    QList<KPGalleryPage> mPages;
};
