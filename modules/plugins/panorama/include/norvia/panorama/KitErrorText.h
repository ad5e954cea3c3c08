#pragma once

#include <QString>

namespace norvia {

// The message of a kit error code; 0 stands for the kit's current code.
QString kitErrorText(int code);

} // namespace norvia
