#pragma once
// The pop-up list of ready-made styles a style page opens from its style
// button: clicking a sample announces it with styleSelected() and closes
// the dialog (accepted); closing it otherwise selects nothing.

#include <norvia/gui/AnsweredDialog.h>

#include <QModelIndex>

class QAbstractItemModel;
class QListView;

namespace norvia::gui {

class StylePickerDialog : public AnsweredDialog
{
    Q_OBJECT
public:
    explicit StylePickerDialog(QWidget *parent = nullptr);
    ~StylePickerDialog() override;

    // The model is not owned; its decoration role holds the samples.
    void setModel(QAbstractItemModel *model);
    QAbstractItemModel *model() const;
    void setCurrentIndex(const QModelIndex &index);
    QModelIndex currentIndex() const;
    QListView *view() const { return m_view; }

signals:
    void styleSelected(const QModelIndex &index);

protected:
    // Lays the samples out for the model's pixmap size.
    virtual void arrange(const QSize &pixmapSize);

private:
    void choose(const QModelIndex &index);

    QListView *m_view;
};

// Line samples: one wide sample per row.
class LineStylePickerDialog : public StylePickerDialog
{
    Q_OBJECT
public:
    explicit LineStylePickerDialog(QWidget *parent = nullptr);

protected:
    void arrange(const QSize &pixmapSize) override;
};

// Fill samples: a grid of square samples.
class FillStylePickerDialog : public StylePickerDialog
{
    Q_OBJECT
public:
    explicit FillStylePickerDialog(QWidget *parent = nullptr);

protected:
    void arrange(const QSize &pixmapSize) override;
};

} // namespace norvia::gui
