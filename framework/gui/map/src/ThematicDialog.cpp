/*
 * Lets the user turn a table layer into a thematic layer, or edit the settings of an existing one.
 * Choosing a kind refills the field list and leads through fieldChanged, which asks the reader for
 * values, to recompute, which builds classes and styles, and on to the class table. The chart
 * kinds skip that path and scan the table when createLayer runs. Handlers share m_filling, which
 * silences them while code changes the widgets, and m_assigned, which marks by position the
 * classes whose style must survive recomputing. takeSettings has to set the kind before anything
 * else, because a kind change discards the field and its values.
 */
#include <norvia/gui/ThematicDialog.h>

#include <norvia/gui/ColorButton.h>
#include <norvia/gui/Progress.h>
#include <norvia/gui/StyleCollectionEditor.h>
#include <norvia/gui/TableScan.h>
#include <norvia/gui/ThematicBuilder.h>

#include <norvia/dp/AttributeDefinition.h>
#include <norvia/render/CollectionStyle.h>
#include <norvia/render/Legend.h>
#include <norvia/render/SimpleStyles.h>
#include <norvia/render/TorvelStyleService.h>

#include <norvia/ServiceLocator.h>
#include <norvia/render/ThematicColors.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace norvia::gui {

namespace {

// Page numbers follow the order in which the constructor adds widgets to m_pages; adding or moving
// a page means changing both places.
enum Page { ClassesPage, ChartPage, SymbolPage, DensityPage };

// Draws at 32 by 16, the same size fillClassTable gives the buttons as icon size, so the sample
// isn't rescaled.
QIcon sampleIcon(const render::StylePtr &style)
{
    return QIcon(QPixmap::fromImage(render::styleSample(style, QSize(32, 16))));
}

// Decides by the type of the value and not by whether its text could be parsed. On false, *number
// is left as it was, so callers must test the result before using it.
bool numberOf(const QVariant &value, double *number)
{
    if (value.isNull() || !dp::SimpleAttributeDefinition::isNumberType(value.userType()))
        return false;
    *number = value.toDouble();
    return true;
}

// The range is set before the value because a spin box clamps to its current range. With Qt's
// default of 0 to 99, a start value of 100 set first would end up as 99.
QSpinBox *spinBox(int minimum, int maximum, int value, QWidget *parent)
{
    auto *box = new QSpinBox(parent);
    box->setRange(minimum, maximum);
    box->setValue(value);
    return box;
}

} // namespace

// Fills the widgets first and connects them last, so the handlers don't run on half-built pages.
// The closing kindChanged call does the first fill, which means the reader may already be called
// before the constructor returns.
ThematicDialog::ThematicDialog(const render::TableLayer &layer, bool expressions, Reader reader, QWidget *parent)
    : AnsweredDialog(parent), m_layer(layer), m_expressions(expressions), m_reader(std::move(reader))
{
    setWindowTitle(tr("Тематическая карта"));
    const dp::TableSchema schema = layer.tableSchema();
    m_plain = plainAttributeNames(schema);
    // Keeps the order of m_plain. A name the schema can't resolve gives a negative index and is
    // left out of the numeric list.
    for (const QString &name : qAsConst(m_plain)) {
        const int index = schema.tryIndexOf(name);
        if (index >= 0 && dp::SimpleAttributeDefinition::isNumberType(schema.attribute(index).type()))
            m_numeric.append(name);
    }

    auto *layout = new QVBoxLayout(this);
    auto *top = new QFormLayout;
    layout->addLayout(top);
    m_kind = new QComboBox(this);
    // kind() casts the index of the chosen entry straight to Kind, so these entries must stay in
    // the order of that enum.
    m_kind->addItems({tr("Диапазоны"), tr("Отдельные значения"), tr("Круговые диаграммы"), tr("Столбчатые диаграммы"),
                      tr("Размерные символы"), tr("Плотность точек")});
    top->addRow(tr("Вид:"), m_kind);
    m_field = new QComboBox(this);
    top->addRow(tr("Поле:"), m_field);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages);

    // Ranges and individual values.
    auto *classes = new QWidget(m_pages);
    auto *classForm = new QFormLayout(classes);
    m_ranges = spinBox(1, 64, 5, classes);
    classForm->addRow(tr("Число диапазонов:"), m_ranges);
    m_split = new QComboBox(classes);
    // recompute casts this index to TypeSplitting, and takeSettings and boundEdited set it from
    // the same enum. A new entry has to sit at the position of its enum value.
    m_split->addItems({tr("Равные интервалы"), tr("Равное число объектов"), tr("Стандартное отклонение"), tr("Вручную")});
    classForm->addRow(tr("Разбиение:"), m_split);
    m_colourMode = new QComboBox(classes);
    // Read back as ColourMode by colorGenerator, so the order of entries is tied to that enum too.
    m_colourMode->addItems({tr("Два цвета"), tr("Три цвета"), tr("Радуга"), tr("Оттенки серого"), tr("Один тон")});
    classForm->addRow(tr("Цвета:"), m_colourMode);
    m_firstColour = new ColorButton(classes, QColor(0xff, 0xff, 0xb2));
    m_lastColour = new ColorButton(classes, QColor(0xbd, 0x00, 0x26));
    m_breakColour = new ColorButton(classes, QColor(0xfd, 0x8d, 0x3c));
    classForm->addRow(tr("Первый цвет:"), m_firstColour);
    classForm->addRow(tr("Последний цвет:"), m_lastColour);
    classForm->addRow(tr("Средний цвет:"), m_breakColour);
    m_classes = new QTableWidget(classes);
    m_classes->verticalHeader()->hide();
    m_classes->horizontalHeader()->setStretchLastSection(true);
    classForm->addRow(m_classes);
    m_shownNote = new QLabel(classes);
    m_shownNote->setObjectName(QStringLiteral("shownClasses"));
    m_shownNote->hide();
    classForm->addRow(m_shownNote);
    m_pages->addWidget(classes);

    // Charts.
    auto *charts = new QWidget(m_pages);
    auto *chartForm = new QFormLayout(charts);
    // Charts don't use m_field: the checked names here become their fields. The list is built once
    // from the numeric fields and isn't refilled when the kind changes.
    m_chartFields = new QListWidget(charts);
    for (const QString &name : qAsConst(m_numeric)) {
        auto *item = new QListWidgetItem(name, m_chartFields);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    chartForm->addRow(tr("Поля:"), m_chartFields);
    m_chartSize = spinBox(4, 500, 24, charts);
    m_chartSize->setSuffix(tr(" пт"));
    chartForm->addRow(tr("Размер:"), m_chartSize);
    m_stacked = new QCheckBox(tr("Столбцы друг на друге"), charts);
    chartForm->addRow(m_stacked);
    m_pages->addWidget(charts);

    // Graduated symbols.
    auto *symbols = new QWidget(m_pages);
    auto *symbolForm = new QFormLayout(symbols);
    // The two heights aren't linked while editing. createLayer raises the larger one to the
    // smaller if they cross.
    m_minHeight = spinBox(1, 500, 4, symbols);
    m_maxHeight = spinBox(1, 500, 24, symbols);
    m_minHeight->setSuffix(tr(" пт"));
    m_maxHeight->setSuffix(tr(" пт"));
    symbolForm->addRow(tr("Наименьшая высота:"), m_minHeight);
    symbolForm->addRow(tr("Наибольшая высота:"), m_maxHeight);
    m_symbolColour = new ColorButton(symbols, Qt::red);
    symbolForm->addRow(tr("Цвет символа:"), m_symbolColour);
    m_pages->addWidget(symbols);

    // Dot density.
    auto *density = new QWidget(m_pages);
    auto *densityForm = new QFormLayout(density);
    m_dotColour = new ColorButton(density, Qt::black);
    densityForm->addRow(tr("Цвет точек:"), m_dotColour);
    m_dotSize = new QDoubleSpinBox(density);
    m_dotSize->setRange(0.1, 50);
    m_dotSize->setSingleStep(0.5);
    m_dotSize->setValue(1.5);
    m_dotSize->setSuffix(tr(" пт"));
    densityForm->addRow(tr("Размер точки:"), m_dotSize);
    m_dotsForMaximum = spinBox(1, 100000, 100, density);
    densityForm->addRow(tr("Точек для наибольшего значения:"), m_dotsForMaximum);
    m_pages->addWidget(density);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Connected only now, after the widgets have their starting values, otherwise each setValue or
    // addItems above could start a recompute.
    connect(m_kind, qOverload<int>(&QComboBox::currentIndexChanged), this, &ThematicDialog::kindChanged);
    connect(m_field, qOverload<int>(&QComboBox::currentIndexChanged), this, &ThematicDialog::fieldChanged);
    connect(m_ranges, qOverload<int>(&QSpinBox::valueChanged), this, &ThematicDialog::recompute);
    connect(m_split, qOverload<int>(&QComboBox::currentIndexChanged), this, &ThematicDialog::recompute);
    connect(m_colourMode, qOverload<int>(&QComboBox::currentIndexChanged), this, &ThematicDialog::recompute);
    for (ColorButton *button : {m_firstColour, m_lastColour, m_breakColour})
        connect(button, &ColorButton::colorChanged, this, &ThematicDialog::recompute);
    // cellChanged also fires when code sets an item, which is why fillClassTable blocks the
    // table's signals while it writes.
    connect(m_classes, &QTableWidget::cellChanged, this, &ThematicDialog::boundEdited);
    kindChanged();
}

ThematicDialog::~ThematicDialog() = default;

// A combo box without a selection reports -1; it is taken as the first kind.
ThematicDialog::Kind ThematicDialog::kind() const
{
    return Kind(qMax(m_kind->currentIndex(), 0));
}

// Selecting another entry runs fieldChanged, and so the reader, before this returns. The result
// says only that the name is in the list, not that its values were read. Choosing the field that
// is already current sends no signal and reads nothing.
bool ThematicDialog::chooseField(const QString &name)
{
    const int index = m_field->findText(name);
    if (index >= 0)
        m_field->setCurrentIndex(index);
    return index >= 0;
}

// Changes several combo boxes under m_filling, so their signals do nothing, and then calls
// fieldChanged once. Without the flag, clearing and refilling the field list could call the reader
// for entries that are only passing through.
void ThematicDialog::kindChanged()
{
    const Kind chosen = kind();
    const bool classes = chosen == Ranges || chosen == Individual;
    // Ranges and individual values share the first page, pies and bars the second.
    m_pages->setCurrentIndex(classes ? ClassesPage : chosen == Symbols ? SymbolPage : chosen == Density ? DensityPage : ChartPage);
    m_field->setEnabled(chosen != Pie && chosen != Bar);
    m_stacked->setEnabled(chosen == Bar);
    m_ranges->setEnabled(chosen == Ranges);
    m_split->setEnabled(chosen == Ranges);
    // Values by their own hues, ranges along a gradient.
    m_filling = true;
    m_colourMode->setCurrentIndex(chosen == Individual ? Rainbow : TwoColours);
    // The field is carried over by name, since its index can differ between the two lists. For
    // example, a text field chosen for individual values isn't among the numeric fields, so
    // findText gives -1 and the first entry is taken instead.
    const QString before = m_field->currentText();
    m_field->clear();
    m_field->addItems(chosen == Individual ? m_plain : m_numeric);
    if (m_expressions)
        m_field->addItem(tr("Выражение..."));
    m_field->setCurrentIndex(qMax(m_field->findText(before), 0));
    m_filling = false;
    // Values belong to the former choice. With m_lastField at -1, a read that is given up now has
    // no earlier field to go back to, and the list ends without a selection.
    m_values.reset();
    m_lastField = -1;
    fieldChanged();
}

// Replaces the values by those of the chosen field, or puts the earlier choice back if the reader
// returns nothing. It does nothing for charts, whose field list is disabled, so their m_values
// stays empty after a kind change.
void ThematicDialog::fieldChanged()
{
    if (m_filling || m_field->currentIndex() < 0 || !m_field->isEnabled())
        return;
    // The expression entry is the last one when m_expressions is set. The reader gets an empty
    // name for it instead of the entry's caption.
    const bool expression = m_expressions && m_field->currentIndex() == m_field->count() - 1;
    std::optional<Values> read = m_reader ? m_reader(expression ? QString() : m_field->currentText()) : std::nullopt;
    if (!read) {
        // Given up: the field read before stays.
        m_filling = true;
        // The combo box already shows the new choice, so it is set back to match m_values.
        // m_filling keeps this from starting another read.
        m_field->setCurrentIndex(m_lastField);
        m_filling = false;
        if (m_lastField < 0)
            m_values.reset();
        recompute();
        return;
    }
    m_values = std::move(read);
    m_lastField = m_field->currentIndex();
    // Marks are by position, and position 2 of the new field is a different class from position 2
    // of the old one. They have to go before recompute, which would otherwise carry old styles
    // over.
    m_assigned.clear();
    recompute();
}

// Selects the field or expression an existing map was made with. Returns true only if m_values
// then holds its values; it is false for a name missing from the list, a read that was given up,
// or an expression when expressions aren't offered.
bool ThematicDialog::takeSource(const render::ThematicValueSource &source)
{
    if (source.expression().isEmpty()) {
        const int index = m_field->findText(source.attributeName());
        if (index < 0)
            return false;
        if (index != m_field->currentIndex()) {
            // Runs fieldChanged at once. That sets m_lastField to the new index only after a
            // successful read, so comparing the two tells success from a read given up.
            m_field->setCurrentIndex(index);
            return m_lastField == index;
        }
        return m_values.has_value();
    }
    if (!m_expressions)
        return false;
    // The values computed when the map was made.
    QList<QVariant> values;
    // Only the values go into the list used for classes; their feature ids stay available in the
    // source, which is stored beside them.
    for (const auto &[id, value] : source.featureValues())
        values.append(value);
    // Selecting the entry in the normal way would ask the reader for an expression again, although
    // the values are already at hand. The state fieldChanged would have set is therefore written
    // here.
    m_filling = true;
    m_field->setCurrentIndex(m_field->count() - 1);
    m_filling = false;
    m_lastField = m_field->currentIndex();
    m_values = Values{source, values};
    return true;
}

// Loads an existing thematic layer into the widgets, branching on its class. Each branch sets the
// kind first, since kindChanged resets the values and the colour mode and would undo settings
// loaded earlier. A layer of another class changes nothing.
void ThematicDialog::takeSettings(const render::ThematicLayer &thematic)
{
    // Marks the first count classes as having a chosen style, so that recompute copies their
    // styles instead of colouring them afresh.
    const auto keepStyles = [this](int count) {
        m_assigned.clear();
        for (int i = 0; i < count; ++i)
            m_assigned.append(true);
    };
    if (const auto *ranges = qobject_cast<const render::RangeThematicLayer *>(&thematic)) {
        const render::RangeThematicStyleProvider &provider = ranges->styleProvider();
        m_kind->setCurrentIndex(Ranges);
        if (!takeSource(provider.source()))
            return;
        m_filling = true;
        m_ranges->setValue(provider.rangesCount());
        // By hand is selected just for the recompute below: in that mode it copies the bounds from
        // m_rangeProvider rather than keeping newly split ones. The real split type is shown
        // afterwards with m_filling set, so that showing it doesn't split the values again.
        m_split->setCurrentIndex(render::RangeThematicStyleProvider::ByHand);
        m_filling = false;
        // The bounds and styles as they were; another split type or count recomputes them.
        m_rangeProvider = provider;
        keepStyles(provider.rangesCount());
        recompute();
        m_filling = true;
        m_split->setCurrentIndex(provider.typeSplitting());
        m_filling = false;
    } else if (const auto *individual = qobject_cast<const render::IndividualThematicLayer *>(&thematic)) {
        m_kind->setCurrentIndex(Individual);
        // The layer offers name, expression and values separately, so they are put together into
        // the source takeSource expects.
        const render::ThematicValueSource source =
            individual->expression().isEmpty()
                ? render::ThematicValueSource(individual->attributeName())
                : render::ThematicValueSource(individual->expression(), individual->featureValues());
        if (!takeSource(source))
            return;
        // The styles go straight into the table without recompute, which would build the list anew
        // from the values just read. The classes therefore show as the layer had them.
        m_valueStyles = individual->valueStyles();
        keepStyles(m_valueStyles.size());
        fillClassTable();
    } else if (const auto *pies = qobject_cast<const render::PieThematicLayer *>(&thematic)) {
        m_kind->setCurrentIndex(Pie);
        // Sets the unlisted fields to unchecked as well, so checks made earlier in the dialog
        // don't mix with those of the layer.
        for (int i = 0; i < m_chartFields->count(); ++i)
            m_chartFields->item(i)->setCheckState(
                pies->styleProvider().requiredAttributes().contains(m_chartFields->item(i)->text()) ? Qt::Checked
                                                                                                    : Qt::Unchecked);
        // The box holds whole numbers from 4 to 500, and a size outside that range is clamped.
        m_chartSize->setValue(int(pies->styleProvider().size()));
    } else if (const auto *bars = qobject_cast<const render::BarThematicLayer *>(&thematic)) {
        m_kind->setCurrentIndex(Bar);
        for (int i = 0; i < m_chartFields->count(); ++i)
            m_chartFields->item(i)->setCheckState(
                bars->styleProvider().requiredAttributes().contains(m_chartFields->item(i)->text()) ? Qt::Checked
                                                                                                    : Qt::Unchecked);
        m_chartSize->setValue(int(bars->styleProvider().size()));
        m_stacked->setChecked(bars->styleProvider().isStacked());
    } else if (const auto *symbols = qobject_cast<const render::SymbolThematicLayer *>(&thematic)) {
        const render::SymbolThematicStyleProvider &provider = symbols->styleProvider();
        m_kind->setCurrentIndex(Symbols);
        // The result isn't needed here: the heights and colour below don't depend on the values
        // and are taken over either way.
        takeSource(provider.source());
        m_minHeight->setValue(provider.minHeight());
        m_maxHeight->setValue(provider.maxHeight());
        if (provider.defaultStyle())
            m_symbolColour->setColor(provider.defaultStyle()->color());
    } else if (const auto *dots = qobject_cast<const render::DensityThematicLayer *>(&thematic)) {
        const render::DensityThematicStyleProvider &provider = dots->styleProvider();
        m_kind->setCurrentIndex(Density);
        takeSource(provider.source());
        m_dotColour->setColor(provider.densityStyleParam().color);
        // The box is in points, so a size stored in another unit is converted first. One number
        // stands for the dot, and the height is used.
        m_dotSize->setValue(provider.densityStyleParam().size.convertedTo(render::Unit::point()).height());
        m_dotsForMaximum->setValue(provider.densitySizeParam().pointsForMaximum);
    }
}

// Builds a generator for count classes from the chosen colour mode. Which colour buttons a mode
// reads must match what recompute enables: rainbow and grey read none, monotone only the last one.
std::shared_ptr<const render::ThematicColorGenerator> ThematicDialog::colorGenerator(int count) const
{
    std::unique_ptr<render::AutomaticColorMode> mode;
    const QColor first = m_firstColour->color();
    const QColor last = m_lastColour->color();
    switch (ColourMode(m_colourMode->currentIndex())) {
    case ThreeColours:
        // The middle colour falls on class (count - 1) / 2 in whole numbers: class 2 of 5, but
        // class 1 of 4, counting from 0. With no classes the division gives -1 / 2 = 0, so the
        // index doesn't turn negative.
        mode = std::make_unique<render::ThreeColorGradientMode>(count, (count - 1) / 2, false, first, last,
                                                                m_breakColour->color());
        break;
    case Rainbow:
        mode = std::make_unique<render::RainbowColorMode>(count, render::RainbowColorMode::Alternating, 0.0, 0.67, 0.92);
        break;
    case Grey:
        mode = std::make_unique<render::GrayMode>(count, 230, 40);
        break;
    case Monotone:
        mode = std::make_unique<render::MonotoneGradientMode>(count, last, 255, 110);
        break;
    case TwoColours:
        mode = std::make_unique<render::TwoColorGradientMode>(count, false, first, last);
        break;
    }
    return std::make_shared<const render::ThematicColorGenerator>(std::move(mode));
}

// Rebuilds the classes of the current kind from m_values and the widgets, keeping styles marked in
// m_assigned. The new state is put together aside and stored at the end, because the old one is
// still read along the way. For the other kinds it only updates the buttons and empties the table.
void ThematicDialog::recompute()
{
    if (m_filling)
        return;
    const Kind chosen = kind();
    // The comparison relies on the two-colour and three-colour modes being the first two entries.
    m_firstColour->setEnabled(m_colourMode->currentIndex() <= ThreeColours);
    m_breakColour->setEnabled(m_colourMode->currentIndex() == ThreeColours);
    m_lastColour->setEnabled(m_colourMode->currentIndex() != Rainbow && m_colourMode->currentIndex() != Grey);
    if (chosen == Ranges) {
        // Without values the provider gets an empty source and no numbers, and the code below
        // still runs, so the table follows the chosen number of ranges.
        render::RangeThematicStyleProvider provider(m_values ? m_values->source : render::ThematicValueSource());
        QVector<double> numbers;
        if (m_values)
            for (const QVariant &value : qAsConst(m_values->values))
                if (double number = 0; numberOf(value, &number))
                    numbers.append(number);
        provider.initValues(numbers);
        provider.initIntervals(m_ranges->value());
        const auto type = render::RangeThematicStyleProvider::TypeSplitting(m_split->currentIndex());
        provider.setTypeSplitting(type);
        // By hand the bounds are the table's as typed.
        const bool byHand = type == render::RangeThematicStyleProvider::ByHand;
        // Carries over what must survive before the split runs: bounds when splitting by hand,
        // styles where m_assigned is set. value(i) gives false past the end of the list, so
        // classes that were just added count as unassigned.
        for (int i = 0; i < provider.rangesCount(); ++i) {
            render::ThematicRangeStyleParam param = provider.thematicStyleParam(i);
            const render::ThematicRangeStyleParam old = m_rangeProvider.thematicStyleParam(i);
            if (byHand && i < m_rangeProvider.rangesCount()) {
                param.low = old.low;
                param.high = old.high;
            }
            if (m_assigned.value(i)) {
                param.style = old.style;
                param.styleAssigned = true;
            }
            provider.setThematicStyleParam(i, param);
        }
        const auto generator = colorGenerator(provider.rangesCount());
        provider.resetColorGenerator(generator);
        provider.splitValuesToIntervals();
        // Styles the plug-ins' pages edit.
        for (int i = 0; i < provider.rangesCount(); ++i)
            if (!m_assigned.value(i)) {
                render::ThematicRangeStyleParam param = provider.thematicStyleParam(i);
                param.style = classColourStyle(generator->color(i));
                provider.setThematicStyleParam(i, param);
            }
        // m_rangeProvider still has the former count here. Going from 5 to 7 ranges with a largest
        // value of 90 gives classes 5 and 6, counted from 0, both bounds at 90, ready to be typed
        // over.
        if (byHand && m_rangeProvider.rangesCount() < provider.rangesCount() && !numbers.isEmpty()) {
            // New classes typed by hand start empty at the top of the values.
            const double top = *std::max_element(numbers.begin(), numbers.end());
            for (int i = m_rangeProvider.rangesCount(); i < provider.rangesCount(); ++i) {
                render::ThematicRangeStyleParam param = provider.thematicStyleParam(i);
                param.low = param.high = top;
                provider.setThematicStyleParam(i, param);
            }
        }
        // Only now replaced: the loops above needed the old bounds, styles and count.
        m_rangeProvider = provider;
    } else if (chosen == Individual) {
        // Each distinct value becomes one class, in sorted order. Marks and old styles are matched
        // to these classes by position, not by value.
        const QList<QVariant> values = m_values ? ThematicBuilder::sortedDistinct(m_values->values) : QList<QVariant>();
        const auto generator = colorGenerator(values.size());
        render::IndividualThematicLayer::ValueStyles styles;
        for (int i = 0; i < values.size(); ++i)
            styles.append({values[i], m_assigned.value(i) ? m_valueStyles.value(i).second
                                                         : classColourStyle(generator->color(i))});
        m_valueStyles = styles;
    }
    fillClassTable();
}

// Rewrites the whole table from m_rangeProvider or m_valueStyles; for kinds without classes it
// ends up with no rows. Only the first MaxShownClasses get a row, while the providers keep the
// rest, so a row limit here doesn't shorten the map.
void ThematicDialog::fillClassTable()
{
    const bool ranges = kind() == Ranges;
    const int classes = ranges ? m_rangeProvider.rangesCount() : kind() == Individual ? m_valueStyles.size() : 0;
    const int rows = qMin(classes, int(MaxShownClasses));
    m_shownNote->setVisible(rows < classes);
    m_shownNote->setText(tr("Показаны первые %1 из %2 классов; карта покажет все").arg(rows).arg(classes));
    // Setting an item would otherwise reach boundEdited, which takes it for typing and switches
    // the split to by hand.
    const QSignalBlocker blocker(m_classes);
    m_classes->clear();
    m_classes->setColumnCount(ranges ? 3 : 2);
    m_classes->setHorizontalHeaderLabels(ranges ? QStringList{tr("От"), tr("До"), tr("Стиль")}
                                                : QStringList{tr("Значение"), tr("Стиль")});
    m_classes->setRowCount(rows);
    // Gives every shown row an entry in m_assigned. It only grows the list, so marks set earlier
    // stay.
    while (m_assigned.size() < rows)
        m_assigned.append(false);
    for (int row = 0; row < rows; ++row) {
        render::StylePtr style;
        if (ranges) {
            const render::ThematicRangeStyleParam param = m_rangeProvider.thematicStyleParam(row);
            // Shows at most ten significant digits in the user's locale; the stored bound keeps
            // its full precision until that very cell is edited. boundEdited reads the text with
            // the same locale.
            m_classes->setItem(row, 0, new QTableWidgetItem(QLocale().toString(param.low.toDouble(), 'g', 10)));
            m_classes->setItem(row, 1, new QTableWidgetItem(QLocale().toString(param.high.toDouble(), 'g', 10)));
            style = param.style;
        } else {
            const QVariant &value = m_valueStyles[row].first;
            // An empty value is a class of its own and gets a caption, as it would otherwise look
            // like a blank cell. Values come from the data, so their cells can't be edited, unlike
            // bounds.
            auto *item = new QTableWidgetItem(value.isNull() ? tr("(пусто)") : value.toString());
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            m_classes->setItem(row, 0, item);
            style = m_valueStyles[row].second;
        }
        auto *button = new QPushButton(m_classes);
        button->setIcon(sampleIcon(style));
        button->setIconSize(QSize(32, 16));
        // The row is captured by value, so each button keeps the number of its own class after the
        // loop has moved on.
        connect(button, &QPushButton::clicked, this, [this, row] { editClassStyle(row); });
        m_classes->setCellWidget(row, ranges ? 2 : 1, button);
    }
}

// Gives null for kinds without classes, and for individual values also for a row outside the list.
render::StylePtr ThematicDialog::classStyle(int row) const
{
    if (kind() == Ranges)
        return m_rangeProvider.thematicStyleParam(row).style;
    return kind() == Individual ? m_valueStyles.value(row).second : nullptr;
}

// Stores the style and marks the class, so later recomputes keep it through changes of colours or
// split. A null style, a negative row or a row past the last class is ignored.
void ThematicDialog::setClassStyle(int row, const render::StylePtr &style)
{
    if (row < 0 || !style)
        return;
    if (kind() == Ranges && row < m_rangeProvider.rangesCount()) {
        render::ThematicRangeStyleParam param = m_rangeProvider.thematicStyleParam(row);
        param.style = style;
        param.styleAssigned = true;
        m_rangeProvider.setThematicStyleParam(row, param);
    } else if (kind() == Individual && row < m_valueStyles.size()) {
        m_valueStyles[row].second = style;
    } else {
        return;
    }
    // A row beyond the shown ones may have no entry yet, since fillClassTable extends the list
    // only to the number of rows in the table.
    while (m_assigned.size() <= row)
        m_assigned.append(false);
    m_assigned[row] = true;
    const int column = kind() == Ranges ? 2 : 1;
    // Only the icon is changed. Refilling the table would replace the button whose click is still
    // being handled when the call comes from editClassStyle. A class without a row has no button,
    // and the cast gives null.
    if (auto *button = qobject_cast<QPushButton *>(m_classes->cellWidget(row, column)))
        button->setIcon(sampleIcon(style));
}

// Makes one style that covers points, lines and polygons, keyed by geometry class, so a class can
// be drawn whichever of these a feature has. Without the style service it falls back to the plain
// style of the individual layer.
render::StylePtr ThematicDialog::classColourStyle(const QColor &colour)
{
    auto *family = serviceLocator.get<render::TorvelStyleService>();
    if (!family)
        return render::IndividualThematicLayer::colourStyle(colour);
    // Solid pens and brushes, a filled circle of the family's symbols.
    constexpr int Solid = 2;
    constexpr int Circle = 34;
    auto collection = std::make_shared<render::CollectionStyle>();
    collection->setStyle(QString::fromLatin1(render::PointGeometryClass::Id), family->createPointStyle(Circle, colour, 10));
    collection->setStyle(QString::fromLatin1(render::LinearGeometryClass::Id),
                         family->createLineStringStyle(Solid, colour, render::UnitValue(render::Unit::pixel(), 2)));
    // The class colour goes into the fill here, while the outline is black for each class.
    collection->setStyle(QString::fromLatin1(render::PolygonalGeometryClass::Id),
                         family->createTorvelPolygonStyle(Solid, Qt::black, render::UnitValue(render::Unit::pixel(), 1),
                                                          Solid, colour, Qt::transparent));
    return collection;
}

// Opens a modal editor for one class. A null style, or one that isn't a collection, has nothing
// the editor can take, and the click is ignored.
void ThematicDialog::editClassStyle(int row)
{
    const auto current = std::dynamic_pointer_cast<render::CollectionStyle>(classStyle(row));
    if (!current)
        return;
    AnsweredDialog dialog(this);
    dialog.setWindowTitle(tr("Стиль класса"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *editor = new StyleCollectionEditor(&dialog);
    // The editor works on a copy. The current style is shared with the provider or list, so
    // editing it directly would change the class even after Cancel.
    editor->setStyle(render::clonedStyle(current));
    layout->addWidget(editor);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() == QDialog::Accepted && editor->style())
        setClassStyle(row, editor->style());
}

// Takes a bound the user typed into the provider. Text the locale can't read as a number leaves
// the bound unchanged, and the refill at the end puts the old number back in the cell.
void ThematicDialog::boundEdited(int row, int column)
{
    if (kind() != Ranges || column > 1 || row >= m_rangeProvider.rangesCount())
        return;
    bool ok = false;
    const double number = QLocale().toDouble(m_classes->item(row, column)->text(), &ok);
    render::ThematicRangeStyleParam param = m_rangeProvider.thematicStyleParam(row);
    // Column 0 is the lower bound and column 1 the upper; the style column was turned away above.
    if (ok)
        (column == 0 ? param.low : param.high) = number;
    m_rangeProvider.setThematicStyleParam(row, param);
    // A typed bound makes every bound the user's.
    {
        // The change of split type would otherwise run recompute. The provider already has the new
        // bound, so its type is set directly below instead.
        const QSignalBlocker blocker(m_split);
        m_split->setCurrentIndex(render::RangeThematicStyleProvider::ByHand);
    }
    m_rangeProvider.setTypeSplitting(render::RangeThematicStyleProvider::ByHand);
    if (!ok)
        fillClassTable();
}

// Names come in list order, whatever order they were checked in.
QStringList ThematicDialog::checkedChartFields() const
{
    QStringList names;
    for (int i = 0; i < m_chartFields->count(); ++i)
        if (m_chartFields->item(i)->checkState() == Qt::Checked)
            names.append(m_chartFields->item(i)->text());
    return names;
}

// Builds the layer from the current state and hands it to the caller. Null means there was nothing
// to build from, such as no table, no checked fields or no values read, or that reading was
// stopped; only the last sets *cancelled. The pointer may be null if the caller doesn't need to
// tell them apart.
std::unique_ptr<render::ThematicLayer> ThematicDialog::createLayer(bool *cancelled) const
{
    if (cancelled)
        *cancelled = false;
    const std::shared_ptr<dp::Table> &table = m_layer.table();
    if (!table)
        return nullptr;
    const Kind chosen = kind();
    if (chosen == Pie || chosen == Bar) {
        const QStringList fields = checkedChartFields();
        if (fields.isEmpty())
            return nullptr;
        // The largest total sizes every chart: read behind a progress dialog.
        const auto largest = [&](const render::DiagramThematicStyleProvider &provider) -> std::optional<double> {
            double maximum = 0;
            const ProgressSpec progress(tr("Чтение значений полей %1").arg(fields.join(QStringLiteral(", "))),
                                        parentWidget(), ProgressSpec::Cancelable, tr("Тематическая карта"));
            // A false result is treated as the user stopping the scan. A maximum from part of the
            // table would size the charts wrongly, so it is dropped.
            if (!scanTableWithProgress(*table, fields, progress, [&](const dp::Feature &feature) {
                    maximum = qMax(maximum, provider.chartTotal(provider.values(feature)));
                })) {
                if (cancelled)
                    *cancelled = true;
                return std::nullopt;
            }
            return maximum;
        };
        if (chosen == Pie) {
            // The order matters: the fields first, then the scan that uses them, then the maximum
            // it found. The bars below follow the same steps.
            render::PieThematicStyleProvider provider;
            provider.setExpressions(fields);
            provider.setSize(m_chartSize->value());
            const std::optional<double> maximum = largest(provider);
            if (!maximum)
                return nullptr;
            provider.setMaximum(*maximum);
            return std::make_unique<render::PieThematicLayer>(table, std::move(provider));
        }
        render::BarThematicStyleProvider provider;
        provider.setExpressions(fields);
        provider.setSize(m_chartSize->value());
        provider.setIsStacked(m_stacked->isChecked());
        const std::optional<double> maximum = largest(provider);
        if (!maximum)
            return nullptr;
        provider.setMaximum(*maximum);
        return std::make_unique<render::BarThematicLayer>(table, std::move(provider));
    }
    // The remaining kinds rest on values read earlier. If that read was given up there is no
    // source to build from.
    if (!m_values)
        return nullptr;
    const render::ThematicValueSource &source = m_values->source;
    QVector<double> numbers;
    for (const QVariant &value : qAsConst(m_values->values))
        if (double number = 0; numberOf(value, &number))
            numbers.append(number);
    switch (chosen) {
    case Ranges:
        // Passed on as it stands, since recompute, boundEdited and setClassStyle each write their
        // changes into this provider.
        return std::make_unique<render::RangeThematicLayer>(table, m_rangeProvider);
    case Individual:
        // A field is given by name alone. For an expression the layer also receives the values
        // already computed for the features.
        if (source.expression().isEmpty())
            return std::make_unique<render::IndividualThematicLayer>(table, source.attributeName(), m_valueStyles);
        return std::make_unique<render::IndividualThematicLayer>(table, source.expression(), source.featureValues(),
                                                                 m_valueStyles);
    case Symbols: {
        render::SymbolThematicStyleProvider provider(source);
        provider.setMinHeight(m_minHeight->value());
        // A smallest height of 30 with a largest of 24 gives 30 for both, so the range isn't
        // turned upside down.
        provider.setMaxHeight(qMax(m_maxHeight->value(), m_minHeight->value()));
        provider.setDefaultStyle(std::make_shared<render::PointStyleImpl>(m_symbolColour->color()));
        // Without numbers there is no smallest or largest element to dereference, so the provider
        // keeps the limits it has.
        if (!numbers.isEmpty())
            provider.setLimitsValues({*std::min_element(numbers.begin(), numbers.end()),
                                      *std::max_element(numbers.begin(), numbers.end())});
        return std::make_unique<render::SymbolThematicLayer>(table, std::move(provider));
    }
    case Density: {
        render::DensityThematicStyleProvider provider(source);
        provider.setDensityStyleParam({m_dotColour->color(), render::UnitSize(render::Unit::point(), m_dotSize->value())});
        // With no numbers the maximum is passed as a null value rather than 0, which would look
        // like a real one.
        provider.setDensitySizeParam(
            {m_dotsForMaximum->value(),
             numbers.isEmpty() ? QVariant() : QVariant(*std::max_element(numbers.begin(), numbers.end()))});
        return std::make_unique<render::DensityThematicLayer>(table, std::move(provider));
    }
    // Pies and bars have returned above, so they don't get this far.
    default:
        return nullptr;
    }
}

} // namespace norvia::gui
