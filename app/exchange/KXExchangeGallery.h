#pragma once

class KPGallery;

// The export wizards' pages over a bin "Day 1" of three clips (one file on an offline volume):
// "exchange.resourceSelection.ale" (the ALE wizard's first step), "exchange.ale.options",
// "exchange.fcp7.options" (save mode) and "exchange.fcp7.options-open" (open mode).
void kxRegisterExchangeGalleryPages(KPGallery& gallery);
