/*
 * Checks how a position, date, comment and author are read from single files and from whole
 * folders. exiftool and exiv2 make the photos, some of which are then damaged, and exiftool's own
 * reading serves as a second opinion on positions. The single-file test runs a table of cases,
 * each with a maker and an optional expected record. Most folder tests go through scan(), which
 * keeps the records together with the range and progress left in the handler. One of them starts
 * this program again as a child process, whose half is skipped in a normal run.
 */
#include "../support/PhotoFixtures.h"

#include <norvia/exif/ExifDataExtractor.h>

#include <norvia/Logger.h>
#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcessEnvironment>

#include <sys/resource.h>
#include <sys/stat.h>

#include <functional>
#include <optional>

namespace norvia {
namespace {

using namespace norvia::testing;

QByteArray readAll(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Replaces the 4 bytes after the first occurrence of the pattern.
void patchAfter(const QString &path, const QByteArray &pattern, const QByteArray &value)
{
    QByteArray bytes = readAll(path);
    const int at = bytes.indexOf(pattern);
    ASSERT_GE(at, 0);
    // Overwrites as many bytes as value holds, so the file keeps its length and the other offsets
    // in it still fit.
    bytes.replace(at + pattern.size(), value.size(), value);
    writeAll(path, bytes);
}

// Exact rationals by exiv2 into an EXIF block that exiftool made in Motorola order.
QString gpsPhoto(const QString &path, const QStringList &more = {})
{
    // XResolution gives exiftool a tag to write, and with it an EXIF block in the wanted byte
    // order for exiv2 to extend.
    exiftool(writeJpeg(path), {"-ExifByteOrder=MM", "-XResolution=72"});
    return exiv2(path, exiv2Position(QStringLiteral("55/1 45/1 3000/100"), QStringLiteral("N"),
                                     QStringLiteral("37/1 36/1 0/1"), QStringLiteral("E"))
                           + more);
}

// What a readable file must give. A null date and empty strings mean that the file lacks the value
// or that it cannot be parsed.
struct Expected
{
    QPointF position;
    QDate date;
    QString comment;
    QString author;
    // exiftool reads this position too.
    bool exiftoolAgrees = true;
};

struct Case
{
    const char *label;
    // Builds the file in the given empty folder and returns its path; without an expected value
    // the record must be empty.
    std::function<QString(const QString &dir)> make;
    std::optional<Expected> expected;
};

// x is the longitude, 37 + 36/60 = 37.6; y is the latitude, 55 + 45/60 + 30/3600 = 55.758333, with
// the seconds written as 3000/100 in the exiv2 cases.
const QPointF MoscowNE(37.6, 55.7583333333333);

TEST(ExifExtraction, EachKindOfFileGivesItsRecordOrNone)
{
    // The length is passed because the zero bytes would end a plain C string.
    const QByteArray motorolaGpsTag("\x88\x25\x00\x04\x00\x00\x00\x01", 8);
    const QByteArray motorolaLatitudeEntry("\x00\x02\x00\x05\x00\x00\x00\x03", 8);
    const std::vector<Case> cases{
        {"N/E, Motorola order", [](const QString &d) { return gpsPhoto(d + "/ne.jpg"); },
         Expected{MoscowNE, QDate(), QString(), QString()}},
        {"S/W, Intel order",
         [](const QString &d) {
             // South and west negate both values, hence -MoscowNE. This photo is made by exiftool
             // alone, in the other byte order.
             return exiftool(writeJpeg(d + "/sw.jpg"), {"-ExifByteOrder=II", "-GPSLatitude=55 45 30", "-GPSLatitudeRef=S",
                                                        "-GPSLongitude=37 36 0", "-GPSLongitudeRef=W"});
         },
         Expected{-MoscowNE, QDate(), QString(), QString()}},
        {"lower-case w stays east",
         [](const QString &d) {
             // exiv2 stores the reference letter as given. The reading is case-sensitive, so w
             // does not negate the longitude; exiftool does not share this reading, so its
             // comparison is switched off.
             exiftool(writeJpeg(d + "/w.jpg"), {"-ExifByteOrder=MM", "-XResolution=72"});
             return exiv2(d + "/w.jpg", exiv2Position("55/1 45/1 3000/100", "N", "37/1 36/1 0/1", "w"));
         },
         Expected{MoscowNE, QDate(), QString(), QString(), false}},
        {"minutes denominator 0",
         [](const QString &d) {
             writeJpeg(d + "/zero.jpg");
             // 36/0 minutes make the longitude unusable, and then the whole record is empty
             // although the latitude is sound.
             return exiv2(d + "/zero.jpg", exiv2Position("55/1 45/1 3000/100", "N", "37/1 36/0 0/1", "E"));
         },
         std::nullopt},
        {"no GPS, a date and a comment",
         [](const QString &d) {
             // A date and a comment without a position do not make a record.
             return exiftool(writeJpeg(d + "/nogps.jpg"), {"-ModifyDate=2021:07:15 10:20:30", "-UserComment=Hello"});
         },
         std::nullopt},
        {"Interoperability directory, no GPS",
         [](const QString &d) {
             // These tags have the numbers 1 and 2, the same as GPSLatitudeRef and GPSLatitude in
             // the GPS directory, so a lookup by number alone could take them for a position.
             return exiftool(writeJpeg(d + "/interop.jpg"), {"-InteropIndex=R98", "-InteropVersion=0100"});
         },
         std::nullopt},
        {"DateTime", [](const QString &d) { return gpsPhoto(d + "/date.jpg", {"Exif.Image.DateTime Ascii 2021:07:15 10:20:30"}); },
         Expected{MoscowNE, QDate(2021, 7, 15), QString(), QString()}},
        {"DateTime with hyphens: null date, position kept",
         [](const QString &d) { return gpsPhoto(d + "/hyphens.jpg", {"Exif.Image.DateTime Ascii 2021-07-15 10:20:30"}); },
         Expected{MoscowNE, QDate(), QString(), QString()}},
        {"UserComment ASCII",
         [](const QString &d) { return exiftool(gpsPhoto(d + "/ascii.jpg"), {"-UserComment=Hello"}); },
         Expected{MoscowNE, QDate(), "Hello", QString()}},
        {"UserComment UNICODE, Motorola order",
         [](const QString &d) { return exiftool(gpsPhoto(d + "/ucs-mm.jpg"), {"-UserComment=Привет, мир"}); },
         Expected{MoscowNE, QDate(), "Привет, мир", QString()}},
        {"UserComment UNICODE, Intel order",
         [](const QString &d) {
             return exiftool(gpsPhoto(d + "/ucs-ii.jpg"), {"-ExifByteOrder=II", "-UserComment=Привет, мир"});
         },
         Expected{MoscowNE, QDate(), "Привет, мир", QString()}},
        {"XPAuthor", [](const QString &d) { return exiftool(gpsPhoto(d + "/author.jpg"), {"-XPAuthor=Ivan"}); },
         Expected{MoscowNE, QDate(), QString(), "Ivan"}},
        {"XPAuthor of odd byte length",
         [](const QString &d) { return gpsPhoto(d + "/odd.jpg", {"Exif.Image.XPAuthor Byte 73 0 118 0 97"}); },
         Expected{MoscowNE, QDate(), QString(), "Iv"}},
        {"APP1 cut short",
         [](const QString &d) {
             const QString path = gpsPhoto(d + "/cut.jpg");
             const QByteArray bytes = readAll(path);
             // Keeps 40 bytes counted from the E of Exif, fewer than the segment's length field
             // announces.
             writeAll(path, bytes.left(bytes.indexOf("Exif") + 40));
             return path;
         },
         std::nullopt},
        {"GPS offset past the end",
         [&](const QString &d) {
             const QString path = gpsPhoto(d + "/gpsoffset.jpg");
             // 0x7fffff00 is about 2 GB, far beyond the end of this small file.
             patchAfter(path, motorolaGpsTag, QByteArray("\x7f\xff\xff\x00", 4));
             return path;
         },
         std::nullopt},
        {"component count past the end",
         [&](const QString &d) {
             const QString path = gpsPhoto(d + "/count.jpg");
             QByteArray bytes = readAll(path);
             const int at = bytes.indexOf(motorolaLatitudeEntry);
             EXPECT_GE(at, 0);
             // Skips the first four bytes of the entry and sets its count to 0x00ffffff, which at
             // 8 bytes a rational is about 134 MB.
             bytes.replace(at + 4, 4, QByteArray("\x00\xff\xff\xff", 4));
             writeAll(path, bytes);
             return path;
         },
         std::nullopt},
        {"PNG",
         [](const QString &d) {
             QImage image(8, 8, QImage::Format_RGB32);
             image.fill(Qt::red);
             EXPECT_TRUE(image.save(d + "/p.png", "PNG"));
             return d + "/p.png";
         },
         std::nullopt},
        {"text file", [](const QString &d) { writeAll(d + "/t.txt", "GPSLatitude 55 45 30\n"); return d + "/t.txt"; },
         std::nullopt},
        {"empty file", [](const QString &d) { writeAll(d + "/empty.jpg", QByteArray()); return d + "/empty.jpg"; },
         std::nullopt},
        {"sub-folder named x.jpg",
         [](const QString &d) {
             EXPECT_TRUE(QDir(d).mkdir("x.jpg"));
             return d + "/x.jpg";
         },
         std::nullopt},
        {"dangling symbolic link",
         [](const QString &d) {
             // The link is made although its target does not exist: a name in the folder that
             // cannot be opened.
             EXPECT_TRUE(QFile::link(d + "/gone.jpg", d + "/link.jpg"));
             return d + "/link.jpg";
         },
         std::nullopt},
        {"named pipe",
         [](const QString &d) {
             // A plain open of a pipe for reading blocks until a writer comes, and none does here.
             // Opening it without a look at the file type would hang the test.
             EXPECT_EQ(mkfifo(QFile::encodeName(d + "/pipe.jpg").constData(), 0600), 0);
             return d + "/pipe.jpg";
         },
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const QString dir = newScratchDir();
        const QString path = c.make(dir);
        const ExifExtractedData record = ExifDataExtractor(path).exifGeoData();
        if (!c.expected) {
            EXPECT_FALSE(record.isValid());
            EXPECT_TRUE(record.filename().isEmpty());
            // A rejected file leaves no trace in the record, neither its name nor half a position.
            EXPECT_EQ(record.coordinate(), QPointF());
            continue;
        }
        ASSERT_TRUE(record.isValid());
        EXPECT_EQ(record.filename(), path);
        EXPECT_NEAR(record.coordinate().x(), c.expected->position.x(), 1e-9);
        EXPECT_NEAR(record.coordinate().y(), c.expected->position.y(), 1e-9);
        EXPECT_EQ(record.date(), c.expected->date);
        EXPECT_EQ(record.userComment(), c.expected->comment);
        EXPECT_EQ(record.ownerName(), c.expected->author);
        if (c.expected->exiftoolAgrees) {
            const QMap<QString, QPointF> theirs = exiftoolPositions({path});
            ASSERT_TRUE(theirs.contains(path));
            EXPECT_NEAR(record.coordinate().x(), theirs[path].x(), 1e-7);
            EXPECT_NEAR(record.coordinate().y(), theirs[path].y(), 1e-7);
        }
    }
}

TEST(ExifExtraction, RationalsAreUnsignedAndAZeroDenominatorGivesNoValue)
{
    EXPECT_FALSE(ExifDataExtractor::checkExifRational(ExifRational{5, 0}));
    // A zero numerator is a proper value; the zero that matters is in the denominator.
    EXPECT_TRUE(ExifDataExtractor::checkExifRational(ExifRational{0, 1}));
    EXPECT_DOUBLE_EQ(ExifDataExtractor::coordinateFromRational(ExifRational{3000, 100}), 30.0);
    // As a signed 32-bit number 0xffffffff would be -1, so this pins the unsigned reading.
    EXPECT_DOUBLE_EQ(ExifDataExtractor::coordinateFromRational(ExifRational{0xffffffffu, 1}), 4294967295.0);
    EXPECT_FALSE(ExifDataExtractor::parseExifGPSCoordinate(nullptr, EXIF_BYTE_ORDER_MOTOROLA).has_value());
}

TEST(ExifExtraction, AnEmptyPathGivesTheEmptyRecord)
{
    const ExifExtractedData record = ExifDataExtractor(QString()).exifGeoData();
    EXPECT_FALSE(record.isValid());
    EXPECT_TRUE(record.filename().isEmpty());
}

struct FolderScan
{
    std::vector<ExifExtractedData> records;
    concurrent::Range range;
    double progress = 0;
};

FolderScan scan(const QString &path)
{
    auto handler = std::make_shared<concurrent::ProgressHandler>();
    FolderScan result;
    result.records = ExifDataExtractor::extractCoordinatesFromFolder(handler, QDir(path));
    // Read after the call has returned, so range and progress are the final ones.
    result.range = handler->progressRange();
    result.progress = handler->progress();
    return result;
}

TEST(ExifFolderScan, EveryEntryIsTriedAndCountedAndOnlyPositionsAreKeptInListingOrder)
{
    const QString dir = newScratchDir();
    // The names differ in case. By byte value B would come before a, so the order a, B below shows
    // a listing that ignores case.
    taggedPhoto(dir + "/B.jpg", 10.5, 20.25);
    taggedPhoto(dir + "/a.jpg", -33.5, 151.125);
    writeJpeg(dir + "/c-untagged.jpg");
    writeAll(dir + "/notes.txt", "no photo");
    QDir(dir).mkdir("sub.jpg");
    // Has a position, so a scan that went into sub-folders would give a third record.
    taggedPhoto(dir + "/sub.jpg/deep.jpg", 1, 1);
    ASSERT_EQ(mkfifo(QFile::encodeName(dir + "/pipe.jpg").constData(), 0600), 0);

    log::LogCapture capture;
    const FolderScan result = scan(dir);
    // ".", "..", four files and the folder; no recursion, and the folder's
    // own listing leaves the pipe out.
    EXPECT_EQ(result.range.min, 0);
    EXPECT_EQ(result.range.max, 7);
    EXPECT_EQ(result.progress, 7);
    ASSERT_EQ(result.records.size(), 2u);
    EXPECT_EQ(result.records[0].filename(), dir + "/a.jpg");
    EXPECT_EQ(result.records[1].filename(), dir + "/B.jpg");
    const QMap<QString, QPointF> theirs = exiftoolPositions({dir + "/a.jpg", dir + "/B.jpg"});
    for (const ExifExtractedData &record : result.records) {
        EXPECT_NEAR(record.coordinate().x(), theirs[record.filename()].x(), 1e-7);
        EXPECT_NEAR(record.coordinate().y(), theirs[record.filename()].y(), 1e-7);
    }
    const QStringList infos = capture.messages(log::Level::Info);
    EXPECT_EQ(infos.filter("EXIF scan").size(), 1) << infos.join('\n').toStdString();
    EXPECT_TRUE(capture.contains(log::Level::Info, "7 entries tried, 2 positions found"));
}

TEST(ExifFolderScan, AnEmptyFolderListsItsDotEntriesAndAMissingOneNothing)
{
    const QString dir = newScratchDir();
    const FolderScan empty = scan(dir);
    EXPECT_TRUE(empty.records.empty());
    EXPECT_EQ(empty.range.max, 2);
    // A missing folder is not an error: nothing is thrown and the range is 0 to 0.
    const FolderScan missing = scan(dir + "/missing");
    EXPECT_TRUE(missing.records.empty());
    EXPECT_EQ(missing.range.min, 0);
    EXPECT_EQ(missing.range.max, 0);
}

TEST(ExifFolderScan, CancelAfterFortyOfAHundredGivesNothing)
{
    const QString dir = newScratchDir();
    const QString first = taggedPhoto(dir + "/p000.jpg", 55.75, 37.61);
    // p001 to p097 join p000, and with the two dot entries the scan has 98 + 2 = 100 entries.
    for (int i = 1; i < 98; ++i)
        ASSERT_TRUE(QFile::copy(first, dir + QStringLiteral("/p%1.jpg").arg(i, 3, 10, QLatin1Char('0'))));
    auto handler = std::make_shared<concurrent::ProgressHandler>();
    QObject::connect(handler.get(), &concurrent::ProgressHandler::progressChanged, handler.get(),
                     [&](double value) {
                         // The direct connection runs this inside the progress report, so the scan
                         // can see the cancel before it takes the next entry, and progress stops
                         // at 40.
                         if (value >= 40)
                             handler->cancel();
                     },
                     Qt::DirectConnection);
    const auto records = ExifDataExtractor::extractCoordinatesFromFolder(handler, QDir(dir));
    // The positions found before the cancel are dropped, not returned in part.
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(handler->progressRange().max, 100);
    EXPECT_EQ(handler->progress(), 40);
}

// The name reaches the file as Qt spells it, also where the locale cannot.
TEST(ExifFolderScan, ACyrillicNameIsReadUnderTheCLocale)
{
    const QString dir = newScratchDir();
    taggedPhoto(dir + "/фото-Москва.jpg", 55.75, 37.61);
    // The locale is settled when a process starts, so this test runs its own program again in a
    // changed environment.
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL outranks LANG and the other LC_ variables.
    environment.insert("LC_ALL", "C");
    environment.remove("LANG");
    environment.insert("NORVIA_EXIF_CHILD_DIR", dir);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=ExifFolderScan.ChildReadsTheFolderItIsGiven"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAllStandardOutput();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // A skipped test also ends with code 0, so the output must say that one test passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST(ExifFolderScan, ChildReadsTheFolderItIsGiven)
{
    // Set by the parent test; in a normal run it is empty and there is nothing to scan.
    const QString dir = qEnvironmentVariable("NORVIA_EXIF_CHILD_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "the child half of ACyrillicNameIsReadUnderTheCLocale";
    const FolderScan result = scan(dir);
    ASSERT_EQ(result.records.size(), 1u);
    EXPECT_TRUE(result.records[0].filename().endsWith(QStringLiteral("/фото-Москва.jpg")));
    EXPECT_NEAR(result.records[0].coordinate().y(), 55.75, 1e-6);
}

long peakRssKb()
{
    // ru_maxrss is a high-water mark, in kB on Linux, and never falls, so two readings give the
    // growth of the peak between them.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(ExifFolderScan, AHugeFileIsNotReadWhole)
{
    const QString dir = newScratchDir();
    taggedPhoto(dir + "/a.jpg", 10, 20);
    // A JPEG start followed by 1 GB of holes, and a real photo's head before 1 GB of holes.
    QFile sparse(dir + "/huge.jpg");
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    sparse.write(QByteArray("\xff\xd8\xff\xe0\x00\x10", 6));
    // Growing the file writes no data, so 1 GB takes next to no disk space where the file system
    // supports holes.
    ASSERT_TRUE(sparse.resize(qint64(1) << 30));
    sparse.close();
    QFile tail(dir + "/tail.jpg");
    ASSERT_TRUE(tail.open(QIODevice::WriteOnly));
    // The position lies in the front part, so the padded copy must still give a record. Together
    // with a.jpg that makes two; huge.jpg gives none.
    tail.write(readAll(dir + "/a.jpg"));
    ASSERT_TRUE(tail.resize(qint64(1) << 30));
    tail.close();
    // Taken after the files are made, so that the cost of building them is not counted.
    const long before = peakRssKb();
    const FolderScan result = scan(dir);
    EXPECT_EQ(result.records.size(), 2u);
    // 64 MB leaves room for ordinary buffers but not for either of the 1 GB files.
    EXPECT_LT(peakRssKb() - before, 64 * 1024) << "peak RSS grew in kB";
}

} // namespace
} // namespace norvia
