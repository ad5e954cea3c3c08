#pragma once
// The settings of a new thematic map of a table layer: its kind (ranges,
// individual values, pie or bar charts, graduated symbols, dot density),
// the attribute or expression (the attributes of a chart), and per kind:
// the classes with their bounds (by hand once one is typed) and styles
// coloured by one of five colour modes; the chart size; the symbol heights;
// the dots. The values come through the reader the dialog is given, which
// may show progress and may be cancelled.

#include <norvia/gui/AnsweredDialog.h>
#include <norvia/render/ThematicLayer.h>

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QSpinBox;
class QStackedWidget;
class QTableWidget;

namespace norvia::render {
class ThematicColorGenerator;
}

namespace norvia::gui {

class ColorButton;

class ThematicDialog : public AnsweredDialog
{
    Q_OBJECT
public:
    // In the order the kind list shows them.
    enum Kind { Ranges, Individual, Pie, Bar, Symbols, Density };
    enum ColourMode { TwoColours, ThreeColours, Rainbow, Grey, Monotone };

    // A source and each feature's value of it, in table order.
    struct Values
    {
        render::ThematicValueSource source;
        QList<QVariant> values;
    };
    // The values of the attribute; an empty name asks for an expression.
    // None: the user gave up.
    using Reader = std::function<std::optional<Values>(const QString &attribute)>;

    ThematicDialog(const render::TableLayer &layer, bool expressions, Reader reader, QWidget *parent = nullptr);
    ~ThematicDialog() override;

    QComboBox *kindBox() const { return m_kind; }
    QComboBox *fieldBox() const { return m_field; }
    QListWidget *chartFields() const { return m_chartFields; }
    QSpinBox *rangesBox() const { return m_ranges; }
    QComboBox *splitBox() const { return m_split; }
    QComboBox *colourModeBox() const { return m_colourMode; }
    ColorButton *firstColourButton() const { return m_firstColour; }
    ColorButton *lastColourButton() const { return m_lastColour; }
    ColorButton *breakColourButton() const { return m_breakColour; }
    // Ranges: from, to, style; individual values: value, style. It shows
    // the first MaxShownClasses classes; the map takes every one.
    QTableWidget *classTable() const { return m_classes; }
    static constexpr int MaxShownClasses = 500;
    QSpinBox *chartSizeBox() const { return m_chartSize; }
    QCheckBox *stackedBox() const { return m_stacked; }
    QSpinBox *minHeightBox() const { return m_minHeight; }
    QSpinBox *maxHeightBox() const { return m_maxHeight; }
    ColorButton *symbolColourButton() const { return m_symbolColour; }
    ColorButton *dotColourButton() const { return m_dotColour; }
    QDoubleSpinBox *dotSizeBox() const { return m_dotSize; }
    QSpinBox *dotsForMaximumBox() const { return m_dotsForMaximum; }

    Kind kind() const;
    // Picks the entry of the name in the field list; false when there is none.
    bool chooseField(const QString &name);
    // The style of class `row`, as the classes' style buttons hold it.
    render::StylePtr classStyle(int row) const;
    void setClassStyle(int row, const render::StylePtr &style);

    // Starts from the settings, classes and styles of a thematic map made
    // before, to change it; its values are read again.
    void takeSettings(const render::ThematicLayer &thematic);

    // A class's style of the colour: solid styles of the TAB family, whose
    // pages edit them, when the family runs; else the framework's own.
    static render::StylePtr classColourStyle(const QColor &colour);
    // Opens the class's style on the collection page, each part on its own
    // page; OK gives the class the edited copy.
    void editClassStyle(int row);

    // The generator of the chosen colour mode for `count` classes.
    std::shared_ptr<const render::ThematicColorGenerator> colorGenerator(int count) const;
    // The thematic layer of the settings over the dialog's layer's table;
    // null when the kind has nothing to show (no values read, no chart
    // attribute) or the user cancelled the read of a chart's values.
    std::unique_ptr<render::ThematicLayer> createLayer(bool *cancelled = nullptr) const;

private:
    void kindChanged();
    void fieldChanged();
    void recompute();
    void boundEdited(int row, int column);
    void fillClassTable();
    QStringList checkedChartFields() const;
    // Shows the source without asking for it again; false when it cannot be read.
    bool takeSource(const render::ThematicValueSource &source);

    const render::TableLayer &m_layer;
    const bool m_expressions;
    Reader m_reader;
    QStringList m_numeric;
    QStringList m_plain;
    std::optional<Values> m_values;
    int m_lastField = -1;
    bool m_filling = false;
    render::RangeThematicStyleProvider m_rangeProvider;
    render::IndividualThematicLayer::ValueStyles m_valueStyles;
    // Classes whose style the user gave by hand keep it through recolouring.
    QList<bool> m_assigned;

    QComboBox *m_kind;
    QComboBox *m_field;
    QStackedWidget *m_pages;
    QSpinBox *m_ranges;
    QComboBox *m_split;
    QComboBox *m_colourMode;
    ColorButton *m_firstColour;
    ColorButton *m_lastColour;
    ColorButton *m_breakColour;
    QTableWidget *m_classes;
    QLabel *m_shownNote;
    QListWidget *m_chartFields;
    QSpinBox *m_chartSize;
    QCheckBox *m_stacked;
    QSpinBox *m_minHeight;
    QSpinBox *m_maxHeight;
    ColorButton *m_symbolColour;
    ColorButton *m_dotColour;
    QDoubleSpinBox *m_dotSize;
    QSpinBox *m_dotsForMaximum;
};

} // namespace norvia::gui
