/*
 * Registers four pages with a gallery, each with an identifier, a size, a description and the
 * function that builds its widget. The swatch and button pages are made of widgets alone. The two
 * table pages fill a controller with fixed sample data and then select or hover a row by a call,
 * so the state shows without a pointer. Widgets belong to their page through Qt parents but
 * controllers live in shared pointers, so a holder object parented to the page ties the two
 * lifetimes together.
 */
#include "shared/shell/KXShellThemeGallery.h"

#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPFonts.h"
#include "platform/ui/KPGallery.h"
#include "shared/shell/KXFadeEffectView.h"
#include "shared/shell/KXMainAction.h"
#include "shared/shell/KXMainActionsTableView.h"
#include "shared/shell/KXMainActionsTableViewController.h"
#include "shared/shell/KXProjectChooserContentViewController.h"
#include "shared/shell/KXTinyRecessedButton.h"
#include "shared/shell/KXXandorackColorProvider.h"

#include <QDateTime>
#include <QTimeZone>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {
// Keeps a controller alive as long as its page.
class KXGalleryControllerHolder : public QObject
{
public:
    // Being a child of the page, the holder is deleted with it and drops its reference then;
    // callers need not keep the pointer that new returns.
    KXGalleryControllerHolder(QObject* page, std::shared_ptr<KPObject> controller)
        : QObject(page), mController(std::move(controller))
    {
    }

private:
    std::shared_ptr<KPObject> mController;
};

// One swatch: the key's colour (the first for a list) over a chequer, its name beside.
class KXThemeSwatch : public QWidget
{
public:
    KXThemeSwatch(const QString& key, const QVariant& value) : mKey(key)
    {
        // A single valid colour is tried first, then a list. A value that is neither leaves the
        // list empty, and the swatch shows only its chequer.
        if (value.canConvert<QColor>() && value.value<QColor>().isValid())
            mColors = {value.value<QColor>()};
        else
            for (const QVariant& color : value.toList())
                mColors.append(color.value<QColor>());
        setFixedSize(250, 20);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect swatch(2, 2, 28, 16);
        painter.fillRect(swatch, Qt::white);
        // Two grey quarters on a diagonal over the white make the chequer, which shows through a
        // translucent colour.
        painter.fillRect(QRect(swatch.x(), swatch.y(), 14, 8), Qt::lightGray);
        painter.fillRect(QRect(swatch.x() + 14, swatch.y() + 8, 14, 8), Qt::lightGray);
        for (int i = 0; i < mColors.size(); ++i) {
            // Several colours share the swatch as equal stripes. The division drops the remainder:
            // three colours get 9 pixels each, 27 of the 28, and the border drawn later covers the
            // last column.
            const int width = swatch.width() / int(mColors.size());
            painter.fillRect(QRect(swatch.x() + i * width, swatch.y(), width, swatch.height()), mColors[i]);
        }
        painter.setPen(QColor(60, 60, 60));
        // A one-pixel outline reaches one pixel past the rectangle's width and height, so the
        // rectangle is made smaller by one to keep the border on the swatch's edge.
        painter.drawRect(swatch.adjusted(0, 0, -1, -1));
        painter.setFont(KPFonts::systemFont(9));
        painter.setPen(Qt::black);
        painter.drawText(QRect(36, 0, width() - 36, height()), Qt::AlignVCenter | Qt::AlignLeft, mKey);
    }

private:
    QString mKey;
    QList<QColor> mColors;
};

QWidget* kxThemeSwatchesPage()
{
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    page->setPalette(QPalette(QColor(235, 235, 235)));
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setSpacing(2);
    // The application theme's keys, with the values the colorizer answers for them.
    const QStringList keys = KXXandorackColorProvider().colorIdentifierMap().keys();
    // Fills downwards, twelve to a column: index 13 goes to row 1 of column 1. Twelve rows of 20,
    // eleven gaps of 2 and two margins of 6 make the 274 the page is registered with.
    for (int index = 0; index < keys.size(); ++index)
        grid->addWidget(new KXThemeSwatch(keys[index], KIColorizer::colorForIdentifier(keys[index])), index % 12, index / 12);
    return page;
}

class KXGalleryExportAction : public KXMainAction
{
public:
    QVariantList tableViewItems() override
    {
        QVariantList items;
        // A QVariant remembers the exact type put into it, so each item is stored as a KPObjectRef
        // for readers that ask for that type. The labels contain "…" and are therefore read as
        // UTF-8.
        for (const char* label : {"Export Clips…", "Export Stills…", "Export Report…", "Export ALE…", "Export EDL…"})
            items.append(QVariant::fromValue<KPObjectRef>(std::make_shared<KXMainActionsTableViewItem>(
                QString::fromUtf8(label), QImage(), nullptr, QStringLiteral("export:"))));
        return items;
    }
};

QWidget* kxActionsPopoverExportPage()
{
    auto controller = std::make_shared<KXMainActionsTableViewController>();
    controller->setAction(std::make_shared<KXGalleryExportAction>());
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    page->setPalette(QPalette(QColor(26, 26, 26)));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(controller->view());
    // Rows count from zero, so this selects "Export Report…".
    controller->tableView()->selectOnlyRow(2);
    // The local pointer ends with this function; the holder's copy keeps the controller for as
    // long as the page.
    new KXGalleryControllerHolder(page, controller);
    return page;
}

// A project as the chooser reads it: "folder.name" and "folder.creationDate".
class KXGalleryFolder : public KPObject
{
public:
    KXGalleryFolder(QString name, QDateTime created) : mName(std::move(name)), mCreated(std::move(created)) {}
    QVariant valueForKey(const QString& key) const override
    {
        if (key == QLatin1String("name"))
            return mName;
        if (key == QLatin1String("creationDate"))
            return mCreated;
        return KPObject::valueForKey(key);
    }

private:
    QString mName;
    QDateTime mCreated;
};

// Answers "folder" with the folder object, so the path "folder.name" takes two steps: the project
// gives the folder, and the folder gives the name. Other keys go on to KPObject.
class KXGalleryProject : public KPObject
{
public:
    explicit KXGalleryProject(std::shared_ptr<KXGalleryFolder> folder) : mFolder(std::move(folder)) {}
    QVariant valueForKey(const QString& key) const override
    {
        if (key == QLatin1String("folder"))
            return QVariant::fromValue<KPObjectRef>(mFolder);
        return KPObject::valueForKey(key);
    }

private:
    std::shared_ptr<KXGalleryFolder> mFolder;
};

QWidget* kxProjectsChooserPage()
{
    auto controller = std::make_shared<KXProjectChooserContentViewController>();
    QWidget* content = controller->view();
    QVariantList projects;
    int day = 1;
    for (const char* name : {"Harbour Lights", "Second Unit", "Night Exteriors", "Pick-ups", "Teaser"}) {
        // The day runs from 19 down to 15, so each project is a day older than the one before and
        // no two creation dates tie.
        projects.append(QVariant::fromValue<KPObjectRef>(std::make_shared<KXGalleryProject>(std::make_shared<KXGalleryFolder>(
            QString::fromLatin1(name), QDateTime(QDate(2026, 11, 20 - day), QTime(9, 0), QTimeZone::utc())))));
        ++day;
    }
    controller->projectInfos()->setContent(projects);
    // Taken from the controller's arranged objects and not from the list built above, so the mark
    // follows the controller's own order.
    controller->setCurrentProject(controller->projectInfos()->arrangedObjects().at(1).value<KPObjectRef>());
    controller->tableView()->setHoveredRow(3);
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    page->setPalette(QPalette(QColor(26, 26, 26)));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    // The strip is placed by hand outside the layout so that it can overlap the table, and raise()
    // puts it on top. Its width of 240 is that of the registered page; change both together.
    auto* fade = new KXFadeEffectView(page);
    fade->setFadeColor(QColor(26, 26, 26));
    fade->setGeometry(0, 0, 240, 6);
    fade->raise();
    new KXGalleryControllerHolder(page, controller);
    return page;
}

QWidget* kxTinyRecessedPage()
{
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    page->setPalette(QPalette(KIColorizer::colorForIdentifier(KXColorKeyContentGeneralBackground).value<QColor>()));
    auto* layout = new QHBoxLayout(page);
    for (const char* state : {"normal", "hovered", "pressed"}) {
        auto* button = new KXTinyRecessedButton;
        button->setText(QString::fromLatin1(state));
        button->setFixedSize(64, 22);
        // The hovered and pressed looks are set by calls, as no pointer takes part; "normal"
        // matches neither test and keeps the button's initial state.
        if (QLatin1String(state) == QLatin1String("hovered"))
            button->setShowBackground(true);
        if (QLatin1String(state) == QLatin1String("pressed"))
            button->setDown(true);
        layout->addWidget(button);
    }
    return page;
}
} // namespace

void kxRegisterShellThemeGalleryPages(KPGallery& gallery)
{
    // Each page hands over its function, not a widget, so registering builds nothing yet. The
    // sizes have to suit the fixed measures used in those functions.
    gallery.addPage({QStringLiteral("theme.swatches"), QSize(1024, 274),
                     QStringLiteral("every colour of the application theme with its key"), kxThemeSwatchesPage});
    gallery.addPage({QStringLiteral("actions.popover.export"), QSize(232, 162),
                     QStringLiteral("the export action's five rows, row 2 under the pointer (window not key)"),
                     kxActionsPopoverExportPage});
    gallery.addPage({QStringLiteral("projects.chooser"), QSize(240, 130),
                     QStringLiteral("five projects newest first, the second current, the fourth hovered, the top "
                                    "fade strip"),
                     kxProjectsChooserPage});
    gallery.addPage({QStringLiteral("controls.tinyRecessed"), QSize(230, 44),
                     QStringLiteral("tiny recessed buttons: normal, hovered and pressed"), kxTinyRecessedPage});
}
