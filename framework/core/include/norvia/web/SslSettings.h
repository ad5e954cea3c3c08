#pragma once
// The SSL configuration every connection of the program starts from: Qt's
// default one (system certificates, peers verified), with nothing relaxed.

namespace norvia {
class Core;
}

namespace norvia::web {

class SslSettings
{
public:
    // Safe to call more than once; a core without SSL support in Qt leaves it as it is.
    static void initialize(Core *core);
};

} // namespace norvia::web
