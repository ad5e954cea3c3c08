// No C object of the libraries is freed by hand outside the handles: every
// destructor Handles.h names (and the libraries' other spellings of them) is
// called only there, in tests and in benchmarks. SQLite's loadable
// extensions are left out: they reach SQLite through its routine table.

#include <norvia/testing/QtPrinters.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Relative to the source root and without a slash at the end, as skipped() compares it with
// relativeFilePath().
const QString HandlesDir = QStringLiteral("framework/handles");

// A file that can't be opened reads as empty text, so it yields no names and no findings.
QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The destructors the handles use, and the libraries' other spellings of them.
QStringList freeFunctions(const QString &root)
{
    // Listed by hand because Handles.h doesn't use them as template arguments: GEOSFree_r and
    // GDALDeinitGCPs, for example, are called there inside function bodies.
    QSet<QString> names{QStringLiteral("CPLFree"), QStringLiteral("OSRDestroySpatialReference"),
                        QStringLiteral("sqlite3_close"), QStringLiteral("GEOSFree_r"), QStringLiteral("GDALDeinitGCPs")};
    const QString header = readText(root + QLatin1Char('/') + HandlesDir + QStringLiteral("/include/norvia/handles/Handles.h"));
    // Takes the deleters from the aliases: "&OGR_F_Destroy>" gives OGR_F_Destroy. The prefixes
    // keep out plain free and the header's own geosFreeBuffer, so a new library needs its prefix
    // added here.
    static const QRegularExpression deleter(QStringLiteral("&((?:GDAL|OGR|OSR|OCT|CSL|VSI|CPL|proj_|sqlite3_|gaia|GEOS)\\w*)>"));
    for (auto it = deleter.globalMatch(header); it.hasNext();)
        names.insert(it.next().captured(1));
    // The set has no fixed order; sorting keeps the pattern built from the names the same from run
    // to run.
    QStringList sorted(names.begin(), names.end());
    sorted.sort();
    return sorted;
}

// Tests, benchmarks, the handles themselves, hidden folders and build trees.
bool skipped(const QFileInfo &dir, const QString &relative)
{
    // Only the folder itself is compared: scan() doesn't enter a skipped folder, so all below it
    // is left out too.
    return relative == HandlesDir || dir.fileName() == QLatin1String("tests") || dir.fileName() == QLatin1String("bench")
           || dir.fileName().startsWith(QLatin1Char('.')) || QFileInfo::exists(dir.filePath() + QStringLiteral("/CMakeCache.txt"));
}

void scan(const QDir &base, const QString &dir, const QRegularExpression &use, QStringList &found)
{
    const QFileInfoList entries = QDir(dir).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        const QString relative = base.relativeFilePath(entry.filePath());
        if (entry.isDir()) {
            // Linked folders aren't followed, which prevents endless loops and files reported
            // twice.
            if (!entry.isSymLink() && !skipped(entry, relative))
                scan(base, entry.filePath(), use, found);
            continue;
        }
        static const QStringList sources{QStringLiteral("cpp"), QStringLiteral("h"), QStringLiteral("c")};
        if (!sources.contains(entry.suffix()))
            continue;
        const QString text = readText(entry.filePath());
        if (text.contains(QLatin1String("<sqlite3ext.h>")))
            continue;
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            // Cut at the first "//", so a function named in a line comment doesn't count. The
            // report below still shows the whole line.
            const QString code = lines[i].section(QStringLiteral("//"), 0, 0);
            if (use.match(code).hasMatch())
                found << QStringLiteral("%1:%2: %3").arg(relative).arg(i + 1).arg(lines[i].trimmed());
        }
    }
}

// "path:line: text" of every call of one of the functions, or use of it as
// a deleter, in the sources below root that count.
QStringList handFrees(const QString &root, const QStringList &functions)
{
    // Matches a name before an opening parenthesis, blanks allowed, or after "&". The word
    // boundaries and the parenthesis keep longer names out: "OGR_F_Destroy (h)" counts,
    // "OGR_F_DestroyLater(h)" doesn't. The one arg() fills both places of %1.
    const QRegularExpression use(QStringLiteral("(?:\\b(?:%1)\\s*\\(|&(?:%1)\\b)").arg(functions.join(QLatin1Char('|'))));
    QStringList found;
    scan(QDir(root), root, use, found);
    // Directory order may differ between systems; sorted, the result can be compared with a fixed
    // list.
    found.sort();
    return found;
}

// Returns void because ASSERT_TRUE needs it. A failed assertion leaves only this function, not the
// test that called it.
void write(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

TEST(FreesByHand, TheCheckFindsCallsAndDeletersOnlyWhereTheyCount)
{
    // The names come from the real Handles.h, while the files searched below are made up. If the
    // real header couldn't be read, GDALClose and others would be missing from the list.
    const QStringList functions = freeFunctions(QStringLiteral(NORVIA_SOURCE_DIR));
    for (const char *name : {"OGR_F_Destroy", "GDALClose", "OSRRelease", "CPLFree", "sqlite3_finalize", "GEOSGeom_destroy_r",
                             "proj_destroy", "CSLDestroy"})
        EXPECT_TRUE(functions.contains(QLatin1String(name))) << name;

    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString r = root.path();
    // Each file below is one case. Only the first two may be reported: a call with a blank before
    // its parenthesis, and a deleter taken by address.
    write(r + "/modules/a/src/Reader.cpp", "void f(OGRFeatureH h)\n{\n    OGR_F_Destroy (h);\n}\n");
    write(r + "/modules/a/src/Holder.h", "std::unique_ptr<void, decltype(&GDALClose)> m_dataset;\n");
    write(r + "/modules/a/src/Fine.cpp", "// CPLFree(text) is what the handle does\nOGR_F_DestroyLater(h);\n");
    write(r + "/modules/a/tests/ReaderTest.cpp", "OGR_F_Destroy(h);\n");
    write(r + "/bench/a/Bench.cpp", "GDALClose(h);\n");
    write(r + "/framework/handles/include/norvia/handles/Handles.h", "using F = Owned<OGRFeatureH, &OGR_F_Destroy>;\n");
    write(r + "/platform/ext/src/Module.cpp", "#include <sqlite3ext.h>\nsqlite3_free(p);\n");
    // Even an empty cache file marks its folder as a build tree, so the call in build/gen isn't
    // reported.
    write(r + "/build/CMakeCache.txt", "");
    write(r + "/build/gen/Moc.cpp", "GDALClose(h);\n");
    EXPECT_EQ(handFrees(r, functions),
              QStringList({"modules/a/src/Holder.h:1: std::unique_ptr<void, decltype(&GDALClose)> m_dataset;",
                           "modules/a/src/Reader.cpp:3: OGR_F_Destroy (h);"}));
}

TEST(FreesByHand, NoSourceFreesALibraryObjectOutsideTheHandles)
{
    // Compared with an empty list rather than by count, so a failure prints the path, line and
    // text of each call found.
    const QString root = QStringLiteral(NORVIA_SOURCE_DIR);
    EXPECT_EQ(handFrees(root, freeFunctions(root)), QStringList());
}
