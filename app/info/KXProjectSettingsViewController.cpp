#include "app/info/KXProjectSettingsViewController.h"

#include "model/KXFolder.h"
#include "platform/ui/KPLayouts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QImageReader>
#include <filesystem>

namespace {
const KPLayoutRegistration kKXProjectSettingsLayout("KXProjectSettingsView", [](KPResponder& owner) -> QWidget* {
    auto* pane = dynamic_cast<KXProjectSettingsViewController*>(&owner);
    if (!pane)
        return nullptr;
    QGridLayout* grid = nullptr;
    QWidget* view = KXStatisticsViewController::makePaneView(*pane, QStringLiteral("KXProjectSettingsView"), grid);
    KXStatisticsViewController::addFigureRow(*pane, grid, 0, QStringLiteral("Project"), {QStringLiteral("projectName")});
    grid->setRowStretch(1, 1);
    return view;
});
} // namespace

KXProjectSettingsViewController::KXProjectSettingsViewController()
    : KXStatisticsViewController(QStringLiteral("Project Settings"))
{
}

KXProjectSettingsViewController::~KXProjectSettingsViewController() = default;

void KXProjectSettingsViewController::updateView()
{
    KXStatisticsViewController::updateView();
    showFigure(QStringLiteral("projectName"), currentFolder() ? currentFolder()->name() : QString());
}

bool KXProjectSettingsViewController::replaceLogoFile(const QString& imagePath, const QString& logoPath, QString* error)
{
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (logoPath.isEmpty())
        return fail(QStringLiteral("The project has no place for a logo."));
    if (imagePath.isEmpty()) {
        if (QFile::exists(logoPath) && !QFile::remove(logoPath))
            return fail(QStringLiteral("The logo could not be removed."));
        return true;
    }
    if (!QImageReader(imagePath).canRead())
        return fail(QStringLiteral("The file is not an image."));
    const QFileInfo destination(logoPath);
    if (!QDir().mkpath(destination.absolutePath()))
        return fail(QStringLiteral("The logos folder could not be created."));
    const QString temporary = destination.absoluteFilePath() + QStringLiteral(".new");
    QFile::remove(temporary);
    if (!QFile::copy(imagePath, temporary))
        return fail(QStringLiteral("The logo could not be copied."));
    // Replaces the old logo in one step, so that it stays until the new one is complete.
    std::error_code renamed;
    std::filesystem::rename(std::filesystem::path(temporary.toStdString()), std::filesystem::path(logoPath.toStdString()),
                            renamed);
    if (renamed) {
        QFile::remove(temporary);
        return fail(QStringLiteral("The logo could not be put in place."));
    }
    return true;
}
