/*
 * Checks the text form of the archives, where nested items stand in braces and single values
 * follow a name and a colon. writePenLike and penLikeText hold the same content, once as archive
 * calls and once as expected text, so writing and reading are tested against one fixed layout.
 * written runs a writer body into a byte array, and readPenLike loads such text into a PenLike.
 * The last tests feed in bad text, bad names or misused items and expect an archive exception.
 */
#include <norvia/serialization/Serialization.h>
#include <norvia/serialization/TextArchive.h>

#include <gtest/gtest.h>

#include <QTextStream>

using namespace norvia::serialization;

namespace {

// A sub-pattern of a pen file as the current version writes it (shortened).
void writePenLike(OutputArchive &a)
{
    // Neither the zero versions nor the numbers beside the item names show up in penLikeText; the
    // text form identifies an item by its name.
    a.saveVersion(0);
    a.openItem({"torvelSubPattern", 0});
    a.saveVersion(0);
    a.openItem({"mainLine", 0});
    a.saveVersion(0);
    saveItem(a, {"enabled", 0}, true);
    // Opaque black is 0xFF000000 as a 32-bit colour, hence the 4278190080 in the expected text.
    saveNestedItem(a, {"defaultColor", 2}, QColor(Qt::black));
    saveItem(a, {"baseWidth", 3}, 1.0);
    saveItem(a, {"opacity", 5}, -3.5);
    a.openItem({"joinStyle", 6});
    a.saveVersion(0);
    saveEnum(a, Qt::BevelJoin);
    a.closeItem();
    saveItem(a, {"path", 10}, QString("M -2 2 L 2 2 "));
    saveNestedItem(a, {"dashPattern", 12}, QVector<double>{7.5, 2});
    // An empty list still leaves its pair of braces in the text.
    saveNestedItem(a, {"empty", 14}, QVector<double>{});
    a.closeItem();
    a.closeItem();
}

// The enum key sits behind a single blank, not behind tabs like its neighbours; the comparison is
// literal, so this matters.
const char penLikeText[] =
    "torvelSubPattern {\n"
    "\tmainLine {\n"
    "\t\tenabled : true\n"
    "\t\tdefaultColor {\n"
    "\t\t\tcolor : 4278190080\n"
    "\t\t}\n"
    "\t\tbaseWidth : 1\n"
    "\t\topacity : -3.5\n"
    "\t\tjoinStyle {\n"
    " \"BevelJoin\"\n"
    "\t\t}\n"
    "\t\tpath : \"M -2 2 L 2 2 \"\n"
    "\t\tdashPattern {\n"
    "\t\t\telement : 7.5\n"
    "\t\t\telement : 2\n"
    "\t\t}\n"
    "\t\tempty {\n"
    "\t\t}\n"
    "\t}\n"
    "}\n";

// The inner scope destroys the archive and then the stream before the bytes are returned, so
// buffered text has reached the array by then. An exception from the body passes through to the
// caller.
QByteArray written(const std::function<void(OutputArchive &)> &body)
{
    QByteArray bytes;
    {
        QTextStream stream(&bytes, QIODevice::WriteOnly);
        TextOutputArchive archive(stream);
        body(archive);
    }
    return bytes;
}

// The defaults differ from the values in penLikeText, so a field that was not loaded shows up in
// the checks.
struct PenLike
{
    bool enabled = false;
    QColor color;
    double width = 0, opacity = 0;
    Qt::PenJoinStyle join = Qt::MiterJoin;
    QString path;
    QVector<double> dashes;
};

PenLike readPenLike(const QByteArray &text)
{
    PenLike p;
    QTextStream stream(text);
    TextInputArchive a(stream);
    EXPECT_EQ(a.loadVersion(), 0);
    EXPECT_TRUE(a.openItem({"torvelSubPattern", 0}));
    EXPECT_TRUE(a.openItem({"mainLine", 0}));
    loadItem(a, {"enabled", 0}, p.enabled);
    loadNestedItem(a, {"defaultColor", 2}, p.color);
    loadItem(a, {"baseWidth", 3}, p.width);
    loadItem(a, {"opacity", 5}, p.opacity);
    // The item is closed only if it was opened; an unmatched closeItem would end the enclosing
    // mainLine instead.
    if (a.openItem({"joinStyle", 6})) {
        loadEnum(a, p.join);
        a.closeItem();
    }
    loadItem(a, {"path", 10}, p.path);
    loadNestedItem(a, {"dashPattern", 12}, p.dashes);
    a.closeItem();
    a.closeItem();
    return p;
}

} // namespace

TEST(TextArchiveForm, matchesTheFileLayoutLiterally)
{
    EXPECT_EQ(QString::fromUtf8(written(writePenLike)), QString::fromUtf8(penLikeText));
}

TEST(TextArchiveForm, readsLfAndCrLfFilesAndOlderForms)
{
    // Turns each line end of the sample into CR LF and leaves the rest as it is.
    QByteArray crlf = penLikeText;
    crlf.replace("\n", "\r\n");
    // Older files: the join as a bare number, elements in another order.
    const QByteArray older =
        "torvelSubPattern {\r\n"
        "\tmainLine {\r\n"
        "\t\tjoinStyle {\r\n"
        " 64\r\n"
        "\t\t}\r\n"
        "\t\tbaseWidth : 1\r\n"
        "\t\tenabled : true\r\n"
        "\t}\r\n"
        "}\r\n";
    // The older text puts joinStyle first and has no colour, opacity, path or dashes, so this loop
    // checks just the fields that the three texts share. Its 64 is the numeric value of
    // Qt::BevelJoin.
    for (const QByteArray &text : {QByteArray(penLikeText), crlf, older}) {
        const PenLike p = readPenLike(text);
        EXPECT_TRUE(p.enabled);
        EXPECT_EQ(p.width, 1.0);
        EXPECT_EQ(p.join, Qt::BevelJoin);
    }
    const PenLike full = readPenLike(crlf);
    EXPECT_EQ(full.color, QColor(Qt::black));
    EXPECT_EQ(full.opacity, -3.5);
    // The trailing blank belongs to the quoted value and must survive the reading.
    EXPECT_EQ(full.path, "M -2 2 L 2 2 ");
    EXPECT_EQ(full.dashes, QVector<double>({7.5, 2}));
}

TEST(TextArchiveForm, anUnknownEnumKeyLeavesTheValue)
{
    // No join style has this key, so the reader must neither throw nor touch the MiterJoin that
    // PenLike starts with.
    const PenLike p = readPenLike("torvelSubPattern {\n\tmainLine {\n\t\tjoinStyle {\n \"Wobbly\"\n\t\t}\n\t}\n}\n");
    EXPECT_EQ(p.join, Qt::MiterJoin);
}

TEST(TextArchiveForm, anEmptyArchiveIsAnEmptyFile)
{
    EXPECT_TRUE(written([](OutputArchive &a) { a.saveVersion(0); }).isEmpty());
}

TEST(TextArchiveForm, malformedTextIsRefusedWithItsLine)
{
    struct Case { const char *text; const char *fragment; };
    const Case cases[] = {
        {"a {\n", "not closed"},
        {"}\n", "line 1"},
        {"a {\n\tjust words\n}\n", "line 2"},
        {"a :\n", "line 1"},
        {"\t: 5\n", "line 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QTextStream stream(QByteArray(c.text));
        try {
            // The constructor itself must throw, as nothing is read from the archive afterwards.
            TextInputArchive archive(stream);
            ADD_FAILURE() << "accepted";
        } catch (const InputArchiveException &e) {
            EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
        }
    }
}

TEST(TextArchiveForm, namesThatBreakTheLineFormAndMisusedSimpleItemsAreRefused)
{
    // Each name would be misread as part of the layout: a separator, an opening or closing brace,
    // a line break or leading white space.
    for (const char *name : {"a : b", "a {", "x\ny", " lead", "}"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(written([&](OutputArchive &a) { a.openItem({name, 0}); }), ArchiveException);
    }
    // A simple item takes one value, so the second saveInt must throw.
    EXPECT_THROW(written([](OutputArchive &a) {
                     a.openItem({"one", 0}, ItemKind::Simple);
                     a.saveInt(1);
                     a.saveInt(2);
                 }),
                 ArchiveException);
    // A simple item cannot hold another item either.
    EXPECT_THROW(written([](OutputArchive &a) {
                     a.openItem({"one", 0}, ItemKind::Simple);
                     a.openItem({"two", 0}, ItemKind::Simple);
                 }),
                 ArchiveException);
}
