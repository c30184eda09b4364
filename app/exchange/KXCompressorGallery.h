#pragma once

#include <functional>
#include <memory>

class KPGallery;
class KXSelectionController;

// The Export tab's pages over the exchange gallery's bin: "exchange.tab.compressor" (the preset
// tree, a preset dropped), "exchange.tab.compressor-empty" (no Compressor program configured, no
// presets), "exchange.compressor.submit" (the submit panel) and "exchange.tab.rhozet".
void kxRegisterCompressorGalleryPages(KPGallery& gallery, std::function<std::shared_ptr<KXSelectionController>()> selection);
