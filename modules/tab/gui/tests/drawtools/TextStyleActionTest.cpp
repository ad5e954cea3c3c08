// The text style action: what its dialog starts from and where an accepted
// style goes (the selected texts, the style of new texts), the dialog
// answered through the answerer as a user would.

#include <norvia/tabgui/TextStyleActionController.h>
#include <norvia/tabgui/TorvelTextStyleDataDialog.h>

#include <norvia/tab/geometry/TextImpl.h>

#include <norvia/ServiceLocator.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/ItemView.h>
#include <norvia/render/StyleService.h>
#include <norvia/style/OverrideTorvelTextStyle.h>

#include <QApplication>

#include <gtest/gtest.h>

using namespace norvia;

namespace {

// Default data except for the text colour. The colour acts as a label: it tells the tests which
// style was shown and which one was stored.
TorvelTextStyleData coloured(const QColor &color)
{
    TorvelTextStyleData data;
    data.textRendererRef().setColor(color);
    return data;
}

// Gives an invalid colour for a null style or a style of another kind, so a comparison with a real
// colour fails instead of reading through a null pointer.
QColor colourOf(const render::StylePtr &style)
{
    const auto text = std::dynamic_pointer_cast<OverrideTorvelTextStyle>(style);
    return text ? text->data().textRendererRef().color() : QColor();
}

// Stands in for a map view and records what the action reports. Each call of updateItems adds one
// entry to both lists, so updated[i] and contexts[i] belong to the same call. Edits are accepted
// for operation 2 alone, and only while the editable flag is set.
class SelectingView : public gui::ItemView
{
public:
    QString defaultName() const override { return QStringLiteral("Отчёт"); }
    bool canEdit(int operation) const override { return editable && operation == 2; }
    void updateItems(const gui::ItemList &items, int context) override
    {
        updated.append(items);
        contexts.append(context);
    }
    bool editable = true;
    QList<gui::ItemList> updated;
    QList<int> contexts;
};

// The style service of the process with a text member of its own colour.
class TextStyleActionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The collection is changed first and then handed back to the service, so every test
        // starts with blue as the colour of new texts. The service is registered last, when it is
        // already complete.
        auto collection = service.newObjectStyle();
        collection->setStyle(QStringLiteral("Text"), std::make_shared<OverrideTorvelTextStyle>(coloured(Qt::blue)));
        service.setNewObjectStyle(*collection);
        serviceLocator.add<render::StyleService>(&service);
    }
    // The locator holds a plain pointer to a member of the fixture, so the service has to be taken
    // out before the fixture is destroyed.
    void TearDown() override { serviceLocator.remove<render::StyleService>(&service); }

    // Asks the service again on each call and so sees what the last accepted dialog stored.
    QColor newTextColour() const { return colourOf(service.newObjectStyle()->style(QStringLiteral("Text"))); }

    // Triggers the action; the answerer notes the colour the dialog shows and answers with the new one.
    QColor trigger(gui::ItemView *view, const QColor &chosen, bool accept = true)
    {
        // Stays invalid if no style dialog comes up, which makes the caller's comparison fail.
        QColor shown;
        const gui::ScopedDialogAnswerer answerer([&](const gui::DialogRequest &request) {
            gui::DialogAnswer answer;
            EXPECT_EQ(request.kind, gui::DialogRequest::Modal);
            // The request is not used to reach the dialog, so it is looked for among all widgets
            // of the application.
            for (QWidget *w : QApplication::allWidgets())
                if (auto *dialog = qobject_cast<gui::TorvelTextStyleDataDialog *>(w)) {
                    // Read before the new style is set, since afterwards the dialog would only
                    // give back the chosen colour.
                    shown = dialog->textStyleData().textRendererRef().color();
                    dialog->setTextStyleData(coloured(chosen));
                }
            // The chosen colour is put into the dialog in both cases. A rejected dialog therefore
            // holds a changed style, and only the button keeps it from being used.
            answer.button = accept ? QDialog::Accepted : QDialog::Rejected;
            return answer;
        });
        TextStyleActionController controller;
        // The answerer has to be in place before this call, because the dialog is opened and
        // answered inside it.
        controller.onTriggered(view);
        return shown;
    }

    render::StyleService service;
};

// No coordinate system, a one-letter text and an empty position are enough, as these tests depend
// only on the geometry being a text and on the style.
gui::ItemPtr textItem(const render::StylePtr &style)
{
    return std::make_shared<gui::Item>(std::make_shared<geometry::TextImpl>(nullptr, QStringLiteral("т"), QPointF()),
                                       style);
}

} // namespace

TEST_F(TextStyleActionTest, WithoutTextsOnlyTheStyleOfNewTextsChanges)
{
    EXPECT_TRUE(TextStyleActionController().isEnabled());
    EXPECT_EQ(trigger(nullptr, Qt::red), QColor(Qt::blue)) << "no view: the new texts' style is shown";
    EXPECT_EQ(newTextColour(), QColor(Qt::red));

    SelectingView view;
    // A point that carries a text style: were the selection judged by style instead of geometry,
    // the dialog would start from green and the point would be recoloured.
    const auto polygonStyle = std::make_shared<OverrideTorvelTextStyle>(coloured(Qt::green));
    const auto point = std::make_shared<gui::Item>(std::make_shared<geometry::PointImpl>(nullptr, QPointF()), polygonStyle);
    view.selectionModel()->select({point});
    EXPECT_EQ(trigger(&view, Qt::yellow), QColor(Qt::red)) << "no text selected: the new texts' style";
    EXPECT_EQ(newTextColour(), QColor(Qt::yellow));
    EXPECT_EQ(colourOf(point->style()), QColor(Qt::green));
    EXPECT_TRUE(view.updated.isEmpty());

    // Black is set in the dialog and then rejected, so the yellow accepted before has to remain.
    EXPECT_EQ(trigger(&view, Qt::black, false), QColor(Qt::yellow));
    EXPECT_EQ(newTextColour(), QColor(Qt::yellow)) << "a cancelled dialog changes nothing";
}

TEST_F(TextStyleActionTest, AcceptedStyleGoesToEverySelectedTextAndToNewTexts)
{
    SelectingView view;
    // The test keeps its own pointer to the first style. It can then tell whether the action gave
    // the item a new style or changed the shared object in place.
    const auto firstStyle = std::make_shared<OverrideTorvelTextStyle>(coloured(Qt::green));
    const auto first = textItem(firstStyle);
    const auto second = textItem(std::make_shared<OverrideTorvelTextStyle>(coloured(Qt::cyan)));
    view.selectionModel()->select({first, second});
    EXPECT_EQ(trigger(&view, Qt::red), QColor(Qt::green)) << "the first text in selection order";
    EXPECT_EQ(colourOf(first->style()), QColor(Qt::red));
    EXPECT_EQ(colourOf(second->style()), QColor(Qt::red));
    EXPECT_EQ(newTextColour(), QColor(Qt::red));
    EXPECT_EQ(colourOf(firstStyle), QColor(Qt::green)) << "the style the item shared keeps its data, for undo";
    ASSERT_EQ(view.updated.size(), 1);
    // Both texts arrive in one call and in selection order, not in one call for each text.
    EXPECT_EQ(view.updated[0], (gui::ItemList{first, second}));
    EXPECT_EQ(view.contexts, QList<int>{0});
}

TEST_F(TextStyleActionTest, TextsWithoutATextStyleStartFromTheDefault)
{
    SelectingView view;
    const auto plain = textItem(nullptr);
    view.selectionModel()->select({plain});
    // The text has no style to show, and the dialog starts from default-constructed data, not from
    // the style of new texts.
    EXPECT_EQ(trigger(&view, Qt::red), TorvelTextStyleData().textRendererRef().color());
    // The accepted style is not given to a text that had none. It reaches only the style of new
    // texts.
    EXPECT_EQ(plain->style(), nullptr);
    EXPECT_EQ(newTextColour(), QColor(Qt::red));
    EXPECT_EQ(view.updated.size(), 1) << "the items are updated without a style change";
}

TEST_F(TextStyleActionTest, AViewThatRefusesEditsKeepsItsTexts)
{
    SelectingView view;
    // Makes canEdit refuse every operation, including the one it otherwise allows.
    view.editable = false;
    const auto text = textItem(std::make_shared<OverrideTorvelTextStyle>(coloured(Qt::green)));
    view.selectionModel()->select({text});
    trigger(&view, Qt::red);
    EXPECT_EQ(colourOf(text->style()), QColor(Qt::green));
    EXPECT_TRUE(view.updated.isEmpty());
    EXPECT_EQ(newTextColour(), QColor(Qt::red)) << "the new texts' style still changes";
}
