/*
 * Edits a picture symbol style: the picture itself, its size, colour, background and actual-size
 * flag. Folders come from a search path shared by all these widgets and fill a combo box; choosing
 * one loads its pictures into the model behind the picker, and a click there writes the file name
 * into the style. The edit slots change m_style in place and then emit styleChanged, which also
 * repaints the sample. updateWidgetData goes the other way and loads the controls from the style.
 */
#include <norvia/tabgui/PictureSymbolStyleWidget.h>

#include "ui_PictureSymbolStyleWidget.h"

#include <norvia/ServiceLocator.h>
#include <norvia/gui/HelpManager.h>
#include <norvia/style/SymbolPickerCollections.h>
#include <norvia/stylemodels/SymbolStyleModels.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSignalBlocker>

namespace norvia {

namespace {

// Limits of the size box, in points.
constexpr int MinSize = 1;
constexpr int MaxSize = 240;

} // namespace

PictureSymbolStyleWidget::PictureSymbolStyleWidget(QWidget *parent)
    : StyleWidgetTemplate(parent)
    , m_ui(std::make_unique<Ui::PictureSymbolStyleWidget>())
{
    m_ui->setupUi(this);
    m_ui->symbolSize->setRange(MinSize, MaxSize);

    connect(m_ui->styleCollections, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &PictureSymbolStyleWidget::onStyleCollections);
    connect(m_ui->symbolSize, &gui::Int32SpinBox::editingFinished, this, &PictureSymbolStyleWidget::onSymbolSize);
    connect(m_ui->showBackground, &QCheckBox::clicked, this, &PictureSymbolStyleWidget::onShowBackground);
    connect(m_ui->applyColor, &QCheckBox::clicked, this, &PictureSymbolStyleWidget::onApplyColor);
    connect(m_ui->realSize, &QCheckBox::clicked, this, &PictureSymbolStyleWidget::onRealSize);
    connect(m_ui->colorButton, &gui::ColorButton::colorChanged, this, &PictureSymbolStyleWidget::onColorChanged);
    connect(m_ui->pictureStylePicker, &QListView::clicked, this, &PictureSymbolStyleWidget::onPictureStyle);
    connect(this, &StyleWidget::styleChanged, m_ui->sample, qOverload<>(&QWidget::update));

    // The model and the filters must exist before initCollections: the first entry added to the
    // empty combo box becomes current, and that runs onStyleCollections, which uses both.
    m_model = new PictureSymbolStyleModel(this);
    m_filters = PictureSymbolStylePath::defaultFilter();

    PictureSymbolStylePath &searchPath = PictureSymbolStyle::sPictureSymbolStylePath;
    // Connected before the root is added below, so that folders announced by that call reach the
    // combo box.
    connect(&searchPath, &PictureSymbolStylePath::pathAdded, this, &PictureSymbolStyleWidget::onPathAdded);
    initCollections();
    if (!searchPath.rootPath().isEmpty())
        searchPath.addPath(searchPath.rootPath(), true);
    // An entry has an empty text when its path is empty and no root prefix was replaced; such an
    // entry names no folder.
    if (m_ui->styleCollections->count() > 0 && m_ui->styleCollections->itemText(0).isEmpty())
        m_ui->styleCollections->removeItem(0);

    setStyle(std::make_shared<PictureSymbolStyle>(), false);

    // The lock is held to the end of the constructor, so the help manager is looked up and used
    // under it.
    const QReadLocker locker(&serviceLocator.lock());
    if (auto *help = serviceLocator.get<gui::HelpManager>())
        help->enableFor(this, QStringLiteral("PictureSymbolStyleWidget"));
}

// Defaulted here, where the Ui class is complete, because the unique_ptr has to delete it.
PictureSymbolStyleWidget::~PictureSymbolStyleWidget() = default;

QString PictureSymbolStyleWidget::widgetName() const
{
    return QCoreApplication::translate("PictureSymbolStyleWidget", "Настройка стиля точечного объекта");
}

void PictureSymbolStyleWidget::setProperties(const QVariantMap &properties)
{
    // A missing key reads as false, so the button then follows the apply-colour box alone.
    m_ui->colorButton->setEnabled(!properties.value(colorReadOnlyKey).toBool() && m_ui->applyColor->isChecked());
}

void PictureSymbolStyleWidget::removeFilter(int i)
{
    // An index out of range is ignored. The list on show is not reloaded; the shorter filter list
    // counts from the next onStyleCollections.
    if (i >= 0 && i < m_filters.size())
        m_filters.removeAt(i);
}

void PictureSymbolStyleWidget::addPath(const QString &path, bool recursively)
{
    // The path goes into the shared search path, not straight into the combo box, whose entry is
    // made by onPathAdded on the pathAdded signal.
    PictureSymbolStyle::sPictureSymbolStylePath.addPath(path, recursively);
}

void PictureSymbolStyleWidget::initCollections()
{
    m_ui->styleCollections->clear();
    for (const QString &path : PictureSymbolStyle::sPictureSymbolStylePath.pathList())
        onPathAdded(path);
}

void PictureSymbolStyleWidget::onPathAdded(const QString &path)
{
    const QString root = PictureSymbolStyle::sPictureSymbolStylePath.rootPath();
    QString text = path;
    // Replaces the root by a caption and keeps the rest: with root /sym, the path /sym/road shows
    // as the caption followed by /road. The full path stays in the item data, where currentFolder
    // and onStyleCollections read it.
    if (!root.isEmpty() && path.startsWith(root))
        text = QCoreApplication::translate("PictureSymbolStyleWidget", "Растровые символы%1").arg(path.mid(root.size()));
    m_ui->styleCollections->addItem(text, path);
}

QString PictureSymbolStyleWidget::currentFolder() const
{
    return m_ui->styleCollections->currentData().toString();
}

void PictureSymbolStyleWidget::onStyleCollections(int ind)
{
    const QString folder = m_ui->styleCollections->itemData(ind).toString();
    const auto samples =
        SymbolPickerCollections::pictureStylesInFolder(folder, m_model->pixmapSize(), m_filters, QDir::Unsorted);
    // m_fileNames runs parallel to the model: entry i names the picture in row i. onPictureStyle
    // and updateWidgetData rely on this, so both must be filled from the same samples in the same
    // order.
    m_fileNames.clear();
    for (const auto &sample : samples)
        m_fileNames.append(sample->filename());
    m_model->setStyles(QList<render::StylePtr>(samples.begin(), samples.end()));
    m_ui->pictureStylePicker->setModel(m_model);
}

void PictureSymbolStyleWidget::onPictureStyle(const QModelIndex &index)
{
    if (!m_style || index.row() < 0 || index.row() >= m_fileNames.size())
        return;
    m_ui->symbolPreview->setStyle(m_style);
    // A bare name is joined to the current folder; QDir::filePath returns an absolute one as it
    // is.
    m_style->setFilename(QDir(currentFolder()).filePath(m_fileNames.at(index.row())));
    emit styleChanged();
}

// Shows the size in the box and stores it in the style. Needs a non-null m_style; the callers see
// to that.
void PictureSymbolStyleWidget::updateUnitSizeWidgetData(const render::UnitSize &size)
{
    const double points = size.convertedTo(render::Unit::point(), render::defaultScreenPhysicalDpi()).height();
    // Whole points, truncated; a size converted from points comes back a hair short.
    m_ui->symbolSize->setValue(int(points + 1e-6));
    // The style gets the size as passed, so a fraction or a value outside the box's range survives
    // loading; 12.7 points show as 12 but stay 12.7 until the box is edited.
    m_style->setUnitSize(size);
}

void PictureSymbolStyleWidget::onSymbolSize()
{
    if (!m_style)
        return;
    // The field is in points whatever unit the style keeps its size in.
    const render::Unit &unit = *m_style->unitSize().unit();
    const double dpi = render::defaultScreenPhysicalDpi();
    // Converts the points back to the style's own unit, so an edit changes the size but not the
    // unit it is kept in.
    updateUnitSizeWidgetData(render::UnitSize(render::Unit::point(), m_ui->symbolSize->value()).convertedTo(unit, dpi));
    emit styleChanged();
}

void PictureSymbolStyleWidget::onShowBackground(bool checked)
{
    if (!m_style)
        return;
    m_style->setShowBackGround(checked);
    emit styleChanged();
}

void PictureSymbolStyleWidget::onApplyColor(bool checked)
{
    if (!m_style)
        return;
    m_style->setApplyColor(checked);
    m_ui->colorButton->setEnabled(checked);
    emit styleChanged();
}

void PictureSymbolStyleWidget::onRealSize(bool checked)
{
    if (!m_style)
        return;
    m_style->setShowActualSize(checked);
    m_ui->symbolSize->setEnabled(!checked);
    emit styleChanged();
}

void PictureSymbolStyleWidget::onColorChanged(const QColor &color)
{
    if (!m_style)
        return;
    m_style->setColor(color);
    emit styleChanged();
}

// Needs a non-null m_style, which is read without a check.
void PictureSymbolStyleWidget::updateWidgetData(bool readOnly)
{
    // setChecked does not emit clicked, the signal the slots are connected to, so loading these
    // boxes does not run them.
    m_ui->realSize->setChecked(m_style->showActualSize());
    m_ui->showBackground->setChecked(m_style->showBackground());
    m_ui->applyColor->setChecked(m_style->applyColor());
    {
        // Loading is no edit.
        const QSignalBlocker blocker(m_ui->colorButton);
        m_ui->colorButton->setColor(m_style->color());
    }
    m_ui->symbolPreview->setStyle(m_style);
    updateUnitSizeWidgetData(m_style->unitSize());
    // In read-only mode the two controls keep their own state, since disabling the whole widget at
    // the end covers them.
    if (!readOnly) {
        m_ui->symbolSize->setEnabled(!m_style->showActualSize());
        m_ui->colorButton->setEnabled(m_style->applyColor());
    }
    const QString fileName = m_style->filename();
    if (!fileName.isEmpty()) {
        for (int i = 0; i < m_ui->styleCollections->count(); ++i) {
            const QDir folder(m_ui->styleCollections->itemData(i).toString());
            if (!QFileInfo::exists(folder.filePath(fileName)))
                continue;
            // If this changes the index, onStyleCollections runs at once and refills m_fileNames,
            // so the row must be looked up afterwards. The first folder that has the file wins.
            m_ui->styleCollections->setCurrentIndex(i);
            const int row = m_fileNames.indexOf(fileName);
            // The row is -1 when the folder's list does not have the name, for instance because a
            // filter left it out; the picker's selection then stays.
            if (row >= 0)
                m_ui->pictureStylePicker->setCurrentIndex(m_model->index(row));
            break;
        }
    }
    setEnabled(!readOnly);
}

} // namespace norvia
