/*
 * Three modal dialogs that edit a report's page setup, one report item and a legend block. Each
 * constructor copies the current values into members and fills the widgets from them, and the
 * caller reads the result after acceptance through setup(), item() or apply(). These start from
 * the stored copy and overwrite what the widgets show, so values without a widget survive. The
 * report itself is not changed here, which makes Cancel a matter of not reading the result.
 */
#include <norvia/gui/ReportDialogs.h>

#include <norvia/dp/AttributeDefinition.h>
#include <norvia/dp/Table.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/StyleEditorDialog.h>
#include <norvia/render/SimpleStyles.h>
#include <norvia/render/ReportLayout.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace norvia::gui {

namespace {

// One entry of the paper list. The size is stored upright, because the orientation is a separate
// choice in the dialog.
struct Paper
{
    const char *name;
    QSizeF size;
};
// Portrait sizes in millimetres.
const Paper Papers[] = {{"A3", {297, 420}}, {"A4", {210, 297}}, {"A5", {148, 210}}, {"Letter", {215.9, 279.4}}};

// Makes a box that shows a millimetre value in the report's unit; unit is the millimetres in one
// such unit, so 50.8 mm with 25.4 shows 2.00. The caller multiplies by the same number when
// reading. The range is set before the value, since a spin box clamps to its range at that moment
// and the default one starts at 0.
QDoubleSpinBox *lengthBox(double value, double unit, QWidget *parent)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setDecimals(2);
    box->setRange(-10000, 10000);
    box->setValue(value / unit);
    return box;
}

void addButtons(QDialog *dialog, QVBoxLayout *layout)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
}

// "Выше" and "Ниже" under a list: they move its current row by one.
QHBoxLayout *rowMoveButtons(QListWidget *list, const QString &upText, const QString &downText, QWidget *parent)
{
    auto *moves = new QHBoxLayout;
    auto *up = new QPushButton(upText, parent);
    auto *down = new QPushButton(downText, parent);
    moves->addWidget(up);
    moves->addWidget(down);
    // The lambda copies the list pointer and is connected with the parent as context, so the
    // connection ends with the parent.
    const auto move = [list](int by) {
        const int row = list->currentRow();
        // Without a current row the index is -1. In a list of three, row 2 moved down would be row
        // 3, which is out of range, so nothing happens.
        if (row < 0 || row + by < 0 || row + by >= list->count())
            return;
        // takeItem() passes ownership to this code until insertItem() gives it back. The same item
        // object moves, so its check state and its user data go with it.
        QListWidgetItem *taken = list->takeItem(row);
        list->insertItem(row + by, taken);
        // Taking the item changed the current row; setting it again lets repeated clicks carry the
        // same item on.
        list->setCurrentRow(row + by);
    };
    QObject::connect(up, &QPushButton::clicked, parent, [move] { move(-1); });
    QObject::connect(down, &QPushButton::clicked, parent, [move] { move(1); });
    return moves;
}

} // namespace

// Fills the widgets from a copy of the report's setup. The paper is looked up upright and its
// orientation shown apart: 420 × 297 becomes 297 × 420, which selects A3 with the landscape entry.
// The margins are shown in millimetres whatever the report's unit is.
ReportSetupDialog::ReportSetupDialog(const render::Report &report, QWidget *parent)
    : QDialog(parent), m_start(report.setup())
{
    setWindowTitle(tr("Свойства отчёта"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    m_name = new QLineEdit(report.name(), this);
    form->addRow(tr("Название:"), m_name);
    m_paper = new QComboBox(this);
    const QSizeF portrait = m_start.paper.width() > m_start.paper.height() ? m_start.paper.transposed() : m_start.paper;
    int current = -1;
    for (const Paper &paper : Papers) {
        // Half a millimetre of tolerance, so sizes that went through a unit conversion or a
        // printer driver still match their named paper.
        if (std::abs(paper.size.width() - portrait.width()) < 0.5 && std::abs(paper.size.height() - portrait.height()) < 0.5)
            current = m_paper->count();
        m_paper->addItem(QString::fromLatin1(paper.name), paper.size);
    }
    // A size that fits no entry gets its own at the end of the list, so that accepting the dialog
    // untouched keeps it.
    if (current < 0) {
        current = m_paper->count();
        m_paper->addItem(tr("%1 × %2 мм").arg(portrait.width()).arg(portrait.height()), portrait);
    }
    m_paper->setCurrentIndex(current);
    form->addRow(tr("Бумага:"), m_paper);
    m_orientation = new QComboBox(this);
    m_orientation->addItems({tr("Книжная"), tr("Альбомная")});
    // Index 1 is landscape and setup() relies on it. Square paper counts as portrait.
    m_orientation->setCurrentIndex(m_start.paper.width() > m_start.paper.height() ? 1 : 0);
    form->addRow(tr("Ориентация:"), m_orientation);
    // Left, top, right, bottom: the order in which setup() passes the boxes to QMarginsF.
    const double margins[4] = {m_start.margins.left(), m_start.margins.top(), m_start.margins.right(),
                               m_start.margins.bottom()};
    const QString sides[4] = {tr("Поле слева, мм:"), tr("Поле сверху, мм:"), tr("Поле справа, мм:"),
                              tr("Поле снизу, мм:")};
    for (int side = 0; side < 4; ++side) {
        m_margins[side] = lengthBox(margins[side], 1, this);
        // Replaces the wide range of lengthBox(), as a margin can't be negative.
        m_margins[side]->setRange(0, 200);
        form->addRow(sides[side], m_margins[side]);
    }
    m_across = new QSpinBox(this);
    m_across->setRange(1, 50);
    m_across->setValue(m_start.across);
    form->addRow(tr("Страниц по горизонтали:"), m_across);
    m_down = new QSpinBox(this);
    m_down->setRange(1, 50);
    m_down->setValue(m_start.down);
    form->addRow(tr("Страниц по вертикали:"), m_down);
    m_unit = new QComboBox(this);
    // The enum value travels as the entry's data, so setup() doesn't depend on the order of the
    // entries.
    for (render::ReportUnit unit : {render::ReportUnit::Millimetre, render::ReportUnit::Centimetre,
                                    render::ReportUnit::Inch, render::ReportUnit::Point})
        m_unit->addItem(render::unitText(unit), int(unit));
    m_unit->setCurrentIndex(m_unit->findData(int(m_start.unit)));
    form->addRow(tr("Единицы:"), m_unit);
    addButtons(this, layout);
}

ReportSetupDialog::~ReportSetupDialog() = default;

QString ReportSetupDialog::name() const
{
    return m_name->text();
}

render::ReportSetup ReportSetupDialog::setup() const
{
    // Starting from the stored setup keeps the values that have no widget here, such as the fill
    // flag.
    render::ReportSetup setup = m_start;
    QSizeF paper = m_paper->currentData().toSizeF();
    // The list holds upright sizes, so landscape swaps the sides: A4 gives 297 × 210.
    if (m_orientation->currentIndex() == 1)
        paper.transpose();
    setup.paper = paper;
    setup.margins = QMarginsF(m_margins[0]->value(), m_margins[1]->value(), m_margins[2]->value(), m_margins[3]->value());
    setup.across = m_across->value();
    setup.down = m_down->value();
    setup.unit = render::ReportUnit(m_unit->currentData().toInt());
    return setup;
}

// Builds the common rows first and then those of the item's kind: map frame, text or table. An
// index out of range gives a default item through value(). The kind's widgets exist for that kind
// alone, and item() tests their pointers to know which values to read.
ReportItemDialog::ReportItemDialog(const render::Report &report, int index, QWidget *parent)
    : QDialog(parent), m_item(report.items().value(index)), m_unit(render::millimetresPer(report.unit()))
{
    setWindowTitle(tr("Свойства элемента"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    const QString unit = render::unitText(report.unit());
    const double parts[4] = {m_item.rect.left(), m_item.rect.top(), m_item.rect.width(), m_item.rect.height()};
    const QString names[4] = {tr("Слева, %1:"), tr("Сверху, %1:"), tr("Ширина, %1:"), tr("Высота, %1:")};
    for (int part = 0; part < 4; ++part) {
        m_rect[part] = lengthBox(parts[part], m_unit, this);
        form->addRow(names[part].arg(unit), m_rect[part]);
    }
    m_frame = new QCheckBox(tr("Рамка"), this);
    m_frame->setChecked(m_item.frame);
    form->addRow(m_frame);
    m_visible = new QCheckBox(tr("Видимый"), this);
    m_visible->setChecked(m_item.visible);
    form->addRow(m_visible);
    // Geometry items and groups get no style buttons.
    if (!m_item.geometry && !m_item.group) {
        // The frame's and the fill's styles in the style pages of the loaded plug-ins.
        auto *styles = new QHBoxLayout;
        auto *frameStyle = new QPushButton(tr("Стиль рамки..."), this);
        auto *fillStyle = new QPushButton(tr("Заливка..."), this);
        auto *noFill = new QPushButton(tr("Без заливки"), this);
        frameStyle->setObjectName(QStringLiteral("frameStyleButton"));
        fillStyle->setObjectName(QStringLiteral("fillStyleButton"));
        styles->addWidget(frameStyle);
        styles->addWidget(fillStyle);
        styles->addWidget(noFill);
        form->addRow(styles);
        // The style buttons write straight into m_item, not into the report. The change reaches
        // the caller through item(), so cancelling the dialog drops it.
        connect(frameStyle, &QPushButton::clicked, this, [this] {
            StyleEditorDialog editor(m_item.frameStyle ? m_item.frameStyle
                                                       : std::make_shared<render::LineStringStyleImpl>(Qt::black),
                                     QStringLiteral("Linear"), this);
            if (execDialog(editor) == QDialog::Accepted && editor.style()) {
                m_item.frameStyle = editor.style();
                // Choosing a frame style also ticks the frame box, so that the chosen style is put
                // to use.
                m_frame->setChecked(true);
            }
        });
        connect(fillStyle, &QPushButton::clicked, this, [this] {
            StyleEditorDialog editor(m_item.fillStyle ? m_item.fillStyle
                                                      : std::make_shared<render::PolygonFillStyleImpl>(Qt::white),
                                     QStringLiteral("Polygonal"), this);
            if (execDialog(editor) == QDialog::Accepted && editor.style())
                m_item.fillStyle = editor.style();
        });
        connect(noFill, &QPushButton::clicked, this, [this] { m_item.fillStyle = nullptr; });
    }
    if (m_item.isMapFrame()) {
        m_scale = new QDoubleSpinBox(this);
        m_scale->setDecimals(6);
        m_scale->setRange(0, 1e12);
        m_scale->setValue(m_item.mapScale);
        form->addRow(tr("Единиц карты на мм (0 — вся карта):"), m_scale);
        m_centerX = new QDoubleSpinBox(this);
        m_centerY = new QDoubleSpinBox(this);
        for (QDoubleSpinBox *box : {m_centerX, m_centerY}) {
            box->setDecimals(6);
            box->setRange(-1e12, 1e12);
        }
        m_centerX->setValue(m_item.mapCenter.x());
        m_centerY->setValue(m_item.mapCenter.y());
        form->addRow(tr("Центр X:"), m_centerX);
        form->addRow(tr("Центр Y:"), m_centerY);
    } else if (!m_item.text.isEmpty()) {
        m_text = new QPlainTextEdit(m_item.text, this);
        form->addRow(tr("Текст:"), m_text);
        m_family = new QFontComboBox(this);
        m_family->setCurrentFont(m_item.font);
        form->addRow(tr("Шрифт:"), m_family);
        m_points = new QDoubleSpinBox(this);
        m_points->setRange(1, 500);
        // pointSizeF() is -1 for a font that was sized in pixels; the box then starts at 12.
        m_points->setValue(m_item.font.pointSizeF() > 0 ? m_item.font.pointSizeF() : 12);
        form->addRow(tr("Размер, пт:"), m_points);
    } else if (m_item.isTable()) {
        m_columns = new QListWidget(this);
        // The item's columns come first in their own order, then the table's other columns
        // unticked, geometry left out. With the item showing "b" and the table having "a", "b" and
        // a geometry, the list is "b" ticked, then "a". If the table object is gone, the item's
        // own columns are still listed.
        QStringList all = m_item.table.columns;
        if (const auto table = m_item.table.object.lock()) {
            const dp::TableSchema schema = table->tableSchema();
            for (int i = 0; i < schema.count(); ++i)
                if (!dynamic_cast<const dp::GeometryAttributeDefinition *>(&schema.attribute(i))
                    && !all.contains(schema.attribute(i).name()))
                    all.append(schema.attribute(i).name());
        }
        for (const QString &name : all) {
            auto *row = new QListWidgetItem(name, m_columns);
            row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
            row->setCheckState(m_item.table.columns.contains(name) ? Qt::Checked : Qt::Unchecked);
        }
        form->addRow(tr("Колонки:"), m_columns);
        form->addRow(rowMoveButtons(m_columns, tr("Выше"), tr("Ниже"), this));
        m_rowNumbers = new QCheckBox(tr("Номера строк"), this);
        m_rowNumbers->setChecked(m_item.table.rowNumbers);
        form->addRow(m_rowNumbers);
        m_startNumber = new QSpinBox(this);
        m_startNumber->setRange(-1000000, 1000000);
        m_startNumber->setValue(m_item.table.startNumber);
        form->addRow(tr("Первый номер:"), m_startNumber);
        m_firstRow = new QSpinBox(this);
        m_firstRow->setRange(1, 100000000);
        // Rows are stored from 0 and shown from 1; item() subtracts the 1 again.
        m_firstRow->setValue(m_item.table.firstRow + 1);
        form->addRow(tr("Первая строка:"), m_firstRow);
        m_rowCount = new QSpinBox(this);
        m_rowCount->setRange(-1, 100000000);
        m_rowCount->setValue(m_item.table.rowCount);
        form->addRow(tr("Число строк (-1 — все):"), m_rowCount);
        m_fitting = new QLabel(this);
        form->addRow(m_fitting);
        // The height box is the fourth rectangle box. updateFitting() runs once by hand below, as
        // the signal comes with a change of value and not at the start.
        connect(m_rect[3], qOverload<double>(&QDoubleSpinBox::valueChanged), this, &ReportItemDialog::updateFitting);
        updateFitting();
    }
    addButtons(this, layout);
}

ReportItemDialog::~ReportItemDialog() = default;

// Turns the height as typed into millimetres before asking how many rows fit, so the label follows
// the box before the dialog is accepted.
void ReportItemDialog::updateFitting()
{
    if (m_fitting)
        m_fitting->setText(tr("Помещается строк: %1").arg(render::tableRowsFitting(m_rect[3]->value() * m_unit)));
}

// Builds the edited item from the copy, which already carries the chosen styles. Lengths go back
// to millimetres: 2 in a report measured in inches becomes 50.8.
render::ReportItem ReportItemDialog::item() const
{
    render::ReportItem item = m_item;
    item.rect = QRectF(m_rect[0]->value() * m_unit, m_rect[1]->value() * m_unit, m_rect[2]->value() * m_unit,
                       m_rect[3]->value() * m_unit);
    item.frame = m_frame->isChecked();
    item.visible = m_visible->isChecked();
    if (m_scale) {
        item.mapScale = m_scale->value();
        item.mapCenter = QPointF(m_centerX->value(), m_centerY->value());
    }
    if (m_text) {
        item.text = m_text->toPlainText();
        item.font.setFamily(m_family->currentFont().family());
        item.font.setPointSizeF(m_points->value());
    }
    if (m_columns) {
        // The list is rebuilt from the ticked rows from top to bottom, so the order set with the
        // move buttons becomes the column order.
        item.table.columns.clear();
        for (int i = 0; i < m_columns->count(); ++i)
            if (m_columns->item(i)->checkState() == Qt::Checked)
                item.table.columns.append(m_columns->item(i)->text());
        item.table.rowNumbers = m_rowNumbers->isChecked();
        item.table.startNumber = m_startNumber->value();
        item.table.firstRow = m_firstRow->value() - 1;
        item.table.rowCount = m_rowCount->value();
    }
    return item;
}

LegendItemDialog::LegendItemDialog(const render::LegendItem &item, QWidget *parent)
    : QDialog(parent), m_start(item.styleItems()), m_look(item.look())
{
    setWindowTitle(tr("Свойства легенды"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    m_caption = new QLineEdit(item.caption(), this);
    form->addRow(tr("Заголовок:"), m_caption);
    m_subCaption = new QLineEdit(item.subCaption(), this);
    form->addRow(tr("Подзаголовок:"), m_subCaption);
    // Creates the family and size boxes of one font and stores them through the two reference
    // parameters, which are members that apply() reads later.
    const auto fontRow = [this, form](const QString &label, const QFont &font, QFontComboBox *&family,
                                      QDoubleSpinBox *&size) {
        family = new QFontComboBox(this);
        family->setCurrentFont(font);
        size = new QDoubleSpinBox(this);
        size->setRange(1, 200);
        // A font sized in pixels reports -1 points, and the box then starts at 9.
        size->setValue(font.pointSizeF() > 0 ? font.pointSizeF() : 9);
        auto *row = new QHBoxLayout;
        row->addWidget(family, 1);
        row->addWidget(size);
        form->addRow(label, row);
    };
    fontRow(tr("Шрифт заголовка:"), m_look.captionFont, m_captionFont, m_captionSize);
    fontRow(tr("Шрифт строк:"), m_look.textFont, m_textFont, m_textSize);
    m_columns = new QSpinBox(this);
    m_columns->setRange(1, 20);
    m_columns->setValue(m_look.columns);
    form->addRow(tr("Колонки:"), m_columns);
    m_frame = new QCheckBox(tr("Рамка"), this);
    m_frame->setChecked(m_look.frame);
    form->addRow(m_frame);
    m_background = new QCheckBox(tr("Белый фон"), this);
    // The box stands for white or transparent, and apply() writes one of the two.
    m_background->setChecked(m_look.background.alpha() > 0);
    form->addRow(m_background);
    m_rows = new QListWidget(this);
    for (int i = 0; i < m_start.size(); ++i) {
        auto *row = new QListWidgetItem(m_start[i].description, m_rows);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
        row->setCheckState(m_start[i].visible ? Qt::Checked : Qt::Unchecked);
        // The row remembers its index in m_start. Rows can be moved and renamed, and this number
        // still leads apply() to the component with the right style.
        row->setData(Qt::UserRole, i);
    }
    form->addRow(tr("Строки:"), m_rows);
    form->addRow(rowMoveButtons(m_rows, tr("Выше"), tr("Ниже"), this));
    addButtons(this, layout);
}

LegendItemDialog::~LegendItemDialog() = default;

// Writes the widgets' state into the given legend item. Look values without a widget come from
// m_look. Caption fonts are set bold here, whatever weight the font box holds.
void LegendItemDialog::apply(render::LegendItem &item) const
{
    render::LegendItem::Look look = m_look;
    look.subCaption = m_subCaption->text();
    QFont caption = m_captionFont->currentFont();
    caption.setPointSizeF(m_captionSize->value());
    caption.setBold(true);
    look.captionFont = caption;
    QFont text = m_textFont->currentFont();
    text.setPointSizeF(m_textSize->value());
    look.textFont = text;
    look.columns = m_columns->value();
    look.frame = m_frame->isChecked();
    look.background = m_background->isChecked() ? QColor(Qt::white) : QColor(Qt::transparent);
    QList<render::LegendItemComponent> rows;
    for (int i = 0; i < m_rows->count(); ++i) {
        const QListWidgetItem *row = m_rows->item(i);
        // With the third row moved to the top, the first pass reads index 2 and takes that
        // component's style, then puts the row's text and tick over it.
        render::LegendItemComponent component = m_start.value(row->data(Qt::UserRole).toInt());
        component.description = row->text();
        component.visible = row->checkState() == Qt::Checked;
        rows.append(component);
    }
    item.setCaption(m_caption->text());
    item.setLook(look);
    item.setStyleItems(rows);
}

} // namespace norvia::gui
