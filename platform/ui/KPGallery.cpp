/*
 * Keeps the registered pages sorted by name and turns a page into an image. Rendering builds a
 * fresh widget, shows it without a screen window, lets pending events lay it out, grabs it and
 * deletes it.
 */
#include "platform/ui/KPGallery.h"

#include "platform/ui/KPPresenter.h"

#include <QApplication>
#include <QMessageBox>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <stdexcept>

KPGallery& KPGallery::shared()
{
    static KPGallery gallery;
    return gallery;
}

void KPGallery::addPage(KPGalleryPage page)
{
    if (this->page(page.name))
        throw std::logic_error("gallery page registered twice: " + page.name.toStdString());
    // Inserting at the sorted place keeps the name order, so pages() needs no sort.
    const auto at = std::lower_bound(mPages.begin(), mPages.end(), page.name,
                                     [](const KPGalleryPage& p, const QString& name) { return p.name < name; });
    mPages.insert(at, std::move(page));
}

QList<KPGalleryPage> KPGallery::pages() const
{
    return mPages;
}

const KPGalleryPage* KPGallery::page(const QString& name) const
{
    for (const KPGalleryPage& page : mPages)
        if (page.name == name)
            return &page;
    return nullptr;
}

QImage KPGallery::render(const KPGalleryPage& page)
{
    if (!page.build)
        return {};
    const std::unique_ptr<QWidget> widget(page.build());
    if (!widget)
        return {};
    widget->setAttribute(Qt::WA_DontShowOnScreen);
    widget->resize(page.size);
    widget->show();
    QApplication::processEvents();
    // Showing and laying out may have changed the size.
    widget->resize(page.size);
    return widget->grab().toImage();
}

QWidget* KPGallery::alertPage(const KPAlert& alert)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    QMessageBox* box = KPWidgetPresenter::makeAlertBox(alert, page);
    // A message box is a window by default; this flag makes it an ordinary child.
    box->setWindowFlags(Qt::Widget);
    layout->addWidget(box);
    return page;
}
