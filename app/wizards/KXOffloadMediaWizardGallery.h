#pragma once

class KPGallery;

// The offload wizard's pages: "offload.review" (the review step over three clips, two sidecars
// and a document, the summary as subtitle), "offload.destinations" (two volume rows ticked, the
// options closed), "offload.destinations.skipped" ("Skipping Copy"), "offload.codex-warning" (the
// Codex alert with its suppression box) and "offload.progress" (the chain's sheet at "Adding 2 of
// 3 clips to library…").
void kxRegisterOffloadMediaWizardGalleryPages(KPGallery& gallery);
