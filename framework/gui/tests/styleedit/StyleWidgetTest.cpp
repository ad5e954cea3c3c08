/*
 * Checks the style pages, the style pickers, the model of samples and the typed attribute accessor
 * without a user at the screen. Signals are counted with spies, a click is made by emitting the
 * view's own signal, and a modal call is answered by a handler installed for the length of one
 * test. Styles go in through base pointers, so several tests also pass a style of another kind, or
 * none, and expect it to be refused without harm. The tests share only the small helpers below and
 * build their own objects, so they can run in any order.
 */
#include <norvia/gui/DecorationStyleAttribute.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/DecorationStyleModel.h>
#include <norvia/gui/StylePickerDialog.h>
#include <norvia/gui/StyleWidget.h>

#include <norvia/Logger.h>
#include <norvia/render/Context.h>
#include <norvia/render/SimpleStyles.h>

#include <QListView>
#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace norvia;

namespace {

// A page of point styles that records what the template asks of it.
class PointPage : public gui::StyleWidgetTemplate<render::PointStyleImpl>
{
public:
    QString widgetName() const override { return QStringLiteral("point"); }
    int updates = 0;
    bool lastReadOnly = false;

protected:
    // Reached through setStyle. The count shows whether the page was refreshed, which a refused
    // style must not cause.
    void updateWidgetData(bool readOnly) override
    {
        ++updates;
        lastReadOnly = readOnly;
    }
};

// Returns the base pointer, so one helper serves both the rows of the model and the attribute test
// that needs a style which is not a line.
render::StylePtr point(const QColor &color)
{
    return std::make_shared<render::PointStyleImpl>(color);
}

} // namespace

TEST(StyleWidgetTemplate, EditsACloneOfItsOwnKindOnly)
{
    PointPage page;
    QSignalSpy changed(&page, &gui::StyleWidget::styleChanged);
    const auto given = std::make_shared<render::PointStyleImpl>(Qt::red);

    page.setStyle(given, true);
    ASSERT_TRUE(page.typedStyle());
    EXPECT_NE(page.typedStyle().get(), given.get()) << "the page must not edit the caller's style";
    EXPECT_EQ(page.typedStyle()->color(), QColor(Qt::red));
    EXPECT_EQ(page.updates, 1);
    EXPECT_TRUE(page.lastReadOnly);
    EXPECT_EQ(changed.count(), 1);

    // Different pointers alone would not rule out shared data, so the copy is recoloured and the
    // caller's style must stay red.
    page.typedStyle()->setColor(Qt::blue);
    EXPECT_EQ(given->color(), QColor(Qt::red));

    struct Case { const char *name; render::StyleConstPtr style; };
    const Case wrong[] = {
        {"another kind", std::make_shared<render::LineStringStyleImpl>(Qt::green)},
        {"no style", nullptr},
    };
    for (const Case &c : wrong) {
        SCOPED_TRACE(c.name);
        // Each case starts from an accepted style. The null check further down then shows that a
        // refused style also removes the one held before.
        page.setStyle(std::make_shared<render::PointStyleImpl>(Qt::red));
        changed.clear();
        // Read after the accepted style, which refreshes the page itself; only the refused call is
        // measured.
        const int updatesBefore = page.updates;
        // Has to exist before the refused call, or the warning would be missed.
        log::LogCapture capture;
        page.setStyle(c.style);
        EXPECT_EQ(page.style(), nullptr);
        EXPECT_EQ(page.updates, updatesBefore);
        EXPECT_EQ(changed.count(), 0);
        EXPECT_TRUE(capture.contains(log::Level::Warning, QStringLiteral("Попытка установить некорректный стиль")));
    }
}

TEST(StylePickerDialog, ClickingASampleSelectsItAndCloses)
{
    gui::DecorationStyleModel model;
    // Set before the model is given to a picker, whose view must take its icon size from it.
    model.setPixmapSize(QSize(40, 12));
    model.appendRows({point(Qt::red), point(Qt::green), point(Qt::blue)});

    gui::LineStylePickerDialog line;
    gui::FillStylePickerDialog fill;
    for (gui::StylePickerDialog *picker : {static_cast<gui::StylePickerDialog *>(&line), static_cast<gui::StylePickerDialog *>(&fill)}) {
        SCOPED_TRACE(picker->metaObject()->className());
        picker->setModel(&model);
        EXPECT_EQ(picker->view()->iconSize(), QSize(40, 12));
        picker->setCurrentIndex(model.index(1));
        EXPECT_EQ(picker->currentIndex().row(), 1);

        QSignalSpy selected(picker, &gui::StylePickerDialog::styleSelected);
        // An invalid index stands for a click beside the samples: nothing is selected and the
        // dialog keeps its initial Rejected result.
        emit picker->view()->clicked(QModelIndex());
        EXPECT_EQ(selected.count(), 0);
        EXPECT_EQ(picker->result(), QDialog::Rejected);

        // The current row is 1 and the click is on row 2, so the signal is seen to carry the
        // clicked index, not the current one.
        emit picker->view()->clicked(model.index(2));
        ASSERT_EQ(selected.count(), 1);
        EXPECT_EQ(selected.at(0).at(0).value<QModelIndex>().row(), 2);
        EXPECT_EQ(picker->result(), QDialog::Accepted);
    }
}

TEST(DecorationStyleModel, SetStylesReplacesEveryRow)
{
    gui::DecorationStyleModel model;
    model.appendRows({point(Qt::red), point(Qt::green)});
    // Attached after appendRows, so it counts the resets of setStyles alone.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    const auto blue = point(Qt::blue);
    model.setStyles({blue});
    EXPECT_EQ(reset.count(), 1);
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.styleAtIndex(model.index(0)), blue);
    model.setStyles({});
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(DecorationStyleModel, NumberGoesIntoTheLowerRightCornerAndKeepsThePainter)
{
    const QSize size(64, 32);
    QImage image(size, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; the search for dark ones needs a known white ground.
    image.fill(Qt::white);
    QPainter painter(&image);
    // A pen unlike the default, so a drawing call that leaves its own pen behind is noticed.
    const QPen pen(Qt::red, 3);
    painter.setPen(pen);
    render::ContextHelper context(&painter, render::ViewportImpl(QRectF(0, 0, 64, 32), QRectF(0, 0, 64, 32)));
    gui::DecorationStyleModel::drawNumberOverPixmap(context, 17, size);
    EXPECT_EQ(painter.pen(), pen);
    painter.end();

    // A pixel counts as ink when its red part is below 128: black gives 0 and counts, white gives
    // 255 and does not, nor would a number drawn with the red pen. QRect's bottom and right are
    // inclusive, hence the <= in both loops.
    auto inked = [&image](const QRect &area) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (qRed(image.pixel(x, y)) < 128)
                    return true;
        return false;
    };
    // The 64 by 32 image is cut into quarters: x 32 to 63 with y 16 to 31 must hold ink, and the
    // upper left quarter must hold none.
    EXPECT_TRUE(inked(QRect(32, 16, 32, 16)));
    EXPECT_FALSE(inked(QRect(0, 0, 32, 16)));
}

TEST(DecorationStyleAttributeTmpl, ReadsAndWritesOnlyItsStyleKind)
{
    const gui::DecorationStyleAttributeTmpl<render::LineStringStyleImpl, double> width(
        QStringLiteral("width"), [](const render::LineStringStyleImpl &s) { return s.width().value(); },
        [](render::LineStringStyleImpl &s, const double &v) { s.setWidth(render::UnitValue(render::Unit::pixel(), v)); });
    EXPECT_EQ(width.name(), QStringLiteral("width"));

    auto line = std::make_shared<render::LineStringStyleImpl>(Qt::black, render::UnitValue(render::Unit::pixel(), 3.0));
    auto other = point(Qt::black);
    EXPECT_EQ(width.value(line), QVariant(3.0));
    EXPECT_FALSE(width.value(other).isValid());
    EXPECT_FALSE(width.value(nullptr).isValid());

    struct Case { QVariant written; double read; };
    // The written value is converted to double first: the text "4" gives 4.0, while "wide" and an
    // empty variant give 0.0. Since 4.0 was stored just before, reading 0.0 shows that a failed
    // conversion is written and not skipped.
    const Case cases[] = {{QVariant(2.5), 2.5}, {QVariant(QStringLiteral("4")), 4.0},
                          {QVariant(QStringLiteral("wide")), 0.0}, {QVariant(), 0.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.written.toString().toStdString());
        width.setValue(line.get(), c.written);
        EXPECT_DOUBLE_EQ(line->width().value(), c.read);
    }
    width.setValue(other.get(), 7.0); // another kind: untouched, no crash
    width.setValue(nullptr, 7.0);
}

TEST(StylePickerDialog, ExecAsksTheAnswererInsteadOfBlocking)
{
    gui::FillStylePickerDialog picker;
    QStringList asked;
    // Must be in place before exec. It notes the title and rejects, so the list also proves that
    // exactly one request was made.
    const gui::ScopedDialogAnswerer answerer([&asked](const gui::DialogRequest &request) {
        asked.append(request.title);
        gui::DialogAnswer answer;
        answer.button = QDialog::Rejected;
        return answer;
    });
    EXPECT_EQ(picker.exec(), QDialog::Rejected);
    EXPECT_EQ(picker.result(), QDialog::Rejected);
    EXPECT_EQ(asked, QStringList{picker.windowTitle()});
}
