#pragma once
// The generic dialog that edits a table schema: a list of the simple
// fields (name, type, length, decimals) with add, remove, move, undo and
// redo, the choice between a table with geometry and one of data only
// (with the coordinate system of its geometry), and an error line.
//
// A subclass builds the form, hands its widgets over with setWidgets(),
// calls init() and answers the hooks. The dialog calls checkReady() after
// every edit; schema() builds the edited schema with, for each attribute,
// its position in the schema given to setSchemaImpl (-1 for a new one).
// Geometry and style attributes follow the fields, and only while the
// table holds geometry; a table that gains geometry in the dialog gains a
// style attribute too.

#include <norvia/dp/TableSchema.h>
#include <norvia/dp/TableSchemaDriver.h>
#include <norvia/geometry/CoordSystemFwd.h>

#include <norvia/gui/AnsweredDialog.h>

#include <QVector>

#include <memory>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QItemSelection;
class QLabel;
class QStandardItemModel;
class QTableView;

namespace norvia::gui {

class Int32SpinBox;
class OrvexButton;
class TableSchemaDialogInvoker;

class TableSchemaDialogImpl : public AnsweredDialog
{
    Q_OBJECT
public:
    enum Column { NameColumn = 0, TypeColumn, LengthColumn, PrecisionColumn, ColumnCount };

    struct Widgets
    {
        QAbstractButton *redoButton = nullptr;
        QAbstractButton *undoButton = nullptr;
        QAbstractButton *upButton = nullptr;
        QAbstractButton *downButton = nullptr;
        QAbstractButton *addButton = nullptr;
        QAbstractButton *removeButton = nullptr;
        QButtonGroup *spatialGroup = nullptr;
        OrvexButton *orvexButton = nullptr;
        QDialogButtonBox *buttonBox = nullptr;
        QComboBox *typeCombo = nullptr;
        Int32SpinBox *lengthSpinBox = nullptr;
        Int32SpinBox *precisionSpinBox = nullptr;
        QAbstractButton *spatialButton = nullptr;
        QAbstractButton *nonSpatialButton = nullptr;
        QTableView *schemaView = nullptr;
        QGroupBox *fieldGroup = nullptr;
        QLabel *errorLabel = nullptr;
    };

    TableSchemaDialogImpl(QWidget *parent, TableSchemaDialogInvoker *invoker);
    ~TableSchemaDialogImpl() override;

    TableSchemaDialogInvoker *invoker() const { return m_invoker; }
    const dp::TableSchemaDriver *tableSchemaDriver() const { return m_driver; }
    void setTableSchemaDriver(const dp::TableSchemaDriver *driver);

    // Loads a schema; with resetHistory the undo and redo steps are dropped.
    void setSchemaImpl(const dp::TableSchema &schema, bool resetHistory);
    // The schema as edited now.
    dp::ModifiedTableSchema schema() const;
    // Checks the edited schema, shows the driver's messages in the error
    // line and answers whether there were none.
    bool validateSchema();
    // `context` names the dialog in the log.
    void enableEditing(bool enabled, const QString &context);

    // Column 0 holds the field names.
    QStandardItemModel *schemaModel() const { return m_model; }
    bool isSpatial() const;
    cs::CoordSystemPtr coordSystem() const;

    bool canUndo() const { return !m_undo.isEmpty(); }
    bool canRedo() const { return !m_redo.isEmpty(); }

public slots:
    void addField();
    void removeField();
    void moveFieldUp();
    void moveFieldDown();
    void undo();
    void redo();

protected:
    void setWidgets(const Widgets &widgets);
    // Connects the widgets; call once after setWidgets().
    void init();

    virtual bool isEditingEnabled() const;
    virtual bool checkReady();
    virtual QString generateItemName() const;
    virtual bool hasModified() const;
    virtual dp::AttributeDefinitionPtr makeGeometryAttribute() const;
    virtual dp::AttributeDefinitionPtr makeRenditionAttribute() const;

private:
    struct Row
    {
        QString name;
        int type = 0;
        int length = 0;
        int precision = 0;
        int source = -1; // position in the loaded schema
    };
    struct State
    {
        QVector<Row> rows;
        bool spatial = false;
        cs::CoordSystemPtr coordSystem;
        int current = -1;
    };

    State currentState() const;
    void showState(const State &state);
    void showRow(const Row &row, int at);
    Row rowAt(int row) const;
    int currentRow() const;
    // Records the state before an edit for undo.
    void remember();
    void edited();
    void updateControls();
    void showFieldEditors();
    void onFieldEdited();
    void onSelectionChanged();
    void onItemChanged();
    void onSpatialChanged();
    QString typeName(int type) const;

    TableSchemaDialogInvoker *m_invoker;
    const dp::TableSchemaDriver *m_driver = &dp::TableSchemaDriver::instance();
    Widgets m_widgets;
    QStandardItemModel *m_model;
    dp::TableSchema m_source;
    QVector<State> m_undo;
    QVector<State> m_redo;
    // Set once enableEditing() ran: whether editing is allowed.
    std::unique_ptr<qint32> m_editing;
    // The names as last shown, for the undo step of a name typed in place.
    QStringList m_lastNames;
    bool m_modified = false;
    bool m_loading = false;
};

} // namespace norvia::gui
