// The information panel showing the objects an extension lists: the rows,
// the first one opened at once, another opened by choosing it, a row
// opening its own page, and a feature shown afterwards.

#include <norvia/gui/Information.h>

#include <QLabel>
#include <QListView>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include <gtest/gtest.h>

using namespace norvia;
namespace info = norvia::gui::information;

namespace {

// Rows named by their texts; opening one gives a one-row model of "opened <text>".
std::unique_ptr<QStandardItemModel> objects(const QStringList &names, int *opened)
{
    // The counter behind opened is written whenever a row is opened, so it must live as long as
    // the rows can be chosen.
    auto model = std::make_unique<QStandardItemModel>();
    for (const QString &name : names) {
        auto *row = new QStandardItem(name);
        // The first part of the item opens fields, the second, left empty here, would make a page.
        // The name is captured by value because the lambda outlives the loop.
        row->setData(QVariant::fromValue(info::DataItem{[name, opened] {
                                                             ++*opened;
                                                             // The model has no parent and the delegate is its
                                                             // child, so deleting the model frees both.
                                                             auto *fields = new QStandardItemModel(1, 1);
                                                             fields->setItem(0, 0, new QStandardItem(QStringLiteral("opened ") + name));
                                                             return std::make_pair<QAbstractItemModel *, QAbstractItemDelegate *>(
                                                                 fields, new QStyledItemDelegate(fields));
                                                         },
                                                         {}}),
                     info::ItemRole);
        model->appendRow(row);
    }
    return model;
}

} // namespace

TEST(InformationObjects, TheListedObjectsShowAndTheChosenOneOpens)
{
    gui::InformationMediator mediator;
    gui::InformationWidget panel(&mediator);
    int opened = 0;
    gui::InformationModels models;
    // Two models must show as one list: rows 0 and 1 come from the first, row 2 is the single row
    // of the second.
    models.push_back(objects({QStringLiteral("30"), QStringLiteral("20")}, &opened));
    models.push_back(objects({QStringLiteral("7")}, &opened));
    mediator.showModels(std::move(models), QStringLiteral("озёра"));

    ASSERT_TRUE(panel.objectList()->model());
    QAbstractItemModel *list = panel.objectList()->model();
    ASSERT_EQ(list->rowCount(), 3);
    EXPECT_EQ(list->index(2, 0).data().toString(), QStringLiteral("7"));
    // One and not three: listing the rows opens none of them, and just the first is chosen without
    // the user.
    EXPECT_EQ(opened, 1);
    ASSERT_TRUE(panel.detailView()->model());
    EXPECT_EQ(panel.detailView()->model()->index(0, 0).data().toString(), QStringLiteral("opened 30"));

    // Row 2 lies in the second model, so the choice has to find its way from the joined list back
    // to row 0 there. It adds one opening, from 1 to 2.
    panel.objectList()->setCurrentIndex(list->index(2, 0));
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(panel.detailView()->model()->index(0, 0).data().toString(), QStringLiteral("opened 7"));

    // A feature after them: the list goes.
    mediator.showFeature(nullptr, QString());
    // Both ends are checked: the mediator has given up the objects, and neither view keeps a
    // model. The pointer in list must not be used from here on.
    EXPECT_FALSE(mediator.objects());
    EXPECT_FALSE(panel.objectList()->model());
    EXPECT_FALSE(panel.detailView()->model());
}

TEST(InformationObjects, ARowWithAPageOfItsOwnShowsIt)
{
    gui::InformationMediator mediator;
    gui::InformationWidget panel(&mediator);
    auto model = std::make_unique<QStandardItemModel>();
    auto *row = new QStandardItem(QStringLiteral("рельеф"));
    // The reverse of the rows above: no fields to open, but a function that makes a page. The
    // label becomes a child of the given widget, which then owns it.
    row->setData(QVariant::fromValue(info::DataItem{{}, [](QWidget *parent) { return new QLabel(QStringLiteral("120 м"), parent); }}),
                 info::ItemRole);
    model->appendRow(row);
    gui::InformationModels models;
    models.push_back(std::move(model));
    mediator.showModels(std::move(models), QStringLiteral("рельеф"));
    // The cast gives null for no page as well as for a page of another class, so the assertion
    // guards the uses below.
    auto *page = qobject_cast<QLabel *>(panel.detailPage());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->text(), QStringLiteral("120 м"));
    // Shown instead of the fields.
    EXPECT_EQ(qobject_cast<QStackedWidget *>(page->parentWidget())->currentWidget(), page);
}
