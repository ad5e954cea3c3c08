// The table window lists a table's rows as GDAL reads them, one page at a
// time as the view scrolls, also for a Windows-1251 table.

#include "../common/TabFixtures.h"
#include "../../../core/tests/dp_support/MemoryTable.h"

#include <norvia/Gui.h>
#include <norvia/dp/SelectionManager.h>
#include <norvia/dp/TransactionalTable.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/testing/TestSupport.h>
#include <norvia/gui/TableWindow.h>
#include <norvia/gui/WidgetManagerService.h>

#include <QCoreApplication>
#include <QFile>
#include <QScrollBar>
#include <QTableView>
#include <QTextCodec>

#include <gdal_utils.h>

namespace norvia::gui {
namespace {

// Field names and every row's field texts as GDAL reads them.
struct GdalTable
{
    QStringList names;
    QList<QStringList> rows;
};

// Opens only the first layer. If the open fails it records a test failure and returns an empty
// table instead of aborting, so a caller has to check the rows before comparing anything with
// them.
GdalTable readWithGdal(const QString &path)
{
    GdalTable table;
    GDALDatasetH ds = GDALOpenEx(path.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    EXPECT_TRUE(ds) << path.toStdString();
    if (!ds)
        return table;
    OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
    OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer);
    for (int i = 0; i < OGR_FD_GetFieldCount(definition); ++i)
        table.names.append(QString::fromUtf8(OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(definition, i))));
    // OGR hands over ownership of the returned feature, so it is destroyed once its texts are
    // copied, and before the dataset closes.
    while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
        QStringList row;
        for (int i = 0; i < table.names.size(); ++i)
            row.append(QString::fromUtf8(OGR_F_GetFieldAsString(feature, i)));
        table.rows.append(row);
        OGR_F_Destroy(feature);
    }
    GDALClose(ds);
    return table;
}

// Asks the model itself for the display text of each column, without going through the view, so a
// row that is scrolled out of sight can be read too.
QStringList shownRow(const TableModel &model, int row)
{
    QStringList texts;
    for (int column = 0; column < model.columnCount(); ++column)
        texts.append(model.data(model.index(row, column)).toString());
    return texts;
}

// A MIF in Windows-1251 and the TAB table GDAL makes of it.
QString writeWin1251Tab(const QString &dir)
{
    norvia::testing::loadTabEnvironment();
    QTextCodec *codec = QTextCodec::codecForName("Windows-1251");
    const QString mif = QDir(dir).filePath(QStringLiteral("win1251.mif"));
    QFile header(mif);
    EXPECT_TRUE(header.open(QIODevice::WriteOnly));
    // The header is plain ASCII, so the literal can go out as bytes. The three points belong by
    // position to the three lines of the .mid file written below; adding a row means adding it in
    // both places.
    header.write("Version 300\nCharset \"WindowsCyrillic\"\nDelimiter \",\"\nColumns 2\n  name Char(30)\n"
                 "  num Integer\nData\n\nPoint 1 2\nPoint 3 4\nPoint 5 6\n");
    // Closing flushes the file, which GDAL opens by path further down.
    header.close();
    QFile data(QDir(dir).filePath(QStringLiteral("win1251.mid")));
    EXPECT_TRUE(data.open(QIODevice::WriteOnly));
    // The codec turns the Unicode text into Windows-1251 bytes, as the Charset line of the header
    // declares. The third name holds a comma, the delimiter itself, so it stays one field only
    // because of the quotes.
    data.write(codec->fromUnicode(QStringLiteral("\"Москва\",1\n\"Санкт-Петербург\",2\n\"Ёлкино, ул. Щорса\",3\n")));
    data.close();

    const QString tab = QDir(dir).filePath(QStringLiteral("win1251.tab"));
    // GDAL expects a null-terminated argument list and takes it as char **, hence the final
    // nullptr and the const_cast in the next call.
    const char *args[] = {"-f", "MapInfo File", "-lco", "ENCODING=CP1251", nullptr};
    GDALVectorTranslateOptions *options = GDALVectorTranslateOptionsNew(const_cast<char **>(args), nullptr);
    GDALDatasetH source = GDALOpenEx(mif.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    EXPECT_TRUE(source);
    int failed = 0;
    GDALDatasetH made = GDALVectorTranslate(tab.toUtf8().constData(), nullptr, 1, &source, options, &failed);
    EXPECT_EQ(failed, 0);
    // Closing the output dataset completes the table on disk; it has to happen before the returned
    // path is opened for reading.
    GDALClose(made);
    GDALClose(source);
    GDALVectorTranslateOptionsFree(options);
    return tab;
}

// Lays the points out on a grid 50 wide and names them by index: i = 999 gives POINT (49 19) and
// "p999". The index in the name makes the rows distinguishable, so a row shown in the wrong place
// is noticed.
QString writePoints(const QString &dir, int count)
{
    QList<norvia::testing::GdalFeature> features;
    // Owns the bytes behind the constData() pointers put into the features, so it must stay alive
    // until writeGdalTab() has returned.
    QList<QByteArray> keep;
    for (int i = 0; i < count; ++i) {
        keep.append(QStringLiteral("POINT (%1 %2)").arg(i % 50).arg(i / 50).toLatin1());
        keep.append(QStringLiteral("p%1").arg(i).toLatin1());
    }
    // Each point has two neighbouring entries in keep, geometry first and name second: point 3
    // uses entries 6 and 7.
    for (int i = 0; i < count; ++i)
        features.append({keep[2 * i].constData(), "SYMBOL(c:#000000,s:8pt,id:\"mapinfo-sym-34\")", keep[2 * i + 1].constData()});
    return norvia::testing::writeGdalTab(dir, QStringLiteral("points"), features);
}

// Takes GDAL's own reading as the expected result and compares column count, names, row count and
// every cell text with the model. Nothing is hard-coded per table, so a further case needs only a
// name and a path.
TEST(TableWindow, RowsAsGdalReadsThem)
{
    const QString dir = norvia::testing::newScratchDir();
    struct Case
    {
        const char *name;
        QString path;
    };
    const Case cases[] = {
        {"first_table", norvia::testing::testDataPath(QStringLiteral("tab/first_table.tab"))},
        {"aspatial-table", norvia::testing::testDataPath(QStringLiteral("tab/aspatial-table.tab"))},
        {"windows-1251", writeWin1251Tab(dir)},
    };
    Gui gui;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const GdalTable gdal = readWithGdal(c.path);
        // Without this a failed or empty read would leave nothing to compare and the case would
        // pass unnoticed.
        ASSERT_FALSE(gdal.rows.isEmpty());
        const auto opened = norvia::testing::openTabTable(c.path);
        ASSERT_TRUE(opened.table);
        // The unique_ptr owns the window and destroys it at the end of each turn. The widget count
        // of 1 therefore also shows, from the second case on, that the previous window has left
        // the service.
        std::unique_ptr<TableWindow> window(gui.createTableWindow(opened.table));
        EXPECT_EQ(gui.widgetManagerService()->allWidgets().size(), 1);
        const TableModel &model = *window->model();
        ASSERT_EQ(model.columnCount(), gdal.names.size());
        // Both names are lowered, so a difference in letter case alone is accepted.
        for (int column = 0; column < gdal.names.size(); ++column)
            EXPECT_EQ(model.headerData(column, Qt::Horizontal).toString().toLower(), gdal.names[column].toLower());
        // Stops the test on a mismatch, because the loop below uses GDAL's row numbers to index
        // the model.
        ASSERT_EQ(model.rowCount(), gdal.rows.size());
        for (int row = 0; row < gdal.rows.size(); ++row)
            EXPECT_EQ(shownRow(model, row), gdal.rows[row]) << row;
    }
}

TEST(TableWindow, ReadsPagesAsItScrolls)
{
    const QString path = writePoints(norvia::testing::newScratchDir(), 1000);
    const GdalTable gdal = readWithGdal(path);
    ASSERT_EQ(gdal.rows.size(), 1000);
    const auto opened = norvia::testing::openTabTable(path);
    ASSERT_TRUE(opened.table);

    TableWindow window(opened.table);
    window.resize(400, 300);
    window.show();
    // Lets the pending show and layout events run, so the pages the visible rows need have been
    // read before the count below.
    QCoreApplication::processEvents();
    const TableModel &model = *window.model();
    ASSERT_EQ(model.rowCount(), 1000);
    // Division rounded up, so a partly filled last page counts: with a page size of 300 it would
    // be 1299 / 300 = 4.
    const int pages = (1000 + model.pageSize() - 1) / model.pageSize();
    // Counted before any row is requested directly, since asking the model for a cell can itself
    // read a page.
    EXPECT_EQ(model.pagesRead(), 1);
    EXPECT_EQ(shownRow(model, 0), gdal.rows[0]);

    window.tableView()->scrollToBottom();
    QCoreApplication::processEvents();
    window.repaint();
    EXPECT_EQ(shownRow(model, 999), gdal.rows[999]);
    // Jumping to the end must not read everything in between, so fewer pages than the whole table
    // have been read by now.
    EXPECT_LT(model.pagesRead(), pages);
    // A row of the middle page, not read while scrolling.
    EXPECT_EQ(shownRow(model, 400), gdal.rows[400]);
    // Valid rows are 0 to 999; the numbers just outside at either end give null.
    EXPECT_EQ(model.feature(-1), nullptr);
    EXPECT_EQ(model.feature(1000), nullptr);
}

// The rows of the selected features are marked as the selection changes,
// and "TableFindSelection" scrolls to the first of them.
TEST(TableWindow, MarksTheSelectedRowsAndScrollsToTheFirst)
{
    const QString path = writePoints(norvia::testing::newScratchDir(), 1000);
    const auto opened = norvia::testing::openTabTable(path);
    ASSERT_TRUE(opened.table);
    Gui gui;
    std::unique_ptr<TableWindow> window(gui.createTableWindow(opened.table));
    window->resize(400, 300);
    window->show();
    QCoreApplication::processEvents();
    const TableModel &model = *window->model();
    // A valid background in column 0 counts as the mark. The rows are walked from the top, so the
    // result is ascending whatever order the selection was given in.
    const auto marked = [&] {
        QList<int> rows;
        for (int row = 0; row < model.rowCount(); ++row)
            if (model.data(model.index(row, 0), Qt::BackgroundRole).isValid())
                rows.append(row);
        return rows;
    };
    EXPECT_TRUE(marked().isEmpty());
    // The selection holds feature ids, not row numbers, so the ids are taken from the model. Row
    // 700 is passed first on purpose: the first selected row is still 3, by its place in the
    // table.
    gui.selectionManager()->setSelection(opened.table.get(), {model.feature(700)->id(), model.feature(3)->id()});
    EXPECT_EQ(marked(), (QList<int>{3, 700}));
    EXPECT_EQ(model.firstSelectedRow(), 3);
    // Setting a selection replaces the former one, so row 3 loses its mark.
    gui.selectionManager()->setSelection(opened.table.get(), {model.feature(700)->id()});
    EXPECT_EQ(marked(), QList<int>{700});

    ASSERT_TRUE(window->scrollToSelection());
    QCoreApplication::processEvents();
    // rowAt(0) gives the row at the top edge of the viewport, so the selected row has to be
    // scrolled to the top and not merely into view.
    EXPECT_EQ(window->tableView()->rowAt(0), 700) << "the row shows at the top";
    gui.selectionManager()->clear(opened.table.get());
    EXPECT_TRUE(marked().isEmpty());
    EXPECT_FALSE(window->scrollToSelection());
}

// A cell of a table that keeps a history takes an edit as one step of it; a
// value the field cannot hold is refused with a message and changes nothing;
// a table opened read-only takes none.
TEST(TableWindow, CellsOfAWritableTableTakeEditsThatFit)
{
    // Declared before the answerer, whose callback appends to it by reference, so that it outlives
    // the callback.
    QList<DialogRequest> shown;
    ScopedDialogAnswerer answerer([&shown](const DialogRequest &request) {
        shown.append(request);
        return DialogAnswer();
    });
    auto memory = std::make_shared<dp::fixtures::MemoryTable>(testing::newScratchDir() + QStringLiteral("/cells.tab"));
    auto table = std::make_shared<dp::TransactionalTable>(memory);
    TableModel model(table);
    const QModelIndex value = model.index(1, 1);
    ASSERT_TRUE(model.flags(value) & Qt::ItemIsEditable);

    struct Case
    {
        QVariant typed;
        bool taken;
        QString shownAfter;
    };
    // The cases run in order on the same cell and build on each other: the refused text leaves the
    // 42 of the first case, and the 7 then replaces it.
    const Case cases[] = {
        {QStringLiteral("42"), true, QStringLiteral("42")},
        {QStringLiteral("сорок"), false, QStringLiteral("42")},
        {7, true, QStringLiteral("7")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toString().toStdString());
        // Emptied on each turn, so the number of messages belongs to this case alone: none for an
        // accepted value, one for a refused one.
        shown.clear();
        EXPECT_EQ(model.setData(value, c.typed), c.taken);
        EXPECT_EQ(shown.size(), c.taken ? 0 : 1);
        EXPECT_EQ(model.data(value).toString(), c.shownAfter);
    }
    // Two of the three edits were accepted, so the history stands at 2; the refused one added no
    // step.
    EXPECT_EQ(table->currentChangeIndex(), 2);
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), QStringLiteral("row 1")) << "the other values stay";
    // Takes back only the last step, the 7, so the 42 before it shows again.
    table->undo();
    EXPECT_EQ(model.data(value).toString(), QStringLiteral("42"));

    // Read-only has to hold in both places: the flags keep a view from opening an editor, and
    // setData() refuses a caller that writes directly.
    table->setReadOnly(true);
    EXPECT_FALSE(model.flags(value) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.setData(value, 5));
}

} // namespace
} // namespace norvia::gui
