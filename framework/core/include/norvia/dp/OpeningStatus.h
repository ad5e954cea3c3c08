#pragma once

namespace norvia::dp {

// A provider's answer to "can you open (or write) this definition?".
enum OpeningStatus
{
    Opening_Refused = 0,
    Opening_Accepted = 1,
    // Accepted, but the definition lacks settings (encoding, coordinate
    // system) the provider's settings dialog asks for.
    Opening_NeedsSettings = 2,
};

} // namespace norvia::dp
