/*
 * Builds the form for the LUT service host, and two gallery pages that show it with and without a
 * host. The field and the line under it are linked through the user default: the field reads it
 * when built and writes it when editing finishes, and the line's text is then fetched again. A
 * gallery page sets the default, builds the rows and puts the earlier value back.
 */
#include "app/shell/KXPreferencesLUTServiceRows.h"

#include "app/exchange/formats/lutcreator/KLCLUTCreator.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPGallery.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

void kxAddLUTServiceRows(QBoxLayout* layout)
{
    auto* form = new QFormLayout;
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("lutServiceHostField"));
    field->setAccessibleName(QStringLiteral("LUT service host"));
    field->setPlaceholderText(QStringLiteral("host or host:port"));
    field->setText(KPUserDefaults::standardUserDefaults().stringForKey(KLCLUTServiceHostKey));
    auto* line = new QLabel(KLCLUTCreator::currentMakerDescription());
    line->setObjectName(QStringLiteral("lutServiceLine"));
    line->setWordWrap(true);
    // The label is the context object, so the lambda stops running once the label is gone. Text is
    // trimmed before it is compared: " host:80 " is stored as "host:80".
    QObject::connect(field, &QLineEdit::editingFinished, line, [field, line] {
        KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
        const QString host = field->text().trimmed();
        // Leaving the field unchanged writes nothing, and an emptied field removes the key instead
        // of storing empty text.
        if (host != defaults.stringForKey(KLCLUTServiceHostKey)) {
            if (host.isEmpty())
                defaults.removeObjectForKey(KLCLUTServiceHostKey);
            else
                defaults.setString(host, KLCLUTServiceHostKey);
        }
        // Fetched after the default is written, so that the description can follow the new host.
        line->setText(KLCLUTCreator::currentMakerDescription());
    });
    form->addRow(QStringLiteral("LUT service host:"), field);
    form->addRow(QString(), line);
    layout->addLayout(form);
}

namespace {

// The rows as the pane shows them with the host set for the page (the user's own setting comes
// back afterwards).
QWidget* kxLUTServiceRowsPage(const QString& host)
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    const QVariant saved = defaults.objectForKey(KLCLUTServiceHostKey);
    // Must come before kxAddLUTServiceRows, which reads the default while it builds; the finished
    // widgets keep their text when the default is put back.
    defaults.setString(host, KLCLUTServiceHostKey);
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(15, 15, 15, 15);
    kxAddLUTServiceRows(layout);
    layout->addStretch(1);
    defaults.setObject(saved, KLCLUTServiceHostKey);
    return page;
}

} // namespace

void kxRegisterLUTServiceGalleryPages(KPGallery& gallery)
{
    gallery.addPage({QStringLiteral("preferences.formats.lutService"), QSize(580, 90),
                     QStringLiteral("the LUT service host 127.0.0.1 and its line \"LUT service at 127.0.0.1\""),
                     [] { return kxLUTServiceRowsPage(QStringLiteral("127.0.0.1")); }});
    gallery.addPage({QStringLiteral("preferences.formats.lutLocal"), QSize(580, 90),
                     QStringLiteral("no LUT service host: the look LUTs are made on this computer"),
                     [] { return kxLUTServiceRowsPage(QString()); }});
}
