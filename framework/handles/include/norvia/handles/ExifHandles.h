#pragma once
// Owning handles of libexif objects, in the manner of Handles.h: libexif
// counts references, and each handle holds one reference.

#include <norvia/handles/Handles.h>

#include <libexif/exif-data.h>
#include <libexif/exif-loader.h>

namespace norvia::handles {

using ExifLoaderHandle = Owned<ExifLoader *, &exif_loader_unref>;
using ExifDataHandle = Owned<ExifData *, &exif_data_unref>;

} // namespace norvia::handles
