#pragma once

class KPGallery;

// Every user-interface library's gallery pages, from the explicit list of their registration
// functions: a library that adds pages adds its function to the list.
void korvaneRegisterGalleryPages(KPGallery& gallery);
