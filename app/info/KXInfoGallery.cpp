/*
 * Builds sample edit panels and registers them as gallery pages, after the pages of three other
 * information galleries. Each sample creates a controller, gives it stand-alone objects through
 * panelOver(), sets its title and input, and hands it to backdrop(), which embeds the panel's
 * window in a coloured page. The objects and the key path are set before resetController(), and
 * typed text, where a sample has any, comes after it. The returned page keeps the controller
 * alive, so the samples store nothing themselves.
 */
#include "app/info/KXInfoGallery.h"

#include "app/info/KXEditPanelKinds.h"
#include "app/info/KXEditPanelWindow.h"
#include "app/info/KXGeneralInformationGallery.h"
#include "app/info/KXInformationGallery.h"
#include "app/info/KXStatisticsGallery.h"
#include "app/info/KXTimecodeEditPanelController.h"
#include "platform/core/KPNumberFormatter.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPGallery.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

// A dark backdrop holding the panel's window as a child; the controller lives as long as it.
QWidget* backdrop(const std::shared_ptr<KXEditPanelController>& controller, QWidget* extra = nullptr)
{
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    page->setAttribute(Qt::WA_StyledBackground, true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, QColor(96, 100, 108));
    page->setPalette(palette);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(0);
    QWidget* panel = controller->window();
    // Passing Qt::Widget drops the window flags, so the panel becomes an ordinary child that the
    // layout can place instead of a window of its own.
    panel->setParent(page, Qt::Widget);
    // Inside the page the panel is a child: the backdrop shows around the bubble.
    panel->setAttribute(Qt::WA_TranslucentBackground, false);
    panel->setAttribute(Qt::WA_NoSystemBackground, true);
    layout->addWidget(panel, 0, Qt::AlignLeft | Qt::AlignTop);
    if (extra)
        layout->addWidget(extra, 0, Qt::AlignLeft | Qt::AlignTop);
    // The stretch takes the spare height, which keeps the panel and the extra widget together at
    // the top.
    layout->addStretch(1);
    // The empty slot captures the shared pointer, so the connection itself owns a reference until
    // the page is destroyed. Without it, the sample's own pointer would go when the sample
    // function returns.
    QObject::connect(page, &QObject::destroyed, [controller] {});
    return page;
}

// Returns the concrete controller type so that a sample can go on to call subclass methods. The
// edited objects are maps with the single key "caption", all holding the same value.
template <typename T> std::shared_ptr<T> panelOver(std::shared_ptr<T> controller, int objects, const QVariant& value)
{
    controller->loadWindow();
    QVariantList list;
    for (int i = 0; i < objects; ++i)
        list.append(QVariantMap{{QStringLiteral("caption"), value}});
    controller->setEditedObjects(list);
    // value(0) gives an invalid QVariant for an empty list, so a count of 0 does not read out of
    // bounds.
    controller->setPrimaryEditedObject(list.value(0));
    controller->setEditedKeyPath(QStringLiteral("caption"));
    return controller;
}

QWidget* simpleSequential()
{
    auto panel = panelOver(std::make_shared<KXSimpleEditPanelController>(), 3, QStringLiteral("Scene 12"));
    panel->setPanelTitle(QStringLiteral("Edit Take"));
    panel->resetController();
    panel->setNextStringValue(QStringLiteral("Take"));
    panel->sequentialSuffixTextField()->setText(QStringLiteral("_01"));
    // The texts were set from code, so the change handler is called by hand, once both the value
    // and the suffix are in place.
    panel->controlTextDidChange();
    return backdrop(panel);
}

QWidget* comboAsa()
{
    auto panel = panelOver(std::make_shared<KXComboBoxEditPanelController>(), 1, 800);
    panel->setPanelTitle(QStringLiteral("Edit ASA"));
    panel->setFormatter(std::make_shared<KPNumberFormatter>());
    // The list as a registered default: the page writes no defaults.
    const QString key = QStringLiteral("KXGalleryAsaValues");
    KPUserDefaults::standardUserDefaults().registerDefaults({{key, QVariantList{1600, 100, 800, 200, 400}}});
    panel->setUserDefaultsKey(key);
    panel->resetController();
    // The open list, drawn under the combo box as its pop-up shows it.
    auto* list = new QListWidget;
    list->addItems(panel->stringRepresentationOfListValues());
    // Row 3 is the current 800 when the list is in ascending order (100, 200, 400, 800, 1600); in
    // the registered order it would be 200.
    list->setCurrentRow(3);
    list->setFixedSize(150, 96);
    return backdrop(panel, list);
}

QWidget* timecodeError()
{
    auto panel =
        panelOver(std::make_shared<KXTimecodeEditPanelController>(QStringLiteral("KXTimecodeNonSequentialEditPanel")), 1,
                  QStringLiteral("01:00:00:00"));
    panel->setPanelTitle(QStringLiteral("Edit Start TC"));
    panel->resetController();
    panel->setNextStringValue(QStringLiteral("xx 01:00:10:00 zz"));
    // With the cursor at 0 the line edit shows its text from the start, including the leading
    // "xx".
    panel->nextValueTextField()->setCursorPosition(0);
    panel->controlTextDidChange();
    return backdrop(panel);
}

QWidget* arrowRight()
{
    auto panel = panelOver(std::make_shared<KXSimpleEditPanelController>(), 1, QStringLiteral("Camera A"));
    panel->setPanelTitle(QStringLiteral("Edit Camera"));
    panel->resetController();
    // The content view is searched for among the window's descendants; if none is found, the page
    // shows the panel with its arrow unchanged.
    if (auto* content = panel->window()->findChild<EditPanelContentView*>())
        content->setArrowRight(true);
    return backdrop(panel);
}

} // namespace

// The four pages added here pass their builder as a function, so registering them creates no
// widgets.
void kxRegisterInfoGalleryPages(KPGallery& gallery)
{
    kxRegisterStatisticsGalleryPages(gallery);
    kxRegisterGeneralInformationGalleryPages(gallery);
    kxRegisterInformationGalleryPages(gallery);
    gallery.addPage({QStringLiteral("editPanel.simple.sequential"), QSize(320, 237),
                     QStringLiteral("simple panel over three objects, value \"Take\", seed \"_01\" with its preview"),
                     simpleSequential});
    gallery.addPage({QStringLiteral("editPanel.comboBox.asa"), QSize(320, 290),
                     QStringLiteral("ASA combo box, current 800, its list open"), comboAsa});
    gallery.addPage({QStringLiteral("editPanel.timecode.error"), QSize(320, 184),
                     QStringLiteral("timecode panel with \"xx 01:00:10:00 zz\": the point in time black, the rest red"),
                     timecodeError});
    gallery.addPage({QStringLiteral("editPanel.arrowRight"), QSize(320, 184),
                     QStringLiteral("a one-object simple panel with its arrow on the right"), arrowRight});
}
