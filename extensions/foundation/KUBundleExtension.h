#pragma once

#include <QList>
#include <QStringList>

class KPBundle;

// NSBundle(KUExtension) over the per-bundle resource folders (KPBundle::resourceFolders).
namespace KUBundleExtension {

// The frameworks of the program: every registered bundle except the main bundle (each
// library of the suite registers its own when it is loaded), in the registry's order.
QList<const KPBundle*> privateFrameworks();
// The full paths of all resources with that extension in every loaded bundle, the private
// frameworks and the main bundle, each folder searched once; empty when there are none.
QStringList allPathsForResourcesOfType(const QString& type);

} // namespace KUBundleExtension
