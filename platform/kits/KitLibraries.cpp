/*
 * Asks the linked imaging libraries for their versions and codecs and builds a mask of those that
 * answer, holding no bit the caller did not ask for.
 */
#include "platform/kits/KitLibraries.h"

#include <leptonica/allheaders.h>
#include <tiffio.h>

#include <cstdlib>
#include <cstring>

unsigned KitLoadLibraries(unsigned mask, unsigned /*flags*/) {
    unsigned loaded = 0;
    const char* tiffVersion = TIFFGetVersion();
    if ((mask & KIT_LIBRARY_TIFF) && tiffVersion && *tiffVersion) loaded |= KIT_LIBRARY_TIFF;
    if (mask & KIT_LIBRARY_PICTURES) {
        char* version = getLeptonicaVersion();
        if (version && *version) loaded |= KIT_LIBRARY_PICTURES;
        // Leptonica allocates this string for its caller, unlike libtiff's static version text, so
        // it has to be freed here.
        lept_free(version);
    }
    if ((mask & KIT_LIBRARY_G4) && TIFFIsCODECConfigured(COMPRESSION_CCITTFAX4)) loaded |= KIT_LIBRARY_G4;
    if (mask & KIT_LIBRARY_JPEG) {
        // Leptonica lists the image libraries it was built with in one string, so JPEG support
        // shows as a substring.
        char* versions = getImagelibVersions();
        if (versions && std::strstr(versions, "jpeg")) loaded |= KIT_LIBRARY_JPEG;
        lept_free(versions);
    }
    return loaded;
}

unsigned KitUnloadLibraries(unsigned mask, unsigned /*flags*/) {
    // The libraries are linked in and hold nothing between calls; there is nothing to let go.
    return mask & KIT_LIBRARIES_ALL;
}
