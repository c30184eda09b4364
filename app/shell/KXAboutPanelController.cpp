/*
 * Builds the about panel in code and fills in its texts once it is loaded. The builder is
 * registered under the layout name that the controller gives as its nib name, and it stores the
 * labels in the controller's outlets. windowDidLoad() then writes the version and the year into
 * those labels, so the outlets have to be set before it runs. The two buttons lead back to the
 * controller, which opens PDF resources through one shared helper.
 */
#include "app/shell/KXAboutPanelController.h"

#include "platform/core/KPBundle.h"
#include "platform/core/KPFormat.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPWorkspace.h"

#include <QDate>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Makes the window for a KXAboutPanelController only; with another kind of owner there are no
// outlets to fill, and it returns null before creating a widget.
QWidget* kxBuildAboutPanel(KPResponder& owner)
{
    auto* controller = dynamic_cast<KXAboutPanelController*>(&owner);
    if (!controller)
        return nullptr;
    auto* window = new QWidget;
    window->setWindowTitle(QStringLiteral("About Xandorack"));
    window->setFixedSize(360, 220);
    auto* layout = new QVBoxLayout(window);
    auto* name = new QLabel(QStringLiteral("Xandorack"), window);
    QFont font = name->font();
    // Scales the platform's default size instead of fixing one: 10 points become 18.
    font.setPointSizeF(font.pointSizeF() * 1.8);
    font.setBold(true);
    name->setFont(font);
    name->setAlignment(Qt::AlignCenter);
    controller->version = new QLabel(window);
    controller->version->setAlignment(Qt::AlignCenter);
    // The placeholder stays in the label until windowDidLoad() reads the text back and replaces
    // it.
    controller->copyright = new QLabel(QStringLiteral("Copyright © 2012-<CURRENTYEAR> Korvane. All rights reserved."), window);
    controller->copyright->setAlignment(Qt::AlignCenter);
    controller->copyright->setWordWrap(true);
    auto* buttons = new QHBoxLayout;
    auto* acknowledgements = new QPushButton(QStringLiteral("Acknowledgements"), window);
    auto* licence = new QPushButton(QStringLiteral("License Agreement"), window);
    // The lambdas hold a bare pointer and the connections have no context object, so the
    // controller must live as long as the buttons can be clicked.
    QObject::connect(acknowledgements, &QPushButton::clicked, [controller] { controller->openAcknowledgements(); });
    QObject::connect(licence, &QPushButton::clicked, [controller] { controller->openLicenseAgreement(); });
    buttons->addWidget(acknowledgements);
    buttons->addWidget(licence);
    layout->addWidget(name);
    layout->addWidget(controller->version);
    layout->addWidget(controller->copyright);
    layout->addStretch(1);
    layout->addLayout(buttons);
    return window;
}

const KPLayoutRegistration kKXAboutPanelLayout("KXAboutPanel", kxBuildAboutPanel);

void kxOpenResource(const QString& name)
{
    const QString path = KPBundle::mainBundle().pathForResource(name, QStringLiteral("pdf"));
    // A missing document opens nothing.
    if (!path.isEmpty())
        KPWorkspace::openURL(QUrl::fromLocalFile(path));
}
} // namespace

// The pointer is stored only after the window has loaded, so a failed attempt leaves nothing
// behind and the next call starts afresh. No lock is taken: like other widget code, this belongs
// on the GUI thread.
KXAboutPanelController* KXAboutPanelController::sharedController()
{
    static KXAboutPanelController* shared = nullptr;
    if (shared)
        return shared;
    // Never destroyed: the panel lives for the rest of the process.
    auto* candidate = new std::shared_ptr<KXAboutPanelController>(std::make_shared<KXAboutPanelController>(SingletonTag{}));
    if (!(*candidate)->loadWindow()) {
        delete candidate;
        return nullptr;
    }
    // The shared_ptr on the heap is kept on purpose; it holds the reference that keeps the
    // returned plain pointer valid.
    shared = candidate->get();
    return shared;
}

// Short version "2.1" and bundle version "340" give "version 2.1 (340)".
QString KXAboutPanelController::versionLine(const QVariantMap& info)
{
    return kpFormat("version %@ (%@)", info.value(QStringLiteral("CFBundleShortVersionString")).toString(),
                    info.value(QStringLiteral("CFBundleVersion")).toString());
}

QString KXAboutPanelController::copyrightWithYear(const QString& text, int year)
{
    QString result = text;
    return result.replace(QStringLiteral("<CURRENTYEAR>"), kpFormat("%i", year));
}

void KXAboutPanelController::windowDidLoad()
{
    const KPBundle& bundle = KPBundle::mainBundle();
    // A copy, so the keys added below do not reach the bundle's own dictionary. A key that is
    // present keeps its value, even an empty one.
    QVariantMap info = bundle.infoDictionary();
    // The build's version stands in for keys the Info dictionary leaves out.
    for (const QString& key : {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("CFBundleVersion")})
        if (!info.contains(key))
            info.insert(key, bundle.version());
    if (version)
        version->setText(versionLine(info));
    if (copyright)
        copyright->setText(copyrightWithYear(copyright->text(), QDate::currentDate().year()));
}

void KXAboutPanelController::openAcknowledgements()
{
    kxOpenResource(QStringLiteral("Xandorack-Acknowledgements"));
}

void KXAboutPanelController::openLicenseAgreement()
{
    kxOpenResource(QStringLiteral("Xandorack-License"));
}
