/*
 * Offers the characters of a font as a list of drawn icons and closes with the one clicked.
 * updateFont() rebuilds the list, with the "no symbol" entry ahead of the font's own characters,
 * and addEntry() paints each icon and stores the code in the item. The click handler reads that
 * code back, so the item's data and not its picture decides the answer.
 */
#include <norvia/tabgui/CharacterPickerDialog.h>

#include "ui_CharacterPickerDialog.h"

#include <norvia/gui/DecorationStyleModel.h>
#include <norvia/render/Context.h>
#include <norvia/style/SymbolFontCatalogue.h>

#include <QPainter>
#include <QPainterPath>

namespace norvia {

namespace {

constexpr int GlyphPixelSize = 26;

// The families whose entries carry their symbol numbers.
bool isNumberedFamily(const QString &family)
{
    return family == QLatin1String("Map Symbols") || family == QLatin1String("Norvia MI MapSymbols");
}

} // namespace

CharacterPickerDialog::CharacterPickerDialog(QWidget *parent)
    : AnsweredDialog(parent)
    , m_ui(std::make_unique<Ui::CharacterPickerDialog>())
{
    m_ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

CharacterPickerDialog::~CharacterPickerDialog() = default;

QVector<uint> CharacterPickerDialog::charactersInFont(const QFont &font)
{
    return symbolCodesInFont(font);
}

bool CharacterPickerDialog::isCharacterInFont(const QFont &font, uint code)
{
    return isSymbolInFont(font, code);
}

void CharacterPickerDialog::updateFont(const QFont &font, uint character)
{
    m_ui->listWidget->clear();
    const bool numbered = isNumberedFamily(font.family());
    // The "N" is drawn in the default font, as a symbol font might show a symbol in its place.
    addEntry(NoSymbol, QStringLiteral("N"), QFont(), numbered, character);
    QFont glyphs(font);
    glyphs.setPixelSize(GlyphPixelSize);
    for (const uint code : charactersInFont(font))
        addEntry(code, QString(QChar(char16_t(code))), glyphs, numbered, character);
}

void CharacterPickerDialog::addEntry(uint code, const QString &text, const QFont &font, bool numbered, uint selected)
{
    const QSize grid = m_ui->listWidget->gridSize();
    // A list without a grid size still needs a pixmap that can be painted on, hence 1 by 1.
    QPixmap pixmap(grid.isValid() ? grid : QSize(1, 1));
    pixmap.fill(Qt::white);
    {
        // The inner block ends the painter before the pixmap is copied into the icon.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setFont(font);
        const QRectF rect(QPointF(0, 0), QSizeF(pixmap.size()));
        const render::ContextHelper ctx(&painter, render::ViewportImpl(rect, rect));
        const QRect box = painter.fontMetrics().boundingRect(text);
        const QPoint centre = pixmap.rect().center();
        QPainterPath path;
        // The y given to addText() is the baseline, so half the height is added, not subtracted.
        // In a 40 by 40 cell the centre is 19, 19; a box of 20 by 18 starts at x 9 with its
        // baseline at y 28.
        path.addText(QPointF(centre.x() - box.width() / 2, centre.y() + box.height() / 2), font, text);
        painter.setPen(Qt::NoPen);
        painter.fillPath(path, QBrush(Qt::black));
        if (numbered) {
            // Digits of the symbol font would be symbols.
            painter.setFont(QFont());
            // Numbers count from 0xF000: code 0xF021 is labelled 33.
            gui::DecorationStyleModel::drawNumberOverPixmap(ctx, quint16(code - 0xF000), pixmap.size());
        }
    }
    auto *item = new QListWidgetItem(m_ui->listWidget);
    if (grid.isValid())
        item->setSizeHint(grid);
    item->setData(CodeRole, code);
    item->setIcon(QIcon(pixmap));
    // If no entry has the requested code, nothing is preselected.
    if (code == selected) {
        item->setSelected(true);
        m_ui->listWidget->setCurrentItem(item);
    }
}

void CharacterPickerDialog::on_listWidget_itemClicked(QListWidgetItem *item)
{
    if (!item)
        return;
    // Stored before accept(), so the choice is already there when the dialog closes.
    m_selected = item->data(CodeRole).toUInt();
    accept();
}

} // namespace norvia
