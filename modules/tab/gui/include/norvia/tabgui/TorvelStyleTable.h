#pragma once
// A table widget that knows the style list model its rows come from; the
// model is neither owned nor installed as the table's model.

#include <QTableWidget>

namespace norvia {

class TorvelStyleModel;

class TorvelStyleTable : public QTableWidget
{
    Q_OBJECT
public:
    explicit TorvelStyleTable(QWidget *parent = nullptr);
    TorvelStyleTable(TorvelStyleModel *model, QWidget *parent);
    ~TorvelStyleTable() override;

    TorvelStyleModel *styleModel() const { return m_model; }

private:
    TorvelStyleModel *m_model = nullptr;
};

} // namespace norvia
