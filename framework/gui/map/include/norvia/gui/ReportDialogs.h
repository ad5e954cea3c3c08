#pragma once
// The report window's two property dialogs: the report's own (name, paper
// and orientation, margins, pages across and down, unit) and an item's
// (rectangle in the report's unit, frame, visibility and what its kind has:
// a map frame's scale and centre, a text's text and font, a table's columns,
// row numbers and rows).

#include <norvia/render/Legend.h>
#include <norvia/render/Report.h>

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QSpinBox;

namespace norvia::gui {

class ReportSetupDialog : public QDialog
{
    Q_OBJECT
public:
    ReportSetupDialog(const render::Report &report, QWidget *parent = nullptr);
    ~ReportSetupDialog() override;

    QString name() const;
    render::ReportSetup setup() const;

    QLineEdit *nameEdit() const { return m_name; }
    QComboBox *paperBox() const { return m_paper; }
    QComboBox *orientationBox() const { return m_orientation; }
    QSpinBox *acrossBox() const { return m_across; }
    QSpinBox *downBox() const { return m_down; }
    QComboBox *unitBox() const { return m_unit; }
    QDoubleSpinBox *marginBox(int side) const { return m_margins[side]; }

private:
    render::ReportSetup m_start;
    QLineEdit *m_name;
    QComboBox *m_paper;
    QComboBox *m_orientation;
    QDoubleSpinBox *m_margins[4];
    QSpinBox *m_across;
    QSpinBox *m_down;
    QComboBox *m_unit;
};

class ReportItemDialog : public QDialog
{
    Q_OBJECT
public:
    ReportItemDialog(const render::Report &report, int index, QWidget *parent = nullptr);
    ~ReportItemDialog() override;

    // The item with the user's choices.
    render::ReportItem item() const;

    QDoubleSpinBox *rectBox(int part) const { return m_rect[part]; }
    QCheckBox *frameBox() const { return m_frame; }
    QCheckBox *visibleBox() const { return m_visible; }
    QDoubleSpinBox *scaleBox() const { return m_scale; }
    QPlainTextEdit *textEdit() const { return m_text; }
    QListWidget *columnsList() const { return m_columns; }
    QCheckBox *rowNumbersBox() const { return m_rowNumbers; }
    QSpinBox *startNumberBox() const { return m_startNumber; }
    QSpinBox *firstRowBox() const { return m_firstRow; }
    QSpinBox *rowCountBox() const { return m_rowCount; }
    QLabel *fittingLabel() const { return m_fitting; }

private:
    void updateFitting();

    render::ReportItem m_item;
    double m_unit;
    QDoubleSpinBox *m_rect[4];
    QCheckBox *m_frame;
    QCheckBox *m_visible;
    QDoubleSpinBox *m_scale = nullptr;
    QDoubleSpinBox *m_centerX = nullptr;
    QDoubleSpinBox *m_centerY = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QFontComboBox *m_family = nullptr;
    QDoubleSpinBox *m_points = nullptr;
    QListWidget *m_columns = nullptr;
    QCheckBox *m_rowNumbers = nullptr;
    QSpinBox *m_startNumber = nullptr;
    QSpinBox *m_firstRow = nullptr;
    QSpinBox *m_rowCount = nullptr;
    QLabel *m_fitting = nullptr;
};

// A legend's caption and sub-caption with their fonts, the rows' font,
// columns, frame and background, and each row's visibility, text and order.
class LegendItemDialog : public QDialog
{
    Q_OBJECT
public:
    LegendItemDialog(const render::LegendItem &item, QWidget *parent = nullptr);
    ~LegendItemDialog() override;

    void apply(render::LegendItem &item) const;

    QLineEdit *captionEdit() const { return m_caption; }
    QLineEdit *subCaptionEdit() const { return m_subCaption; }
    QSpinBox *columnsBox() const { return m_columns; }
    QCheckBox *frameBox() const { return m_frame; }
    // Rows: checked when visible, editable texts, in the order kept.
    QListWidget *rowsList() const { return m_rows; }

private:
    QList<render::LegendItemComponent> m_start;
    QLineEdit *m_caption;
    QLineEdit *m_subCaption;
    QFontComboBox *m_captionFont;
    QDoubleSpinBox *m_captionSize;
    QFontComboBox *m_textFont;
    QDoubleSpinBox *m_textSize;
    QSpinBox *m_columns;
    QCheckBox *m_frame;
    QCheckBox *m_background;
    QListWidget *m_rows;
    render::LegendItem::Look m_look;
};

} // namespace norvia::gui
