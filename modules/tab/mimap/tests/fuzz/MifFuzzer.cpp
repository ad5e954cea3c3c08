// libFuzzer entry: any bytes as a MIF file, read with every clause of the TAB family.

#include "../../../tests/mif/MifKindsSupport.h"

#include <norvia/tab/TabFamily.h>

#include <QGuiApplication>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "torvel_mif_fuzzer";
    static char *argv[] = {name, nullptr};
    // Font symbols measure their font: as in the programs, a GUI application is there.
    static const bool offscreen = qputenv("QT_QPA_PLATFORM", "offscreen");
    (void)offscreen;
    static QGuiApplication app(argc, argv);
    static const bool registered = (norvia::tab::registerTabFamily(), true);
    (void)registered;
    static mif_test::FamilyMifService mif;
    try {
        (void)mif.service().readDocument(QString::fromUtf8(reinterpret_cast<const char *>(data), int(size)));
    } catch (const std::exception &) {
        // a message for the user: what the fuzzer looks for is a crash or a report
    }
    return 0;
}
