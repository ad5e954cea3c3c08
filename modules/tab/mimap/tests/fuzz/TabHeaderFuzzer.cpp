// libFuzzer entry: any bytes as a TAB header, parsed with its fields, metadata and system clause.

#include <norvia/dp/TabFileParser.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    norvia::dp::TabFileParser parser;
    parser.setTabFile(QFileInfo(QStringLiteral("/nonexistent/fuzz.tab")));
    if (parser.parseHeader(QByteArray(reinterpret_cast<const char *>(data), int(size))))
        (void)parser.attributeList();
    return 0;
}
