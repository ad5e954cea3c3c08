#pragma once
// What a user does on a style page: finds a control by its name, chooses a
// colour in the dialog of a colour button, a sample in the page's picker.

#include <norvia/gui/ColorButton.h>
#include <norvia/gui/DialogAnswerer.h>

#include <QApplication>
#include <QColorDialog>
#include <QModelIndex>
#include <QPushButton>

#include <gtest/gtest.h>

namespace norvia::testing {

// The child of that object name; a failure when there is none.
template <class T>
T *namedChild(const QObject &parent, const QString &name)
{
    auto *found = parent.findChild<T *>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

inline void chooseColour(gui::ColorButton *button, const QColor &colour)
{
    ASSERT_NE(button, nullptr);
    const gui::ScopedDialogAnswerer answerer([&](const gui::DialogRequest &) {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QColorDialog *>(w))
                dialog->setCurrentColor(colour);
        gui::DialogAnswer answer;
        answer.button = QDialog::Accepted;
        return answer;
    });
    button->click();
}

// The style button, then the row in the picker it opens.
template <class Page>
void chooseSample(Page &page, const QModelIndex &row)
{
    ASSERT_TRUE(row.isValid());
    const gui::ScopedDialogAnswerer answerer([&](const gui::DialogRequest &) {
        emit page.picker().styleSelected(row);
        gui::DialogAnswer answer;
        answer.button = QDialog::Accepted;
        return answer;
    });
    namedChild<QPushButton>(page, QStringLiteral("styleButton"))->click();
}

} // namespace norvia::testing
