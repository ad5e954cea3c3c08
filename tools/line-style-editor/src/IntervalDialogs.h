#pragma once
// The dash pattern and interval dialogs: a table of a caller's model with
// add and remove buttons. A dialog never owns its model.

#include "IntervalModels.h"

#include <QDialog>

#include <memory>

namespace Ui {
class DashPatternDialog;
}

class IntervalDialogBase : public QDialog
{
public:
    explicit IntervalDialogBase(QWidget *parent = nullptr);
    ~IntervalDialogBase() override;

protected:
    // The first selected row; -1 without a selection.
    int selectedRow() const;

    std::unique_ptr<Ui::DashPatternDialog> m_ui;
};

// A dash pattern as (dash, gap) rows. An odd last value is a row whose gap
// is still empty, and such a row gives back its dash alone, so that a
// pattern comes back as it went in.
class DashPatternDialog : public IntervalDialogBase
{
public:
    explicit DashPatternDialog(QWidget *parent = nullptr);

    void setModel(DashPatternModel *model);
    void setDashPattern(const QVector<double> &pattern);
    QVector<double> dashPattern() const;
    void addRow();
    void removeRow();

private:
    DashPatternModel *m_model = nullptr;
};

class MarkerIntervalDialog : public IntervalDialogBase
{
public:
    explicit MarkerIntervalDialog(QWidget *parent = nullptr);

    void setModel(IntervalModel *model);
    void setIntervals(const QVector<double> &intervals);
    QVector<double> intervals() const;
    void addRow();
    void removeRow();

private:
    IntervalModel *m_model = nullptr;
};
