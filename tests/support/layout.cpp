/*
 * Gtest assertions that measure what a widget actually shows at its current size. showsWhole
 * rebuilds the frame option that the line edit's style lays out, takes the contents rect, and
 * removes the text margins plus a fixed inner margin. It then compares what is left with the
 * font's advance for the text. The combo overload measures its line edit and adds the combo's name
 * to the message. showsColumns checks each visible header section against the viewport, and for
 * whole-grid checks it also requires that nothing scrolls across.
 */
#include "support/layout.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTableView>

::testing::AssertionResult showsWhole(const QLineEdit* box, const QString& text) {
    if (!box)
        return ::testing::AssertionFailure() << "no box";
    // Only a null text falls back to the box's own; an empty one is measured as given, and it
    // always fits.
    const QString shown = text.isNull() ? box->text() : text;
    // The text area as the style lays it out inside the frame, less the line edit's own margins.
    QStyleOptionFrame opt;
    opt.initFrom(box);
    opt.rect = box->rect();
    // A frameless box gets no frame width, so its contents rect spans the whole widget.
    opt.lineWidth = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, box) : 0;
    const QRect contents = box->style()->subElementRect(QStyle::SE_LineEditContents, &opt, box);
    const QMargins m = box->textMargins();
    constexpr int kHorizontalMargin = 2;  // the line edit keeps this much either side of its text
    // For example, contents 100 px wide with text margins 3 and 3 leave 100-6-4 = 90 px of room.
    const int room = contents.width() - m.left() - m.right() - 2 * kHorizontalMargin;
    const int needed = box->fontMetrics().horizontalAdvance(shown);
    // Text that exactly fills the room still passes.
    if (needed <= room)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << box->objectName().toStdString() << ": \"" << shown.toStdString() << "\" needs "
                                         << needed << " px, the box has " << room;
}

::testing::AssertionResult showsWhole(const QComboBox* box, const QString& text) {
    if (!box || !box->lineEdit())
        return ::testing::AssertionFailure() << "no editable combo";
    // The combo's name is appended to whatever message the line edit's result carries, pass or
    // fail.
    return showsWhole(box->lineEdit(), text.isNull() ? box->currentText() : text) << " (" << box->objectName().toStdString()
                                                                                  << ")";
}

::testing::AssertionResult showsColumns(const QTableView* view, int lastColumn) {
    if (!view)
        return ::testing::AssertionFailure() << "no grid";
    const QHeaderView* h = view->horizontalHeader();
    // Any negative lastColumn means through the header's last section.
    const int last = lastColumn < 0 ? h->count() - 1 : lastColumn;
    for (int c = 0; c <= last; ++c) {
        // Hidden sections take no room, so they can't overflow.
        if (h->isSectionHidden(c))
            continue;
        // Positions are relative to the viewport after scrolling, so a negative left means the
        // column is partly scrolled out of view on the left.
        const int left = h->sectionViewportPosition(c);
        const int right = left + h->sectionSize(c);
        if (left < 0 || right > view->viewport()->width())
            return ::testing::AssertionFailure()
                   << "column " << c << " \"" << view->model()->headerData(c, Qt::Horizontal).toString().toStdString()
                   << "\" spans " << left << ".." << right << " of a viewport " << view->viewport()->width() << " wide";
    }
    // Only a whole-grid check fails on a horizontal scroll range, since a check up to lastColumn
    // allows later columns to run past the edge.
    if (lastColumn < 0 && view->horizontalScrollBar()->maximum() > 0)
        return ::testing::AssertionFailure() << "the grid scrolls across by " << view->horizontalScrollBar()->maximum();
    return ::testing::AssertionSuccess();
}
