// The pyramid dialog over a real GeoTIFF: its form, the files it writes,
// its refusal of the source as output, and cancelling and failing builds
// that leave no output behind.

#include <norvia/app/RetileDialog.h>

#include <norvia/testing/DocumentWindowFixture.h>

#include <norvia/DefaultSettingsList.h>
#include <norvia/TypedSettings.h>

#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>

using namespace norvia;
using namespace norvia::testing;

namespace {

// Builds tile pyramids through RetileDialog from a generated GeoTIFF and checks the form, the
// written files, the dialog's state and the saved settings. The fixture keeps the source and the
// outputs in separate temporary folders, so a listing of the output folder shows exactly what a
// build left. A test installs its replies with answer() before it calls onStart(), because the
// save dialog is asked for inside that call. The build also runs inside onStart(), so its results
// can be read as soon as it returns, and a slot on the progress bar can act in the middle of it.
// LastSavePath starts as a marker value that shows whether a build recorded its folder.
const QString Title = QStringLiteral("Построение пирамиды");

// A fatal assertion needs a function that returns void, and it ends this helper, not the caller.
void python(const QString &script)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script}), 0) << script.toStdString();
}

QString gdalinfo(const QString &path)
{
    // Allows two minutes for the tool. If it does not start, the text is empty, so the callers'
    // contains() checks fail and no separate error path is needed.
    QProcess info;
    info.start(QStringLiteral("gdalinfo"), {path});
    info.waitForFinished(120000);
    return QString::fromUtf8(info.readAllStandardOutput());
}

QByteArray digest(const QString &path)
{
    // An unreadable file gives an empty array, while a readable empty file still gives a 20-byte
    // hash, so the two can be told apart.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1) : QByteArray();
}

QStringList folder(const QString &dir)
{
    // Hidden files are listed too, so a leftover whose name starts with a dot also counts as
    // output. Subfolders are not listed.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

class RetileDialogs : public DocumentWindowTest
{
protected:
    // The base fixture is set up first, since the settings seeded at the end are reached through
    // its gui.
    void SetUp() override
    {
        DocumentWindowTest::SetUp();
        // The Cyrillic name sends a non-ASCII path through the dialog and GDAL in the builds.
        source = QDir(sourceDir.path()).filePath(QStringLiteral("снимок.tif"));
        // gdal_translate's GeoTIFF of a georeferenced 3000 x 2200 raster.
        const QString plain = QDir(sourceDir.path()).filePath(QStringLiteral("plain.tif"));
        // arg() replaces %1 but leaves "% 251" alone, because a space follows the percent sign;
        // without that space it would be read as a placeholder. The array is indexed rows first,
        // hence (2200, 3000), and the modulo keeps row + column within a byte. The raster spans 3
        // degrees from 30 east and 2.2 degrees down from 60 north. Setting ds to None closes the
        // dataset and flushes it to disk.
        python(QStringLiteral("from osgeo import gdal, osr\n"
                              "import numpy\n"
                              "ds = gdal.GetDriverByName('GTiff').Create('%1', 3000, 2200, 1, gdal.GDT_Byte)\n"
                              "ds.SetGeoTransform((30, 0.001, 0, 60, 0, -0.001))\n"
                              "srs = osr.SpatialReference(); srs.ImportFromEPSG(4326)\n"
                              "ds.SetProjection(srs.ExportToWkt())\n"
                              "ds.GetRasterBand(1).WriteArray((numpy.indices((2200, 3000)).sum(axis=0) % 251).astype('uint8'))\n"
                              "ds = None\n")
                   .arg(plain));
        ASSERT_EQ(QProcess::execute(QStringLiteral("gdal_translate"), {QStringLiteral("-q"), plain, source}), 0);
        QFile::remove(plain);
        // A folder that no test saves to: if it is still there after a build, the build recorded
        // nothing.
        settings()->setValue(DefaultSettingsList::LastSavePath, QStringLiteral("/kept/before"));
    }

    TypedSettings *settings() const { return gui->settings(); }

    // The save dialog answers `path`; the question "Прервать процесс?" `button`.
    void answer(const QString &path, int button = QMessageBox::No)
    {
        // Captures by value, because the callback runs long after answer() has returned. A null
        // path still makes a list of one empty entry, which stands for a save dialog closed
        // without a choice.
        dialogs.answer = [path, button](const gui::DialogRequest &request) {
            gui::DialogAnswer reply;
            if (request.kind == gui::DialogRequest::SaveFile)
                reply.paths = QStringList{path};
            else if (request.text == QStringLiteral("Прервать процесс?"))
                reply.button = button;
            // A request that matches neither branch, such as the refusal box, gets the default
            // reply.
            return reply;
        };
    }

    // Both folders delete themselves with their contents when the fixture is destroyed.
    QTemporaryDir sourceDir;
    QTemporaryDir outputDir;
    QString source;
};

} // namespace

TEST_F(RetileDialogs, FormDefaultsAndTabOrder)
{
    // The braces matter: with round brackets this line would declare a function that takes a
    // QFileInfo named source.
    RetileDialog dialog{QFileInfo(source)};
    EXPECT_EQ(dialog.objectName(), QStringLiteral("RetileDialog"));
    EXPECT_EQ(dialog.windowTitle(), Title);
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
    auto *tile = dialog.findChild<QComboBox *>(QStringLiteral("comboBoxTileSize"));
    auto *format = dialog.findChild<QComboBox *>(QStringLiteral("cbFormatOutput"));
    auto *levels = dialog.findChild<QComboBox *>(QStringLiteral("comboBoxLevels"));
    ASSERT_TRUE(tile && format && levels);
    EXPECT_EQ(tile->currentText(), QStringLiteral("1024*1024"));
    EXPECT_EQ(tile->count(), 4);
    EXPECT_EQ(format->currentIndex(), 1);
    EXPECT_EQ(format->itemText(0), QStringLiteral("GPKG"));
    EXPECT_EQ(format->itemText(1), QStringLiteral("Gtiff"));
    EXPECT_EQ(levels->currentIndex(), 3);
    // A child of a window that is not shown reports itself invisible, so the checks below mean
    // something only after show().
    dialog.show();
    for (const char *hidden : {"lblLevels", "comboBoxLevels", "pushButtonLog", "textEdit"})
        EXPECT_FALSE(dialog.findChild<QWidget *>(QLatin1String(hidden))->isVisible()) << hidden;
    EXPECT_EQ(dialog.findChild<QLabel *>(QStringLiteral("label"))->text(), QStringLiteral("Прогресс:"));
    EXPECT_EQ(dialog.findChild<QProgressBar *>(QStringLiteral("progressBar"))->value(), 0);

    const QStringList order{QStringLiteral("comboBoxTileSize"), QStringLiteral("cbFormatOutput"),
                            QStringLiteral("comboBoxLevels"),   QStringLiteral("pushButtonLog"),
                            QStringLiteral("pushButtonStart"),  QStringLiteral("pushButtonClose"),
                            QStringLiteral("textEdit")};
    // The focus chain is a ring, so the walk ends when it is back at the tile size box. Widgets
    // outside the list are passed over, and hidden ones still have their place in the chain, which
    // is why the levels box, the log button and the text box can be checked here.
    QStringList chain;
    QWidget *w = tile;
    do {
        if (order.contains(w->objectName()) && !chain.contains(w->objectName()))
            chain.append(w->objectName());
        w = w->nextInFocusChain();
    } while (w != tile);
    EXPECT_EQ(chain, order);
}

// Runs one build per format with a typed name that has no extension. Format 1 turns "пирамида1"
// into "пирамида1.tif", and format 0 turns "пирамида0" into "пирамида0.gpkg". The block size in
// gdalinfo's report must match the form's default of 1024*1024.
TEST_F(RetileDialogs, ANameWithoutSuffixGetsTheFormatsAndTheTilesAreTheChosenSize)
{
    struct Case
    {
        int format;
        const char *suffix;
    };
    for (const Case &c : {Case{1, ".tif"}, Case{0, ".gpkg"}}) {
        SCOPED_TRACE(c.suffix);
        const QString typed = QDir(outputDir.path()).filePath(QStringLiteral("пирамида%1").arg(c.format));
        RetileDialog dialog{QFileInfo(source)};
        dialog.findChild<QComboBox *>(QStringLiteral("cbFormatOutput"))->setCurrentIndex(c.format);
        answer(typed);
        dialog.onStart();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        const QString written = typed + QLatin1String(c.suffix);
        EXPECT_EQ(dialog.resultFile().absoluteFilePath(), written);
        EXPECT_TRUE(dialog.openResultDirectly());
        const QString info = gdalinfo(written);
        EXPECT_TRUE(info.contains(QStringLiteral("Block=1024x1024"))) << info.toStdString();
        // Sizes are halved and rounded up from level to level: 2200 rows give 1100, 550, 275, 138
        // and 69. Compression and overview sizes are compared for the GeoTIFF alone.
        if (c.format == 1) {
            EXPECT_TRUE(info.contains(QStringLiteral("COMPRESSION=LZW"))) << info.toStdString();
            // Five levels: 1500, 750, 375, 188, 94 pixels wide.
            EXPECT_TRUE(info.contains(QStringLiteral("Overviews: 1500x1100, 750x550, 375x275, 188x138, 94x69")))
                << info.toStdString();
        }
        // The folder is stored, not the full file name.
        EXPECT_EQ(settings()->value(DefaultSettingsList::LastSavePath).toString(), outputDir.path());
    }
}

// The answered path leaves the source folder and comes back into it by name, so comparing the two
// strings would not find the match. The refusal must come before anything is written, which the
// digest taken beforehand proves.
TEST_F(RetileDialogs, TheSourceItselfIsRefusedAsOutputAndTheDialogStaysIdle)
{
    const QByteArray before = digest(source);
    RetileDialog dialog{QFileInfo(source)};
    // Another spelling of the same file.
    answer(QDir(sourceDir.path()).filePath(QStringLiteral("./../%1/снимок.tif").arg(QDir(sourceDir.path()).dirName())));
    dialog.onStart();
    const auto boxes = dialogs.requestsTitled(Title);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().text.contains(QStringLiteral("совпадает с исходным"))) << boxes.first().text.toStdString();
    EXPECT_FALSE(dialog.isRunning());
    EXPECT_TRUE(dialog.findChild<QPushButton *>(QStringLiteral("pushButtonStart"))->isEnabled());
    EXPECT_EQ(digest(source), before);
    EXPECT_EQ(settings()->value(DefaultSettingsList::LastSavePath).toString(), QStringLiteral("/kept/before"));

    // No file chosen: idle too, nothing asked.
    dialogs.requests.clear();
    // The earlier refusal box has been cleared from the record, so the empty list below speaks for
    // this call alone.
    answer(QString());
    dialog.onStart();
    EXPECT_TRUE(dialogs.requestsTitled(Title).isEmpty());
    EXPECT_FALSE(dialog.isRunning());
}

// The build is interrupted from a slot on the progress bar, which runs while onStart() is still on
// the stack. Two cases confirm the question, one in each stage, and must end rejected with no
// file; the third declines it and must finish normally.
TEST_F(RetileDialogs, DuringABuildClosingIsRefusedAndTheCloseButtonAsksFirst)
{
    // Asked in a stage of the build (its label), answered with the button.
    struct Case
    {
        const char *name;
        const char *stage;
        int button;
        bool built;
    };
    for (const Case &c : {Case{"yes", "Формирование тайлов:", QMessageBox::Yes, false},
                          Case{"yes-overviews", "Построение пирамиды:", QMessageBox::Yes, false},
                          Case{"no", "Формирование тайлов:", QMessageBox::No, true}}) {
        SCOPED_TRACE(c.name);
        const QString out = QDir(outputDir.path()).filePath(QStringLiteral("%1.tif").arg(QLatin1String(c.name)));
        RetileDialog dialog{QFileInfo(source)};
        dialog.show();
        answer(out, c.button);
        bool asked = false;
        bool stayed = false;
        auto *bar = dialog.findChild<QProgressBar *>(QStringLiteral("progressBar"));
        auto *label = dialog.findChild<QLabel *>(QStringLiteral("label"));
        // Acts once, on the first nonzero progress of the wanted stage. The label tells the stages
        // apart, since they share one bar. Capturing locals by reference works because the build
        // ends before they go out of scope.
        QObject::connect(bar, &QProgressBar::valueChanged, &dialog, [&](int value) {
            if (asked || value < 1 || !dialog.isRunning() || label->text() != QString::fromUtf8(c.stage))
                return;
            // Set before the calls below, so that a progress change arriving during them does not
            // ask again.
            asked = true;
            dialog.close();
            dialog.reject();
            // Read before onClose(), because a Yes to its question ends the build and would change
            // both values.
            stayed = dialog.isVisible() && dialog.isRunning();
            dialog.onClose();
        });
        dialog.onStart();
        EXPECT_TRUE(asked);
        EXPECT_TRUE(stayed);
        // One question in total: close() and reject() are refused without a box, and onClose()
        // alone asks.
        EXPECT_EQ(dialogs.requestsTitled(Title).size(), 1u);
        EXPECT_EQ(dialog.result(), c.built ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(QFileInfo::exists(out), c.built);
        EXPECT_EQ(settings()->value(DefaultSettingsList::LastSavePath).toString(),
                  c.built ? outputDir.path() : QStringLiteral("/kept/before"));
        // Puts the marker back, so the next case cannot pass or fail on a value left by this one.
        settings()->setValue(DefaultSettingsList::LastSavePath, QStringLiteral("/kept/before"));
        dialogs.requests.clear();
    }
    // The output folder is shared by the three cases, so this also shows that the cancelled builds
    // left no partial or hidden files.
    EXPECT_EQ(folder(outputDir.path()), QStringList{QStringLiteral("no.tif")});
}

// Fails a build in two places: while reading a truncated source, and while adding overviews to an
// output that is cut short under it. In both cases the exception leaves onStart(), yet the dialog
// must be usable again and the output folder empty.
TEST_F(RetileDialogs, AFailedBuildLeavesNoOutputAndReturnsToIdle)
{
    // A source whose tiles end halfway: GDAL opens it and fails reading.
    const QString broken = QDir(sourceDir.path()).filePath(QStringLiteral("обрыв.tif"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("gdal_translate"),
                                {QStringLiteral("-q"), QStringLiteral("-co"), QStringLiteral("TILED=YES"), QStringLiteral("-co"),
                                 QStringLiteral("COMPRESS=DEFLATE"), source, broken}),
              0);
    QFile file(broken);
    // Resizing by name works without opening the file. The good source is left whole for the
    // second case.
    ASSERT_TRUE(file.resize(file.size() / 2));
    struct Case
    {
        const char *name;
        // Hides the fixture's member of the same name inside the struct; the initialisers below
        // still take the fixture's source.
        QString source;
        // The output is cut short once this stage reports.
        const char *cutAt;
    };
    for (const Case &c : {Case{"unreadable source", broken, nullptr},
                          Case{"output cut while the overviews are built", source, "Построение пирамиды:"}}) {
        SCOPED_TRACE(c.name);
        const QString out = QDir(outputDir.path()).filePath(QStringLiteral("out.tif"));
        RetileDialog dialog{QFileInfo(c.source)};
        answer(out);
        auto *label = dialog.findChild<QLabel *>(QStringLiteral("label"));
        bool cut = false;
        QObject::connect(dialog.findChild<QProgressBar *>(QStringLiteral("progressBar")), &QProgressBar::valueChanged,
                         &dialog, [&] {
                             // The null check comes before the label comparison, so the first
                             // case, which has no stage, does not cut anything. The flag limits
                             // the cut to one.
                             if (!cut && c.cutAt && label->text() == QString::fromUtf8(c.cutAt)) {
                                 cut = true;
                                 QFile output(out);
                                 output.resize(1024);
                             }
                         });
        // The error reaches the caller as an exception, so the code that restores the form has to
        // run while it unwinds.
        EXPECT_THROW(dialog.onStart(), std::exception);
        // Guards against an empty pass: the second case counts only if its stage was really
        // reached and the file cut.
        EXPECT_EQ(cut, c.cutAt != nullptr);
        EXPECT_FALSE(dialog.isRunning());
        EXPECT_TRUE(dialog.findChild<QPushButton *>(QStringLiteral("pushButtonStart"))->isEnabled());
        EXPECT_TRUE(dialog.findChild<QComboBox *>(QStringLiteral("comboBoxTileSize"))->isEnabled());
        // Both cases use the same output name, so a leftover from the first would also spoil the
        // second.
        EXPECT_TRUE(folder(outputDir.path()).isEmpty()) << folder(outputDir.path()).join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(settings()->value(DefaultSettingsList::LastSavePath).toString(), QStringLiteral("/kept/before"));
    }
}
