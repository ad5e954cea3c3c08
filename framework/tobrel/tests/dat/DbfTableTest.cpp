/*
 * Checks the table against files from other programs, against GDAL in both directions and against
 * its own writes. The file tests cover layout, code pages and deletion marks, and the converter
 * tests hold any shortcut to the result of the plain codec or of toVariant(). Later fixtures work
 * in a QBuffer, where a second table on the same byte array plays another handle, and walk rows in
 * many orders to exercise the blocks and kept rows behind readRecord(). Since m_error sticks,
 * tests reset it after an expected failure before they go on.
 */
#include <norvia/dbf/DbfTable.h>
#include <norvia/decimal/QDecNumber.h>
#include <norvia/handles/Handles.h>
#include <norvia/testing/TestSupport.h>

#include <gdal.h>
#include <ogr_api.h>

#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTextCodec>

#include <gtest/gtest.h>

#include <memory>
#include <random>

using namespace dbf;

namespace {

QTextCodec *cp1251() { return QTextCodec::codecForName("Windows-1251"); }

// Built from text, so a value such as 12345678.125 reaches the comparison with its exact digits
// and scale, without passing through a double.
QVariant dec(const char *text) { return QVariant::fromValue(QDecNumber::fromString(text)); }

// Tests that do not care about the converter pass null and get the behaviour of the type letter.
DbfColumn column(const char *name, char type, int length, int decimals, DbfFieldConverterPtr converter)
{
    return DbfColumn(DbfFieldDescriptor(QString::fromUtf8(name), type, length, decimals), std::move(converter));
}

// The codec is set before opening because the field names are decoded while the header is read.
// With null the header's language byte decides.
std::unique_ptr<DbfTable> openTable(const QString &path, QTextCodec *codec = nullptr,
                                    QIODevice::OpenMode mode = QIODevice::ReadOnly)
{
    auto table = std::make_unique<DbfTable>(new QFile(path));
    table->destroyDeviceAtExit(true);
    table->overrideTextCodec(codec);
    EXPECT_TRUE(table->open(mode)) << path.toStdString();
    return table;
}

// One file with what its rows must read as. The converters go by column position, as the file
// records only a type letter and not, for example, that four bytes are an integer.
struct RealFileCase
{
    const char *file;
    QVector<DbfFieldConverterPtr> converters; // empty: the library's defaults
    QVector<QVector<QVariant>> records;
};

// DAT files written by MapInfo and GDAL, and a DBF whose records are longer than its fields.
TEST(DbfTable, readsRealFiles)
{
    const auto Int = DbfIntConverter::instance();
    const auto Str = DbfStringConverter::instance();
    const auto Raw = DbfByteArrayConverter::instance();
    // Columns without a converter of their own in this list are read as raw bytes and compared in
    // hex, so the test fixes their stored form without interpreting it.
    const RealFileCase cases[] = {
        {"first_table.dat", {Int, Str}, {{1, "foo"}}},
        {"aspatial-table.dat", {Int, Int, Int, Str}, {{1, 2, 3, "hello"}, {4, 5, 6, "world"}}},
        {"tab_with_dbf_with_delete_column.dbf", {}, {{dec("1"), "foo"}}},
        {"all_possible_fields.dat",
         {Str, Int, DbfSmallIntConverter::instance(), DbfLargeIntConverter::instance(),
          DbfBinaryDoubleConverter::instance(), DbfNumericConverter::instance(), Raw, Raw, Raw, Raw},
         {{"test", 120, QVariant::fromValue(short(12345)), qlonglong(123456789012345), 12.34, dec("12.34"),
           QByteArray::fromHex("e6070c1f"), QByteArray::fromHex("a0712505"), QByteArray::fromHex("e607031700503403"),
           QByteArray::fromHex("01")},
          {"test", 120, QVariant::fromValue(short(12345)), qlonglong(123456789012345), 12.34, dec("12.34"),
           QByteArray::fromHex("e6070c1f"), QByteArray::fromHex("a0712505"), QByteArray::fromHex("e607031700503403"),
           QByteArray::fromHex("00")}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        auto table = openTable(norvia::testing::testDataPath(QStringLiteral("tab/") + c.file));
        // Set after opening, since open() replaces the schema and the converters in it.
        for (int i = 0; i < c.converters.size(); ++i)
            table->setFieldConverter(i, c.converters[i]);
        ASSERT_EQ(table->recordCount(), c.records.size());
        for (int row = 0; row < c.records.size(); ++row) {
            const DbfRecord record = table->readRecord(row);
            EXPECT_FALSE(table->hasError());
            EXPECT_FALSE(record.isDeleted());
            // Asks for the mark by its own call too, which has to agree with the record just read.
            EXPECT_FALSE(table->isRecordDeleted(row));
            EXPECT_EQ(record.values(), c.records[row]) << "row " << row;
        }
    }
}

// The widths 4, 2 and 8 are the sizes of a binary int, short and double. With the mark the record
// takes 1 + 20 + 4 + 2 + 8 + 12 = 47 bytes. The first name is not ASCII, so the names depend on
// the codec as well.
DbfSchema cyrillicSchema()
{
    DbfSchema schema;
    schema.append(column("имя", 'C', 20, 0, DbfStringConverter::instance()));
    schema.append(column("i", 'C', 4, 0, DbfIntConverter::instance()));
    schema.append(column("s", 'C', 2, 0, DbfSmallIntConverter::instance()));
    schema.append(column("f", 'C', 8, 0, DbfBinaryDoubleConverter::instance()));
    schema.append(column("r", 'N', 12, 3, DbfNumericConverter::instance()));
    schema.setCodec(cp1251());
    return schema;
}

// The decimal is kept as text so that each test can make either an exact number or a double from
// it.
struct Row
{
    QString name;
    int i;
    short s;
    double f;
    const char *r;
    bool deleted;
};

// Chosen for the limits: the largest int, the smallest short, a huge negative double, and
// 12345678.125, which fills all 12 characters of its column. Row 1 is the deleted one.
const Row rows[] = {
    {QString::fromUtf8("Привет, мир"), -7, 300, 0.1, "12345678.125", false},
    {QString::fromUtf8("удалена"), 1, 2, 3.5, "1.000", true},
    {QString::fromUtf8("Ёлка ё"), 2147483647, -32768, -1e300, "-0.005", false},
};

// The table writes only the DAT part, and the TAB description GDAL needs is written by hand. Its
// five fields must match cyrillicSchema() in order, type and width, or GDAL would read the bytes
// at wrong places.
TEST(DbfTable, datFilesWeWriteReadBackInGdal)
{
    const QDir dir(norvia::testing::newScratchDir());
    {
        QFile tab(dir.filePath("ours.tab"));
        ASSERT_TRUE(tab.open(QIODevice::WriteOnly));
        // Encoded in the same page the text itself declares, because the field name in it is
        // Cyrillic.
        tab.write(cp1251()->fromUnicode(QString::fromUtf8(
            "!table\n!version 300\n!charset WindowsCyrillic\n\nDefinition Table\n"
            "  Type NATIVE Charset \"WindowsCyrillic\"\n  Fields 5\n    имя Char (20) ;\n"
            "    i Integer ;\n    s SmallInt ;\n    f Float ;\n    r Decimal (12, 3) ;\n")));
    }
    {
        // The inner scope closes the file before GDAL opens it.
        DbfTable table(new QFile(dir.filePath("ours.dat")));
        table.destroyDeviceAtExit(true);
        ASSERT_TRUE(table.create(cyrillicSchema()));
        // All three rows are appended live; the deletion follows separately through
        // updateRecord(), so that path is covered too.
        for (const Row &row : rows) {
            DbfRecord record = table.blankRecord();
            record.values() = {row.name, row.i, QVariant::fromValue(row.s), row.f, dec(row.r)};
            ASSERT_TRUE(table.appendRecord(record));
        }
        // Deleting is a rewrite of the record with its mark set.
        DbfRecord record = table.readRecord(1);
        record.setDeleted(true);
        ASSERT_TRUE(table.updateRecord(1, record));
    }

    // Opened through the description, so GDAL takes names and types from the TAB text and the
    // values from the DAT bytes.
    const norvia::handles::GdalDataset ds(GDALOpenEx(dir.filePath("ours.tab").toUtf8(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    ASSERT_TRUE(ds.get());
    OGRLayerH layer = GDALDatasetGetLayer(ds.get(), 0);
    ASSERT_TRUE(layer);
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);
    EXPECT_STREQ(OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(defn, 0)), "имя");
    OGR_L_ResetReading(layer);
    QVector<int> seen;
    while (const norvia::handles::OgrFeature owned{OGR_L_GetNextFeature(layer)}) {
        OGRFeatureH feature = owned.get();
        // GDAL numbers these features from 1 and the rows here count from 0. The deleted row
        // leaves a gap: ids 1 and 3 give indexes 0 and 2.
        const int index = int(OGR_F_GetFID(feature)) - 1;
        seen.append(index);
        // Guards the array access below, as an unexpected id would index outside rows.
        ASSERT_TRUE(index >= 0 && index < 3);
        const Row &row = rows[index];
        EXPECT_EQ(QString::fromUtf8(OGR_F_GetFieldAsString(feature, 0)), row.name);
        EXPECT_EQ(OGR_F_GetFieldAsInteger(feature, 1), row.i);
        EXPECT_EQ(OGR_F_GetFieldAsInteger(feature, 2), row.s);
        EXPECT_EQ(OGR_F_GetFieldAsDouble(feature, 3), row.f);
        // GDAL hands out a double, so the expected text takes the same step before the two are
        // compared.
        EXPECT_EQ(OGR_F_GetFieldAsDouble(feature, 4), QDecNumber::fromString(row.r).toDouble());
    }
    EXPECT_EQ(seen, QVector<int>({0, 2})); // the deleted record is skipped
}

// The reverse direction: GDAL creates the table and deletes a row, and the reader must recover the
// values, the column description and the mark.
TEST(DbfTable, datFilesGdalWritesReadBackExactly)
{
    const QDir dir(norvia::testing::newScratchDir());
    const QString path = dir.filePath("gdal.tab");
    {
        GDALDriverH driver = GDALGetDriverByName("MapInfo File");
        ASSERT_TRUE(driver);
        // The handle closes the dataset at the end of the scope, so the files are complete before
        // the table reads them.
        const norvia::handles::GdalDataset ds(GDALCreate(driver, path.toUtf8(), 0, 0, 0, GDT_Unknown, nullptr));
        ASSERT_TRUE(ds.get());
        const char *options[] = {"ENCODING=CP1251", nullptr};
        OGRLayerH layer = GDALDatasetCreateLayer(ds.get(), "gdal", nullptr, wkbNone, const_cast<char **>(options));
        ASSERT_TRUE(layer);
        // The real field with width 12 and precision 3 becomes a decimal column of text. The
        // integer and the other real have no width and are stored in binary, which is why they get
        // binary converters below.
        const struct
        {
            const char *name;
            OGRFieldType type;
            int width, precision;
        } fields[] = {{"name", OFTString, 20, 0}, {"i", OFTInteger, 0, 0}, {"r", OFTReal, 12, 3}, {"f", OFTReal, 0, 0}};
        for (const auto &f : fields) {
            const norvia::handles::OgrFieldDefn fd(OGR_Fld_Create(f.name, f.type));
            OGR_Fld_SetWidth(fd.get(), f.width);
            OGR_Fld_SetPrecision(fd.get(), f.precision);
            ASSERT_EQ(OGR_L_CreateField(layer, fd.get(), TRUE), OGRERR_NONE);
        }
        for (const Row &row : rows) {
            const norvia::handles::OgrFeature feature(OGR_F_Create(OGR_L_GetLayerDefn(layer)));
            OGR_F_SetFieldString(feature.get(), 0, row.name.toUtf8());
            OGR_F_SetFieldInteger(feature.get(), 1, row.i);
            OGR_F_SetFieldDouble(feature.get(), 2, QDecNumber::fromString(row.r).toDouble());
            OGR_F_SetFieldDouble(feature.get(), 3, row.f);
            ASSERT_EQ(OGR_L_CreateFeature(layer, feature.get()), OGRERR_NONE);
        }
        // Feature 2 is rows[1], the one marked deleted in the array.
        ASSERT_EQ(OGR_L_DeleteFeature(layer, 2), OGRERR_NONE);
    }

    // The code page is given by the caller here and not taken from the language byte.
    auto table = openTable(dir.filePath("gdal.dat"), cp1251());
    ASSERT_EQ(table->fieldCount(), 4);
    EXPECT_EQ(table->schema().column(2).descriptor(), DbfFieldDescriptor("r", 'N', 12, 3));
    table->setFieldConverter(1, DbfIntConverter::instance());
    table->setFieldConverter(3, DbfBinaryDoubleConverter::instance());
    ASSERT_EQ(table->recordCount(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Row &row = rows[i];
        const DbfRecord record = table->readRecord(i);
        EXPECT_EQ(record.isDeleted(), row.deleted);
        EXPECT_EQ(table->isRecordDeleted(i), row.deleted);
        // For a deleted row only the mark is checked, not what is left in its fields.
        if (row.deleted)
            continue;
        EXPECT_EQ(record.value(0).toString(), row.name);
        EXPECT_EQ(record.value(1), row.i);
        // Compared as text, so the scale counts too: 1.0 and 1.000 would differ.
        EXPECT_EQ(record.value(2).value<QDecNumber>().toString(),
                  QDecNumber::fromString(row.r).rescaled(3).toString());
        EXPECT_EQ(record.value(3), row.f);
    }
}

// A small table in memory with one column for each of the letters C, N, D and L. The buffer is
// declared first and so outlives the table, whose destructor closes it. A record takes 1 + 6 + 6 +
// 8 + 1 = 22 bytes.
struct EditFixture : ::testing::Test
{
    QBuffer buffer;
    DbfTable table{&buffer};

    void SetUp() override
    {
        DbfSchema schema;
        schema.append(column("name", 'C', 6, 0, nullptr));
        schema.append(column("amount", 'N', 6, 2, nullptr));
        schema.append(column("day", 'D', 8, 0, nullptr));
        schema.append(column("ok", 'L', 1, 0, nullptr));
        ASSERT_TRUE(table.create(schema));
    }
};

TEST_F(EditFixture, appendsUpdatesAndReportsErrors)
{
    DbfRecord blank = table.blankRecord();
    ASSERT_TRUE(table.appendRecord(blank));
    DbfRecord filled(-1, {"abc", dec("12.5"), QDate(2024, 2, 29), true});
    ASSERT_TRUE(table.appendRecord(filled));
    EXPECT_EQ(table.recordCount(), 2);

    const DbfRecord empty = table.readRecord(0);
    // What a blank row reads back as depends on the column: an empty text, no value for the number
    // and the logical, and a null date inside a value.
    EXPECT_EQ(empty.values(), (QVector<QVariant>{QString(""), QVariant(), QDate(), QVariant()}));
    const DbfRecord back = table.readRecord(1);
    // 12.5 comes back as 12.50, since the column stores two decimals.
    EXPECT_EQ(back.values(), (QVector<QVariant>{"abc", dec("12.50"), QDate(2024, 2, 29), true}));
    // The last 22-byte record and the end mark: a space for a live row, the text padded with
    // zeros, the number set to the right, the date as digits, T, and 0x1A.
    EXPECT_EQ(buffer.data().mid(buffer.data().size() - 23),
              QByteArray(" abc\0\0\0 12.5020240229T\x1a", 23));

    // Too wide: text is cut, a number is never cut into another number.
    DbfRecord wide(-1, {"abcdefgh", dec("1234.5"), QDate(), false});
    // Finds the overflows before the write. With two decimals 1234.5 becomes "1234.50", 7 bytes
    // for a width of 6; the null date and the logical fit.
    const auto overflows = checkRecordSizeOverflow(wide, table.schema());
    ASSERT_EQ(overflows.size(), 2);
    EXPECT_EQ(overflows[0].field, 0);
    EXPECT_EQ(overflows[0].declaredSize, 6);
    EXPECT_EQ(overflows[0].dataSize, 8);
    EXPECT_EQ(overflows[1].field, 1);
    EXPECT_EQ(overflows[1].dataSize, 7);
    ASSERT_TRUE(table.updateRecord(0, wide));
    // The text is cut to six letters. The number was written as stars, and those read back as no
    // value.
    EXPECT_EQ(table.readRecord(0).values(), (QVector<QVariant>{"abcdef", QVariant(), QDate(), false}));

    // A second handle on the same bytes sees appended records after actualize().
    QBuffer view(&buffer.buffer());
    DbfTable reader(&view);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    ASSERT_TRUE(table.appendRecord(filled));
    // The reader still works with the count from its opening; only actualize() looks at the header
    // again.
    EXPECT_EQ(reader.recordCount(), 2);
    ASSERT_TRUE(reader.actualize());
    EXPECT_EQ(reader.recordCount(), 3);

    // Three rows exist by now, so row 3 is the first one past the end.
    table.readRecord(3);
    EXPECT_EQ(table.errorCode(), ReadError);
    table.resetError();
    table.isRecordDeleted(-1);
    EXPECT_EQ(table.errorCode(), ReadError);
    table.resetError();
    // updateRecord() does not extend the table: a row past the end is a write error, not an
    // append.
    EXPECT_FALSE(table.updateRecord(7, filled));
    EXPECT_EQ(table.errorCode(), WriteError);
    // Refused because the reader's device was opened read-only.
    EXPECT_FALSE(reader.appendRecord(filled));
}

TEST_F(EditFixture, copyAndTransformKeepsRowsAndDeletionMarks)
{
    ASSERT_TRUE(table.appendRecord(DbfRecord(-1, {"one", dec("1"), QDate(2020, 1, 2), true})));
    // The last argument marks this row as deleted from the start, so the copy has a mark to carry
    // over.
    ASSERT_TRUE(table.appendRecord(DbfRecord(-1, {"two", dec("2.25"), QDate(), false}, true)));

    DbfSchema target;
    target.append(column("amount", 'C', 10, 0, nullptr)); // from a number to text
    target.append(column("name", 'C', 6, 0, nullptr));
    target.append(column("added", 'N', 4, 0, nullptr));
    QBuffer copy;
    // Target column 0 takes source column 1, column 1 takes column 0, and column 2 has no source.
    // The day and ok columns are not copied.
    ASSERT_TRUE(table.copyAndTransform(&copy, DbfSchemaTransform(target, {1, 0, -1})));

    // copyAndTransform() leaves its target closed, so the same buffer can be opened by another
    // table.
    DbfTable result(&copy);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    ASSERT_EQ(result.recordCount(), 2);
    const DbfRecord first = result.readRecord(0);
    EXPECT_FALSE(first.isDeleted());
    // The number was read at its column's scale, so the text is "1.00" and not "1". The column
    // without a source stays blank and reads as no value.
    EXPECT_EQ(first.values(), (QVector<QVariant>{"1.00", "one", QVariant()}));
    const DbfRecord second = result.readRecord(1);
    EXPECT_TRUE(second.isDeleted());
    EXPECT_EQ(second.values(), (QVector<QVariant>{"2.25", "two", QVariant()}));
}

TEST(DbfTable, codePageFollowsTheLanguageDriver)
{
    const struct
    {
        // 201 is 0xC9 in decimal. Two ids may lead to one page, as 0x26 and 0x65 do; 0 and 0xFE
        // are not in the table and give 0.
        int id, mib;
    } drivers[] = {{201, 2251}, {0xC8, 2250}, {0x57, 2252}, {0x26, 2086}, {0x65, 2086}, {0x01, 2011}, {0, 0}, {0xFE, 0}};
    for (const auto &d : drivers)
        EXPECT_EQ(DbfTable::languageIdToMIB(d.id), d.mib) << d.id;
    EXPECT_EQ(DbfTable::mibToLanguageId(2251), 201);
    // Four ids stand for 2252, and the reverse lookup gives the first of them. A reordered table
    // would change the byte that new files get.
    EXPECT_EQ(DbfTable::mibToLanguageId(2252), 0x03);

    // Written in Windows-1251 with its language byte; read back without being told the code page.
    QBuffer buffer;
    {
        // Leaving the scope closes the buffer, so the second table can open it.
        DbfTable table(&buffer);
        ASSERT_TRUE(table.create(cyrillicSchema()));
        DbfRecord record = table.blankRecord();
        record.setValue(0, QString::fromUtf8("Ёжик"));
        ASSERT_TRUE(table.appendRecord(record));
    }
    // Byte 29 is the place create() writes the language id to and readHeader() takes it from.
    EXPECT_EQ(uchar(buffer.data()[29]), 201);
    // The first descriptor starts right after the 32-byte fixed part, and its name is three bytes
    // in this single-byte page.
    EXPECT_EQ(buffer.data().mid(32, 3), cp1251()->fromUnicode(QString::fromUtf8("имя")));
    DbfTable table(&buffer);
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    EXPECT_EQ(table.schema().column(0).descriptor().name(), QString::fromUtf8("имя"));
    EXPECT_EQ(table.readRecord(0).value(0).toString(), QString::fromUtf8("Ёжик"));
}

TEST(DbfTable, refusesWhatIsNoTable)
{
    QBuffer garbage;
    // Nine bytes, fewer than the 32 of the fixed header, so reading the header already comes up
    // short.
    garbage.setData("not a dbf");
    DbfTable table(&garbage);
    EXPECT_FALSE(table.open(QIODevice::ReadOnly));
    EXPECT_EQ(table.errorCode(), OpenError);
    EXPECT_FALSE(table.isOpen());

    DbfFieldDescriptor longName(QString::fromUtf8("оченьдлинноеимя"), 'C', 10);
    EXPECT_EQ(longName.encodedName(cp1251()).size(), DbfFieldDescriptor::MaxNameBytes);
    // These letters take two bytes each in UTF-8, so the name is cut to five of them, 10 bytes.
    // The cut falls between letters and not inside one, which would leave a name that cannot be
    // decoded.
    EXPECT_EQ(longName.encodedName(QTextCodec::codecForName("UTF-8")), QString::fromUtf8("очень").toUtf8());
}

} // namespace

// Texts must read exactly as the code page's own decoder reads them, whatever
// shortcut the reader takes for single-byte pages and plain ASCII.
TEST(DbfText, readsAsTheCodePageDecodes)
{
    // Starts at 1 because a zero byte ends a text and would hide all that follows it.
    QByteArray everyByte;
    for (int byte = 1; byte < 256; ++byte)
        everyByte.append(char(byte));
    // The first 127 bytes are 1 to 0x7F, the whole of ASCII except zero.
    QByteArray ascii = everyByte.left(0x7F);
    // Mixes plain ASCII, bytes above it, a text ended by a zero with more bytes behind, and shift
    // sequences. The shifts consist of ASCII bytes that some pages read as other characters, so a
    // shortcut for ASCII must not apply there.
    const QByteArray samples[] = {
        "plain text",
        ascii,
        everyByte,
        QByteArray("\xC0\xE1\xE2 \xF0\xFF  \0\0tail", 15),
        "\xD0\x9C\xD0\xB8\xD1\x80",           // Cyrillic in UTF-8
        "\x1B$B\x30\x21\x1B(B abc",           // an ISO-2022-JP shift into JIS X 0208 and back
        "+BB8EMAQ4- ~{<:Ky2;S{#,~}",          // UTF-7 and HZ shifts
        QByteArray(),
        "   ",
    };
    // Single-byte, multi-byte and stateful pages. The loop passes over those this Qt build has no
    // codec for.
    const char *pages[] = {"Windows-1251", "Windows-1252", "Windows-1250", "KOI8-R",    "IBM866",
                           "ISO-8859-5",   "ISO-8859-1",   "UTF-8",        "GBK",       "Big5",
                           "Shift_JIS",    "EUC-KR",       "ISO-2022-JP",  "UTF-7",     "HZ-GB-2312",
                           "US-ASCII",     "macintosh",    "TIS-620"};
    const auto converter = DbfStringConverter::instance();
    for (const char *page : pages) {
        QTextCodec *codec = QTextCodec::codecForName(page);
        if (!codec)
            continue;
        SCOPED_TRACE(page);
        DbfSchema schema;
        schema.setCodec(codec);
        for (const QByteArray &sample : samples) {
            SCOPED_TRACE(sample.toHex().toStdString());
            const DbfFieldDescriptor field(QStringLiteral("t"), 'C', sample.size());
            // Works out the expected text by hand: cut at the first zero, drop trailing spaces,
            // then decode. The fourth sample keeps 8 bytes before its zero and 6 once the two
            // spaces are gone.
            QByteArray text = sample.left(sample.indexOf('\0') < 0 ? sample.size() : sample.indexOf('\0'));
            while (text.endsWith(' '))
                text.chop(1);
            const QString expected = codec->toUnicode(text.constData(), text.size());
            const QVariant value = converter->toVariant(sample, schema, field);
            EXPECT_EQ(value.toString(), expected);
            // Checked separately because a null and an empty QString compare as equal.
            EXPECT_EQ(value.toString().isNull(), expected.isNull());

            // Decoded into a value that is reused: whatever it held, a text
            // another copy shares stays as it was.
            const QString keptText = QString::fromUtf8("kept, копия");
            const QVariant kept = keptText;
            // 0 is an invalid value, 3 shares its text with kept, 4 holds another type and 5 a
            // literal in static memory. Writing into the old storage is right only when nobody
            // else uses it.
            for (int prior = 0; prior < 6; ++prior) {
                SCOPED_TRACE(prior);
                QVariant reused;
                switch (prior) {
                case 1: reused = QString(300, QLatin1Char('y')); break; // unshared, longer
                case 2: reused = QString(1, QLatin1Char('x')); break;   // unshared, shorter
                case 3: reused = kept; break;
                case 4: reused = 42; break;
                case 5: reused = QStringLiteral("static"); break;
                default: break;
                }
                ASSERT_TRUE(converter->decodeInto(sample.constData(), sample.size(), schema, field, reused));
                // Shows that the earlier type, such as the int of case 4, was replaced.
                EXPECT_EQ(reused.userType(), int(QMetaType::QString));
                EXPECT_EQ(reused.toString(), expected);
                EXPECT_EQ(reused.toString().isNull(), expected.isNull());
                EXPECT_EQ(reused, value);
            }
            // Fails if decoding wrote into the text that case 3 shared, instead of giving the
            // value its own.
            EXPECT_EQ(kept.toString(), keptText);
        }
    }
}

// Binary numbers decoded into a reused value read as toVariant reads them,
// also from fields narrower than the number.
TEST(DbfBinary, decodesIntoReusedValuesAsToVariant)
{
    // The leading FE FF is -2 as a little-endian 16-bit number, and with two more FF also as a
    // 32-bit one. The last byte has its top bit set, so the 8-byte reading is negative too.
    const QByteArray bytes("\xFE\xFF\xFF\xFF\x01\x02\x03\x84", 8);
    const DbfFieldConverterPtr converters[] = {DbfIntConverter::instance(), DbfSmallIntConverter::instance(),
                                               DbfLargeIntConverter::instance(), DbfBinaryDoubleConverter::instance()};
    // Covers an invalid value, numbers of the types the converters produce and a text, so decoding
    // meets both a matching type and a foreign one.
    const QVariant priors[] = {QVariant(), QVariant(7), QVariant(2.5), QVariant(QStringLiteral("text")),
                               QVariant::fromValue(short(3)), QVariant(qlonglong(1) << 40)};
    const DbfSchema schema;
    for (const auto &converter : converters) {
        // Goes down to fields narrower than the number and to an empty one. What those give is not
        // spelled out here, only that both ways of decoding agree.
        for (int length : {8, 4, 2, 1, 0}) {
            SCOPED_TRACE(::testing::Message() << typeid(*converter).name() << ", length " << length);
            const DbfFieldDescriptor field(QStringLiteral("n"), 'C', length);
            const QVariant expected = converter->toVariant(bytes.left(length), schema, field);
            for (const QVariant &prior : priors) {
                // Each run starts from a copy, so the list of earlier values stays unchanged for
                // the next length.
                QVariant reused = prior;
                ASSERT_TRUE(converter->decodeInto(bytes.constData(), length, schema, field, reused));
                EXPECT_EQ(reused.userType(), expected.userType());
                EXPECT_EQ(reused, expected);
            }
        }
    }
}

// Texts must write exactly as the code page's own encoder writes them,
// whatever shortcut the writer takes for plain ASCII.
TEST(DbfText, writesAsTheCodePageEncodes)
{
    QString ascii;
    for (int c = 1; c < 0x80; ++c)
        ascii.append(QChar(c));
    // Includes ASCII that is special in some pages, characters that single-byte pages lack, and a
    // zero inside the text. A null string stands next to an empty one because the results are
    // compared by isNull() too.
    const QString samples[] = {
        QStringLiteral("p123"),
        ascii,
        QString::fromUtf8("Мир, 世界 and ü"),
        QString::fromUtf8("a\0b", 3),
        QStringLiteral("~{ +- \x1b$B"),
        QString(),
        QStringLiteral(""),
        QStringLiteral("   "),
    };
    // UTF-16 is in the list because there even plain ASCII does not go out as single bytes.
    const char *pages[] = {"Windows-1251", "Windows-1252", "KOI8-R", "IBM866",     "ISO-8859-1", "UTF-8", "GBK",
                           "Big5",         "Shift_JIS",    "EUC-KR", "ISO-2022-JP", "UTF-7",      "HZ-GB-2312",
                           "US-ASCII",     "UTF-16"};
    const auto converter = DbfStringConverter::instance();
    for (const char *page : pages) {
        QTextCodec *codec = QTextCodec::codecForName(page);
        if (!codec)
            continue;
        SCOPED_TRACE(page);
        DbfSchema schema;
        schema.setCodec(codec);
        for (const QString &sample : samples) {
            SCOPED_TRACE(sample.toStdString());
            const DbfFieldDescriptor field(QStringLiteral("t"), 'C', 254);
            const QByteArray expected = codec->fromUnicode(sample);
            // The result is the bare encoding, neither padded nor cut to the field width;
            // encodeRecord() does that later.
            const QByteArray bytes = converter->toByteArray(sample, schema, field);
            EXPECT_EQ(bytes, expected);
            EXPECT_EQ(bytes.isNull(), expected.isNull());
        }
    }
}

// A record read into a record object that is reused takes the row, the
// deletion mark and only the values of that read.
TEST_F(EditFixture, readsIntoAReusedRecordOnlyTheFieldsAsked)
{
    // The two rows differ in each field and in the mark, so anything left from the row read before
    // would show.
    ASSERT_TRUE(table.appendRecord(DbfRecord(-1, {"one", dec("1"), QDate(2020, 1, 2), true}, true)));
    ASSERT_TRUE(table.appendRecord(DbfRecord(-1, {"two", dec("2.25"), QDate(2021, 3, 4), false})));

    // An empty mask with useMask set is still a mask, one that selects nothing, unlike passing no
    // mask at all.
    struct Case
    {
        int row;
        QVector<bool> mask; // empty: no mask
        bool useMask;
        QVector<QVariant> values;
        bool deleted;
    };
    // The order matters: a full read comes first and the partial ones follow in the same record,
    // so a field that is not cleared keeps a visible old value. Masks with fewer entries than the
    // four fields leave out the rest.
    const Case cases[] = {
        {0, {}, false, {"one", dec("1.00"), QDate(2020, 1, 2), true}, true},
        {1, {true, false, true}, true, {"two", QVariant(), QDate(2021, 3, 4), QVariant()}, false},
        {0, {false, true}, true, {QVariant(), dec("1.00"), QVariant(), QVariant()}, true},
        {1, {}, true, {QVariant(), QVariant(), QVariant(), QVariant()}, false},
        {1, {}, false, {"two", dec("2.25"), QDate(2021, 3, 4), false}, false},
    };
    // Declared outside the loop, because reuse across the cases is what is tested.
    DbfRecord record;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        ASSERT_TRUE(table.readRecord(c.row, record, c.useMask ? &c.mask : nullptr));
        EXPECT_EQ(record.row(), c.row);
        EXPECT_EQ(record.isDeleted(), c.deleted);
        EXPECT_EQ(record.values(), c.values);
        if (!c.useMask) {
            // A reused record must equal one read into a fresh object.
            EXPECT_EQ(record.values(), table.readRecord(c.row).values());
        }
    }
    // Only two rows exist, so row 2 is past the end.
    EXPECT_FALSE(table.readRecord(2, record));
    EXPECT_EQ(table.errorCode(), ReadError);
}

namespace {

// A table of many rows, wide enough that a walk in file order crosses many
// of the blocks it reads at once; every ninth row is deleted.
struct WalkFixture : ::testing::Test
{
    // With the note column a record takes 47 + 200 = 247 bytes, and the table about 247000.
    static constexpr int Rows = 1000;
    QBuffer buffer;
    DbfTable table{&buffer};

    // Each value follows from the row number, so a mixed-up row is noticed. Eighths are exact in
    // binary and can be compared as doubles. The note has at most 199 letters and fits its column.
    static QVector<QVariant> values(int row)
    {
        const QString name = row % 3 == 0 ? QString::fromUtf8("улица %1").arg(row) : QStringLiteral("n%1").arg(row);
        return {name, row * 7 - 3, QVariant::fromValue(short(row % 300)), row / 8.0, dec("1.5"),
                QString(row % 200, QLatin1Char('a' + row % 26))};
    }

    void SetUp() override
    {
        DbfSchema schema = cyrillicSchema();
        schema.append(column("note", 'C', 200, 0, nullptr));
        ASSERT_TRUE(table.create(schema));
        for (int row = 0; row < Rows; ++row)
            ASSERT_TRUE(table.appendRecord(DbfRecord(-1, values(row), row % 9 == 4)));
    }

    // A second handle on the same bytes, with the writer's converters (the file keeps only type letters).
    void openReader(DbfTable &reader)
    {
        // The converters are copied only after a successful open, which has just built a schema
        // from the type letters.
        ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
        for (int i = 0; i < table.fieldCount(); ++i)
            reader.setFieldConverter(i, table.schema().column(i).converter());
    }

    // The record comes from the caller and is reused from row to row, so values left from an
    // earlier one would show up here.
    void expectRow(DbfTable &reader, int row, DbfRecord &record)
    {
        SCOPED_TRACE(row);
        ASSERT_TRUE(reader.readRecord(row, record));
        EXPECT_EQ(record.row(), row);
        EXPECT_EQ(record.isDeleted(), row % 9 == 4);
        QVector<QVariant> expected = values(row);
        // The row is written with 1.5 and read at the column's three decimals.
        expected[4] = dec("1.500");
        EXPECT_EQ(record.values(), expected);
    }
};

} // namespace

// Reads of rows in any order give each row as stored, however the reads fall
// on the blocks read ahead: across their ends, backwards, with gaps, one row
// twice, the deletion mark asked first.
TEST_F(WalkFixture, readsRowsInAnyOrderAsStored)
{
    std::mt19937 random(3);
    QVector<int> randomRows, followingPairs;
    for (int i = 0; i < 300; ++i)
        randomRows.append(int(random() % Rows));
    for (int i = 0; i < 100; ++i) {
        // Drawn one short of the end so that row + 1 still exists. Each pair is a jump followed by
        // the next row, the point where reading changes from single rows to blocks.
        const int row = int(random() % (Rows - 1));
        followingPairs << row << row + 1;
    }
    // middleThenStart runs from 500 to the end and then jumps back to rows 0 to 29, so a walk in
    // file order is followed by a new one elsewhere.
    QVector<int> forward, backward, everyThird, middleThenStart, twice;
    for (int row = 0; row < Rows; ++row) {
        forward.append(row);
        backward.prepend(row);
        if (row % 3 == 0)
            everyThird.append(row);
        if (row >= Rows / 2)
            middleThenStart.append(row);
        twice << row << row;
    }
    for (int row = 0; row < 30; ++row)
        middleThenStart.append(row);
    const struct
    {
        const char *name;
        QVector<int> rows;
    } walks[] = {
        {"forward", forward},
        {"backward", backward},
        {"every third", everyThird},
        {"middle to end, then the start", middleThenStart},
        {"each row twice", twice},
        {"random", randomRows},
        {"pairs that follow each other", followingPairs},
        {"last alone", {Rows - 1}},
        {"last two", {Rows - 2, Rows - 1}},
    };
    // Turns numbers of records into the byte budgets below. The largest is 2 * 1000 * 247 = 494000
    // bytes, twice what the rows take.
    const int recordLength = table.schema().recordLength();
    // Records read alone kept: none, two sets (rows evict each other all the time), all of them.
    const struct
    {
        const char *name;
        qint64 bytes;
    } keeps[] = {
        {"nothing kept", 0},
        {"two sets kept", 2 * DbfRecordCache::Ways * recordLength},
        {"every row kept", 2 * Rows * recordLength},
    };
    for (const auto &keep : keeps) {
        SCOPED_TRACE(keep.name);
        for (const auto &walk : walks) {
            SCOPED_TRACE(walk.name);
            // Each walk gets its own reader, so no rows kept during an earlier walk can help or
            // hide an error.
            QBuffer view(&buffer.buffer());
            DbfTable reader(&view);
            openReader(reader);
            reader.keepRecordsReadAtRandom(keep.bytes);
            DbfRecord record;
            // The second pass finds what the first kept.
            for (int pass = 0; pass < 2; ++pass) {
                for (int i = 0; i < walk.rows.size(); ++i) {
                    const int row = walk.rows[i];
                    // At odd steps the mark is asked first, so isRecordDeleted() fetches the row
                    // and the full read that follows must find the same bytes.
                    if (i % 2 == 1) {
                        EXPECT_EQ(reader.isRecordDeleted(row), row % 9 == 4) << row;
                    }
                    expectRow(reader, row, record);
                }
                // The row past the end fails after each pass, and the second pass then shows that
                // the failure did not disturb later reads.
                EXPECT_FALSE(reader.readRecord(Rows, record));
                EXPECT_EQ(reader.errorCode(), ReadError);
                reader.resetError();
            }
        }
    }
}

// Kept records give way to the table's own writes and to a count another
// handle changed; a record that could not be read in full is never kept.
TEST_F(WalkFixture, keptRecordsFollowWritesAndNeverHoldAFailedRead)
{
    table.keepRecordsReadAtRandom(2 * Rows * table.schema().recordLength());
    DbfRecord record;
    // These rows do not follow one another, so they are read singly and kept; the second 41 can
    // come from the kept rows.
    for (int row : {500, 41, 7, 41})
        expectRow(table, row, record);
    QVector<QVariant> changed = values(41);
    changed[0] = QString::fromUtf8("изменена");
    // The update has to drop the kept copy of row 41, or the read below would return the old text.
    ASSERT_TRUE(table.updateRecord(41, DbfRecord(-1, changed)));
    ASSERT_TRUE(table.readRecord(41, record));
    EXPECT_EQ(record.value(0).toString(), QString::fromUtf8("изменена"));
    // Puts the row back as it was, because later checks expect values() for it. Row 41 is live, as
    // 41 % 9 is 5.
    ASSERT_TRUE(table.updateRecord(41, DbfRecord(-1, values(41))));
    expectRow(table, 41, record);

    QBuffer view(&buffer.buffer());
    DbfTable reader(&view);
    openReader(reader);
    reader.keepRecordsReadAtRandom(2 * Rows * table.schema().recordLength());
    // Makes the reader keep row 300 before the other handle changes it.
    expectRow(reader, 300, record);
    // An append moves the count: what the reader kept is read again.
    ASSERT_TRUE(table.updateRecord(300, DbfRecord(-1, changed)));
    ASSERT_TRUE(table.appendRecord(DbfRecord(-1, values(Rows))));
    ASSERT_TRUE(reader.actualize());
    ASSERT_TRUE(reader.readRecord(300, record));
    EXPECT_EQ(record.value(0).toString(), QString::fromUtf8("изменена"));

    // The copy detaches when it is cut, so the fixture's own buffer stays whole.
    QByteArray cut = buffer.data();
    QBuffer shorter(&cut);
    DbfTable damaged(&shorter);
    // Opened before the cut, so the damaged table still counts the last row and really tries to
    // read it.
    openReader(damaged);
    damaged.keepRecordsReadAtRandom(2 * Rows * table.schema().recordLength());
    const int last = damaged.recordCount() - 1;
    // Takes the end mark and 123 of the last record's 247 bytes, leaving 124.
    cut.chop(1 + table.schema().recordLength() / 2);
    // The second pass would succeed wrongly if the first had kept the incomplete record. Row 600
    // shows that whole rows still read after the error.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_FALSE(damaged.readRecord(last, record));
        EXPECT_EQ(damaged.errorCode(), ReadError);
        damaged.resetError();
        expectRow(damaged, 600, record);
    }
}

// What the table writes itself is read back at once, in the middle of a walk;
// rows another handle appends are read after actualize(); rows the device no
// longer holds in full are read errors, the rows before them still read.
TEST_F(WalkFixture, readsTheTablesOwnWritesAndNoRowsCutOff)
{
    DbfRecord record;
    // Blocks double from a single row, so unless BlockBytes stops it sooner, the one that starts
    // at row 31 reaches row 62. Row 41 is then in memory before it is changed.
    for (int row = 0; row < 40; ++row)
        expectRow(table, row, record);
    QVector<QVariant> changed = values(41);
    changed[0] = QString::fromUtf8("изменена");
    ASSERT_TRUE(table.updateRecord(41, DbfRecord(-1, changed)));
    // Rows 40, 41 and 42 are read around the change, so the walk goes on over the row just
    // written.
    expectRow(table, 40, record);
    ASSERT_TRUE(table.readRecord(41, record));
    EXPECT_EQ(record.value(0).toString(), QString::fromUtf8("изменена"));
    expectRow(table, 42, record);
    ASSERT_TRUE(table.updateRecord(41, DbfRecord(-1, values(41))));
    expectRow(table, 41, record);
    // Appending in the middle of reading must also drop the block; the new row 1000 is read at
    // once through the same handle.
    ASSERT_TRUE(table.appendRecord(DbfRecord(-1, values(Rows))));
    ASSERT_TRUE(table.readRecord(Rows, record));
    EXPECT_EQ(record.value(5), values(Rows)[5]);

    QBuffer view(&buffer.buffer());
    DbfTable reader(&view);
    openReader(reader);
    // Walks up to shortly before the end, so the reader holds a block from there when the other
    // handle appends.
    for (int row = Rows - 20; row < Rows; ++row)
        expectRow(reader, row, record);
    ASSERT_TRUE(table.appendRecord(DbfRecord(-1, values(Rows + 1))));
    // Without it the reader would refuse row 1001, as it still counts 1001 rows, the last being
    // 1000.
    ASSERT_TRUE(reader.actualize());
    ASSERT_TRUE(reader.readRecord(Rows + 1, record));
    EXPECT_EQ(record.value(0), values(Rows + 1)[0]);

    // Cut inside the second last record: the last two are gone.
    QByteArray cut = buffer.data();
    QBuffer shorter(&cut);
    DbfTable damaged(&shorter);
    openReader(damaged);
    const int recordLength = damaged.schema().recordLength();
    // Removes the end mark, the last record and 123 bytes of the one before: 1 + 247 + 123 = 371
    // bytes.
    cut.chop(1 + recordLength + recordLength / 2);
    const int count = damaged.recordCount();
    // The block that runs into the cut comes back short, and its whole records must still be
    // delivered.
    for (int row = 0; row < count - 2; ++row)
        expectRow(damaged, row, record);
    for (int row : {count - 2, count - 1}) {
        EXPECT_FALSE(damaged.readRecord(row, record)) << row;
        EXPECT_EQ(damaged.errorCode(), ReadError);
        damaged.resetError();
    }
}

// Fields decoded into places of the caller's choosing give what readRecord
// gives; fields without a place, or past the count, are left as they were.
TEST_F(WalkFixture, readFieldsDecodesIntoTheGivenPlaces)
{
    const int fields = table.fieldCount();
    ASSERT_EQ(fields, 6);
    // Field 0 goes to place 3, field 2 to 0, field 3 to 5, field 4 to 1 and field 5 to 2. Field 1
    // is skipped, and no field goes to place 4.
    const int positions[] = {3, -1, 0, 5, 1, 2};
    DbfRecord record;
    for (const int count : {fields, 4}) {
        // Row 4 is the deleted one among these; the others are live.
        for (int row : {0, 4, 500, Rows - 1}) {
            SCOPED_TRACE(::testing::Message() << "row " << row << ", count " << count);
            // A text no column holds marks the places that decoding must leave alone.
            QVector<QVariant> places(fields, QStringLiteral("untouched"));
            bool deleted = false;
            ASSERT_TRUE(table.readFields(row, places.data(), positions, count, deleted));
            EXPECT_EQ(deleted, row % 9 == 4);
            ASSERT_TRUE(table.readRecord(row, record));
            for (int field = 0; field < fields; ++field) {
                if (positions[field] < 0 || field >= count)
                    continue;
                EXPECT_EQ(places[positions[field]], record.value(field)) << field;
            }
            EXPECT_EQ(places[4], QStringLiteral("untouched"));
            // With a count of 4 the fields 4 and 5 are not decoded, so their places 1 and 2 stay
            // as they were.
            if (count == 4) {
                EXPECT_EQ(places[1], QStringLiteral("untouched"));
                EXPECT_EQ(places[2], QStringLiteral("untouched"));
            }
        }
    }
    bool deleted = false;
    QVector<QVariant> places(fields);
    EXPECT_FALSE(table.readFields(Rows, places.data(), positions, fields, deleted));
    EXPECT_EQ(table.errorCode(), ReadError);
}
