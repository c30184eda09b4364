#include "app/exchange/KXExchangeWizardSupport.h"

#include "platform/ui/KPPresenter.h"

#include <QSaveFile>

namespace KXExchangeWizardSupport {

QString folderKindWord(qint64 folderType)
{
    if (folderType == 20003)
        return QStringLiteral("Project");
    if (folderType == 20005)
        return QStringLiteral("Bin");
    return QStringLiteral("Folder");
}

QString clipsSelectedSubtitle(qsizetype count, qint64 folderType, const QString& binName)
{
    if (count == 1)
        return QStringLiteral("1 Clip selected from %1 %2").arg(folderKindWord(folderType), binName);
    return QStringLiteral("%1 Clips selected from %2 %3").arg(count).arg(folderKindWord(folderType), binName);
}

bool writeAtomically(const QString& path, const QString& text, QString* error)
{
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

void showCriticalAlert(const QString& message, const QString& informativeText)
{
    KPAlert alert;
    alert.messageText = message;
    alert.informativeText = informativeText;
    alert.buttons = {QStringLiteral("OK")};
    alert.style = KPAlertStyle::Critical;
    KPPresenter::shared().runModalAlert(alert);
}

void showCouldNotExport(const QString& reason)
{
    showCriticalAlert(QStringLiteral("Could not export"), reason);
}

} // namespace KXExchangeWizardSupport
