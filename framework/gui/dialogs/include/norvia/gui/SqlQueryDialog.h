#pragma once
// The SQL query command's dialog: a statement over the open tables, with their columns and the engine's functions to insert,
// names quoted as the chosen dialect needs; a check that parses without
// running; the result's name and how the result is to be shown. Accepted,
// it has run the statement behind a progress dialog and holds the result.
// The last statement, dialect and choices come back (setting 39).

#include <norvia/gui/OpenModeType.h>

#include <norvia/core/sql/QueryTable.h>

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

namespace norvia {
class TypedSettings;
namespace dp {
class DataCatalog;
}
namespace sql {
class QueryService;
}
} // namespace norvia

namespace norvia::gui {

class SqlQueryDialog : public QDialog
{
    Q_OBJECT
public:
    SqlQueryDialog(sql::QueryService *service, dp::DataCatalog *catalog, TypedSettings *settings,
                   QWidget *parent = nullptr);
    ~SqlQueryDialog() override;

    // Shows the dialog (or asks the dialog answerer); Accepted only with a result.
    int run();
    std::shared_ptr<sql::QueryTable> resultTable() const { return m_result; }
    SelectionFlags selectionFlags() const;

    sql::DialectQuery query() const;
    QPlainTextEdit *statementEdit() const { return m_statement; }
    QComboBox *dialectBox() const { return m_dialect; }
    QLineEdit *nameEdit() const { return m_name; }
    QListWidget *tableList() const { return m_tables; }
    QListWidget *columnList() const { return m_columns; }
    QListWidget *functionList() const { return m_functions; }

public slots:
    // Runs the statement; stays open with a message when it fails.
    void accept() override;
    // Shows the dialect's complaint, or that the statement is sound.
    void check();

private:
    void fillColumns();
    void insertText(const QString &text);
    void restoreLastValues();
    void storeLastValues() const;
    bool finish();

    QPointer<sql::QueryService> m_service;
    QPointer<dp::DataCatalog> m_catalog;
    TypedSettings *m_settings;
    std::shared_ptr<sql::QueryTable> m_result;
    QPlainTextEdit *m_statement;
    QListWidget *m_tables;
    QListWidget *m_columns;
    QListWidget *m_functions;
    QComboBox *m_dialect;
    QLineEdit *m_name;
    QCheckBox *m_showTable;
    QCheckBox *m_addLayer;
    QCheckBox *m_zoom;
};

// Runs the query as a task behind a progress dialog whose Cancel ends it;
// the result, or std::runtime_error naming the problem (also when cancelled).
std::shared_ptr<sql::QueryTable> runQueryWithProgress(sql::QueryService &service, const sql::DialectQuery &query,
                                                      const QString &name, QWidget *parent);

} // namespace norvia::gui
