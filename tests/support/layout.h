#pragma once
// What a window shows at its size, as a user would see it: a box's text whole, a grid's columns in view.
#include <gtest/gtest.h>

#include <QString>

class QComboBox;
class QLineEdit;
class QTableView;

// Success when the box's text area is wide enough for the text (its own text when none is given) in the
// box's font, so nothing of it is scrolled out of sight.
::testing::AssertionResult showsWhole(const QLineEdit* box, const QString& text = {});
::testing::AssertionResult showsWhole(const QComboBox* box, const QString& text = {});

// Success when the grid shows its columns from the first to lastColumn (every one when -1) inside its
// viewport, without scrolling across.
::testing::AssertionResult showsColumns(const QTableView* view, int lastColumn = -1);
