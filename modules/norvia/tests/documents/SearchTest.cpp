// The search command finds records of one table by a condition on one
// attribute and shows them as its flags say.

#include "DocumentTestSupport.h"

#include <norvia/Gui.h>
#include <norvia/dp/DataCatalog.h>
#include <norvia/dp/Query.h>
#include <norvia/dp/SelectionManager.h>
#include <norvia/gui/SearchDialog.h>
#include <norvia/render/TableLayer.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

using namespace norvia;
using namespace norvia::testing;

namespace {

// One search and its outcome. `field` is used twice: to search by, and to read the values back
// from the result.
struct SearchCase
{
    const char *name;
    const char *table;
    const char *field;
    gui::SearchDialog::Condition condition;
    const char *value;
    // The object name by which the check box is found in the dialog. Null ticks nothing, and the
    // result is then shown by its kind: a map for spatial records, a table for others.
    const char *check; // the flag's check box, or none
    // Expected.
    QStringList found; // the field's values of the records found, in order
    int tableWindows;
    int newMaps;
};

// Communes: Population 45800, 1100, 800, 600; Statut one "Préfecture de
// région" and three "Commune simple".
const SearchCase searchCases[] = {
    {"NumbersCompareByValueNotByText", "polygon_without_index", "Population", gui::SearchDialog::Greater, "1000",
     "showTableCheck", {"45800", "1100"}, 1, 0},
    {"DecimalCommaIsANumberToo", "aspatial", "id", gui::SearchDialog::LessOrEqual, "2,0", "showTableCheck",
     {"1", "2"}, 1, 0},
    {"ContainsIgnoresLetterCase", "polygon_without_index", "Statut", gui::SearchDialog::Contains, "COMMUNE",
     "addLayerCheck", {"Commune simple", "Commune simple", "Commune simple"}, 0, 1},
    {"NoFlagPutsASpatialResultOnANewMap", "polygon_without_index", "Nom_Commune", gui::SearchDialog::Equal,
     "L'EPINE", nullptr, {"L'EPINE"}, 0, 1},
    {"NoFlagShowsAnAspatialResultAsATable", "aspatial_table", "d", gui::SearchDialog::NotEqual, "hello", nullptr,
     {"world"}, 1, 0},
};

// Also used by plain TEST_F tests, which have no parameter and therefore must not call GetParam().
class Search : public DocumentWindowTest, public ::testing::WithParamInterface<SearchCase>
{
protected:
    // Opens the tables into the catalog without windows, so the tests can count windows from zero.
    // A failed ASSERT leaves this function only, not the test that called it.
    void openAll()
    {
        for (const char *file : {"polygon_without_index.tab", "aspatial.tab", "aspatial-table.tab"})
            ASSERT_TRUE(impl()->openFile(dataFile(QString::fromLatin1(file)), gui::CatalogOnly));
    }

    // Fills the search dialog when it is asked for; `accept` says how it ends.
    void fill(const QString &table, const QString &field, gui::SearchDialog::Condition condition, const QString &value,
              const char *check, bool accept = true)
    {
        // The answer is kept and runs later, inside showSearchDialog(), so the arguments are
        // captured by copy; `window` and `opening` are reached through the fixture.
        dialogs.answer = [=](const gui::DialogRequest &request) {
            gui::DialogAnswer reply;
            // The reply for the other requests, such as the warning. The warning has the same
            // title as the search dialog, so the kind must be tested as well as the title.
            reply.button = QMessageBox::Ok;
            if (request.kind != gui::DialogRequest::Modal || request.title != QStringLiteral("Найти"))
                return reply;
            // The dialog exists just while it is being asked about, so it is looked up here among
            // the main window's children.
            auto *dialog = window->findChild<gui::SearchDialog *>();
            EXPECT_NE(dialog, nullptr);
            if (!dialog)
                return gui::DialogAnswer{};
            // Must be read before the box is changed: it records which table the dialog itself
            // started on.
            opening = dialog->tableBox()->currentText();
            dialog->tableBox()->setCurrentText(table);
            // setCurrentText() on a box that is not editable does nothing when no entry matches,
            // so reading the text back proves that the table was really offered.
            EXPECT_EQ(dialog->tableBox()->currentText(), table);
            dialog->fieldBox()->setCurrentText(field);
            EXPECT_EQ(dialog->fieldBox()->currentText(), field);
            // The enum's value serves as the row number, so the rows of the box must stay in the
            // order of the enum.
            dialog->conditionBox()->setCurrentIndex(condition);
            dialog->valueEdit()->setText(value);
            if (check)
                dialog->findChild<QCheckBox *>(QLatin1String(check))->setChecked(true);
            reply.button = accept ? QDialog::Accepted : QDialog::Rejected;
            return reply;
        };
    }

    QString opening;
};

// Reads one field of all records as text, in the cursor's order. The cursor starts before the
// first record, so moveNext() comes before item(), and an empty table gives an empty list.
QStringList valuesOf(const dp::Table &table, const QString &field)
{
    QStringList values;
    const dp::CursorPtr cursor = table.select(dp::QuerySelectAll({field}));
    while (cursor->moveNext())
        values.append(cursor->item()->getAttribute(field).toString());
    return values;
}

} // namespace

TEST_P(Search, FindsTheRecordsAndShowsThemAsAsked)
{
    const SearchCase &c = GetParam();
    openAll();
    fill(QString::fromLatin1(c.table), QString::fromLatin1(c.field), c.condition, QString::fromUtf8(c.value), c.check);
    impl()->showSearchDialog();
    settle();

    const auto tables = viewsOf<gui::TableWindow>(*windows());
    const auto maps = viewsOf<gui::MapView>(*windows());
    ASSERT_EQ(tables.size(), c.tableWindows);
    ASSERT_EQ(maps.size(), c.newMaps);
    // The result is taken from what the user sees: the table window if there is one, otherwise the
    // single layer of the new map. It stays null when neither is there.
    dp::TablePtr result;
    if (!tables.isEmpty())
        result = tables.first()->table();
    else if (!maps.isEmpty() && layerCount(maps.first()) == 1)
        result = qobject_cast<render::TableLayer *>(maps.first()->map()->layers().first())->table();
    ASSERT_NE(result, nullptr);
    // The records found form a table of their own, not the searched table shown again.
    EXPECT_NE(result->name(), QString::fromLatin1(c.table));
    // Greater than 1000 must find 45800 and 1100. Compared as text, 800 and 600 would match too,
    // since "8" and "6" sort after "1".
    EXPECT_EQ(valuesOf(*result, QString::fromLatin1(c.field)), c.found);
    // The records found are also selected, all of them, in the result table.
    EXPECT_EQ(int(gui->selectionManager()->selection(result.get()).size()), c.found.size());
    // The search reads; the catalog holds what was opened.
    EXPECT_EQ(impl()->dataCatalog()->allDataObjectRefs().size(), 3);
}

INSTANTIATE_TEST_SUITE_P(Cases, Search, ::testing::ValuesIn(searchCases),
                         [](const ::testing::TestParamInfo<SearchCase> &param) { return std::string(param.param.name); });

TEST_F(Search, ABadNumberIsRefusedWithAWarningAndCancelShowsNothing)
{
    openAll();
    fill(QStringLiteral("polygon_without_index"), QStringLiteral("Population"), gui::SearchDialog::Less,
         QStringLiteral("много"), nullptr);
    impl()->showSearchDialog();
    const auto warning = dialogs.requestsTitled(QStringLiteral("Найти"));
    // Two requests share this title: the search dialog first, then the warning about the value.
    ASSERT_EQ(warning.size(), 2);
    EXPECT_EQ(warning.last().kind, gui::DialogRequest::Message);
    EXPECT_EQ(warning.last().text, QStringLiteral("Значение 'много' не является числом"));

    // The value is a valid number this time, so it is the cancelling alone that stops the search.
    fill(QStringLiteral("aspatial"), QStringLiteral("id"), gui::SearchDialog::Equal, QStringLiteral("1"), nullptr,
         false);
    impl()->showSearchDialog();
    settle();
    // Checked once for both attempts: neither the refused number nor the cancelled dialog may
    // leave a window or a selection.
    EXPECT_TRUE(windows()->subWindows().isEmpty());
    EXPECT_TRUE(gui->selectionManager()->isEmpty());
}

TEST_F(Search, StartsOnTheTableSelectedInTheCatalog)
{
    openAll();
    const auto refs = impl()->dataCatalog()->allDataObjectRefs();
    // Not the first entry, so a dialog that merely starts on the first table would not pass by
    // chance.
    impl()->dataCatalog()->setSelection({refs.at(1)});
    // The dialog is cancelled, as what matters is `opening`, recorded before the table is changed
    // here.
    fill(QStringLiteral("aspatial"), QStringLiteral("id"), gui::SearchDialog::Equal, QStringLiteral("1"), nullptr,
         false);
    impl()->showSearchDialog();
    EXPECT_EQ(opening, refs.at(1)->name());
}
