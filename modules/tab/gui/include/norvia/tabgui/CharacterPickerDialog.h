#pragma once
// The modal choice of one character of a symbol font: the no-symbol entry
// (U+F020, drawn as the letter N) and every character of U+F021..U+F11F
// the font has. A click on an entry chooses it and accepts. The symbol
// font of the 3.0 set numbers its entries (code − 0xF000).

#include <norvia/gui/AnsweredDialog.h>

#include <QFont>
#include <QVector>

#include <memory>

class QListWidgetItem;

namespace Ui {
class CharacterPickerDialog;
}

namespace norvia {

class CharacterPickerDialog : public gui::AnsweredDialog
{
    Q_OBJECT
public:
    // The code of an entry lies under this role.
    static constexpr int CodeRole = Qt::UserRole + 1;
    static constexpr uint NoSymbol = 0xF020;

    explicit CharacterPickerDialog(QWidget *parent = nullptr);
    ~CharacterPickerDialog() override;

    // 0 until an entry is clicked.
    uint selectedCharacterCode() const { return m_selected; }

    // The codes U+F021..U+F11F the font's own family has, ascending.
    static QVector<uint> charactersInFont(const QFont &font);
    static bool isCharacterInFont(const QFont &font, uint code);

public slots:
    // Lists the font's entries and selects the one of `character`.
    void updateFont(const QFont &font, uint character);
    void on_listWidget_itemClicked(QListWidgetItem *item);

private:
    void addEntry(uint code, const QString &text, const QFont &font, bool numbered, uint selected);

    std::unique_ptr<Ui::CharacterPickerDialog> m_ui;
    uint m_selected = 0;
};

} // namespace norvia
