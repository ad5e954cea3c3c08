#pragma once
// The structure dialog of TAB tables: the generic schema dialog with the
// TAB form, the TAB driver and TAB attribute kinds. Its ready flag is false
// after construction and after every setSchema(), then holds the result of
// the latest check; an accepted dialog counts as a change only while it is
// set. OK while the latest check failed keeps the dialog open.

#include <norvia/gui/TableSchemaDialogImpl.h>

#include <memory>

namespace Ui {
class TorvelTableSchemaDialog;
}

namespace norvia {

class TorvelTableSchemaDialog : public gui::TableSchemaDialogImpl
{
    Q_OBJECT
public:
    TorvelTableSchemaDialog(QWidget *parent, gui::TableSchemaDialogInvoker *invoker);
    ~TorvelTableSchemaDialog() override;

    void setSchema(const dp::TableSchema &schema);
    void setEditingEnabled(bool enabled);

    bool isEditingEnabled() const override;
    bool checkReady() override;
    QString generateItemName() const override;
    bool hasModified() const override;
    dp::AttributeDefinitionPtr makeGeometryAttribute() const override;
    dp::AttributeDefinitionPtr makeRenditionAttribute() const override;

public slots:
    void accept() override;

private:
    std::unique_ptr<Ui::TorvelTableSchemaDialog> m_ui;
    bool m_ready = false;
    // Whether a check ran since setSchema(): OK on an unchecked schema means "no change".
    bool m_checked = false;
};

} // namespace norvia
