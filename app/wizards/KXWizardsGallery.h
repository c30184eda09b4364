#pragma once

#include <QString>
#include <memory>

class KPGallery;
class KXWizardDelegate;
class KXWizardPanelController;
class QWidget;

// The wizard pages: "wizards.panel.step" (a three-step wizard on its second step, with help and
// back), "wizards.panel.skipped" (a skipped step's pink header), "wizards.sheet.first-step" (a
// one-step sheet over a sample window, back reading "Cancel"), "wizards.progress" (the progress
// sheet at 0.5), "wizards.table.marked" (five rows, the first and third marked) and
// "wizards.outline.empty" ("No clips found"); "wizards.pathEditor" (the destination path editor
// over three files, its availabilities in the three colours); "wizards.destinations" and
// "wizards.destinations.skipped" (the destination step over three volumes, one offline).
void kxRegisterWizardsGalleryPages(KPGallery& gallery);

// The engine's view in a page of its own, with the panel's grey around it; the page keeps the
// wizard and its delegate.
QWidget* kxWizardPage(const std::shared_ptr<KXWizardPanelController>& wizard,
                      const std::shared_ptr<KXWizardDelegate>& delegate);
// The progress sheet at the value with the message, as an operation of the chain posts it.
QWidget* kxWizardProgressPage(double progress, const QString& message);
