#pragma once
// The editor of one tile-service connection: name, template, levels, tile
// resolution, attribution, coordinate system and extent. Credentials are
// not part of the definition: "Аутентификация" keeps them at once under
// the address as typed, in the stored servers of kind "tms".

#include <norvia/dp/Json.h>

#include <QDialog>

#include <memory>

class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace norvia {

namespace gui {
class BoundingRectWidget;
class OrvexButton;
} // namespace gui

class TmsItemEditDialog : public QDialog
{
    Q_OBJECT
public:
    // The settings key of the default template's host.
    static const QString DefaultServerKey;

    explicit TmsItemEditDialog(QWidget *parent = nullptr);
    TmsItemEditDialog(const dp::JsonDefinition &definition, QWidget *parent = nullptr);
    ~TmsItemEditDialog() override;

    // Only the extent and the credentials stay open; OK is off.
    void setReadOnly(bool readOnly);
    dp::JsonDefinition definition() const;
    // The first failed check's message; empty when every check passes.
    QString validate() const;

public slots:
    void onAuthReset();

private:
    void checkAndAccept();

    struct Ui;
    std::unique_ptr<Ui> ui;
};

} // namespace norvia
