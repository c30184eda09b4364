#pragma once

#include "platform/ui/KPWindowController.h"

#include <QPointer>
#include <QVariantMap>

class QLabel;

// The about panel (layout "KXAboutPanel"): the version line, the copyright line with the current
// year in place of "<CURRENTYEAR>", and the acknowledgements and the licence as PDF documents of
// the program's resources, opened in the user's viewer. One panel per process, never destroyed.
class KXAboutPanelController : public KPWindowController
{
    KP_OBJECT(KXAboutPanelController)
    struct SingletonTag
    {
    };

public:
    // Null while the layout cannot be loaded (tried again on the next call).
    static KXAboutPanelController* sharedController();
    explicit KXAboutPanelController(SingletonTag) {}
    // A panel of its own for the gallery's page.
    using SingletonTagForGallery = SingletonTag;

    QString windowNibName() const override { return QStringLiteral("KXAboutPanel"); }

    // "version <short version> (<bundle version>)" from an Info dictionary.
    static QString versionLine(const QVariantMap& info);
    // Every "<CURRENTYEAR>" of the text replaced by the year.
    static QString copyrightWithYear(const QString& text, int year);

    void openAcknowledgements();
    void openLicenseAgreement();

    // Outlets, set by the layout.
    QPointer<QLabel> version;
    QPointer<QLabel> copyright;

protected:
    // Fills the texts, once per run.
    void windowDidLoad() override;
};
