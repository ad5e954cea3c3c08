// libFuzzer entry: any bytes as a DAT file, opened and read record by record.

#include <norvia/dbf/DbfTable.h>

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    QBuffer device(&bytes);
    dbf::DbfTable table(&device);
    if (!table.open(QIODevice::ReadOnly))
        return 0;
    for (int row = 0; row < table.recordCount(); ++row) {
        table.readRecord(row);
        table.resetError();
    }
    return 0;
}
