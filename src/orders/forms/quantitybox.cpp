#include "orders/forms/quantitybox.h"

#include "orders/picker.h"
#include "platform/dialogs.h"

#include <QLineEdit>

namespace orders {

QuantityBox::QuantityBox(QLineEdit* box, Rules rules, Line line, QObject* parent)
    : QObject(parent), box_(box), rules_(std::move(rules)), line_(std::move(line)) {
    connect(box_, &QLineEdit::editingFinished, this, &QuantityBox::finished);
}

void QuantityBox::showInBox(const QString& text) {
    box_->blockSignals(true);
    box_->setText(text);
    box_->blockSignals(false);
    // The next key the user types replaces it.
    box_->selectAll();
}

void QuantityBox::end() {
    entry_ = QVariant();
    kept_ = QVariant();
    refused_ = false;
    shown_.clear();
}

void QuantityBox::restart() {
    box_->blockSignals(true);
    box_->clear();
    box_->blockSignals(false);
    end();
}

void QuantityBox::changed() {
    const QString text = box_->text();
    const QVariant key = line_.key();
    if (!key.isValid()) {
        end();
        return;
    }
    if (entry_.isValid() && key != entry_)
        end();
    if (refused_) {
        // The rest of a refused entry (a scanner's code goes on after the digit that was refused) changes
        // nothing; the user who empties the box starts again from the line as it was.
        if (!text.isEmpty()) {
            showInBox(shown_);
            return;
        }
        refused_ = false;
        shown_.clear();
    }
    if (!entry_.isValid()) {
        const std::optional<QVariant> kept = line_.read();
        if (!kept)
            return;
        entry_ = key;
        kept_ = *kept;
    }
    const picker::TypedQuantity q = picker::readQuantity(text);
    switch (q.state) {
    case picker::TypedQuantity::Refused:
        refuse(text);
        return;
    case picker::TypedQuantity::Start:
        if (rules_.emptyIsZero)
            line_.store(0.0, text);
        else if (!text.isEmpty())
            line_.store(std::nullopt, text);
        return;
    case picker::TypedQuantity::Quantity:
        // "0" may still become "0,5": a window that takes no 0 waits for the rest.
        line_.store(q.value == 0 && !rules_.zeroAllowed ? std::nullopt : std::optional<double>(q.value), text);
        return;
    }
}

void QuantityBox::finished() {
    if (!entry_.isValid() || refused_) {
        // A refusal already said ends with its entry.
        end();
        return;
    }
    const QString text = box_->text();
    if (line_.key() == entry_ && !text.isEmpty()) {
        const picker::TypedQuantity q = picker::readQuantity(text);
        const bool none = q.state == picker::TypedQuantity::Refused ||
                          (q.state == picker::TypedQuantity::Start && !rules_.emptyIsZero) ||
                          (q.value == 0 && !rules_.zeroAllowed);
        if (none)
            refuse(text);
    }
    end();
}

void QuantityBox::refuse(const QString& text) {
    refused_ = true;
    shown_ = line_.putBack(kept_);
    showInBox(shown_);
    // Said once for the entry: the keys still coming are turned back without a word.
    dialogs::critical(rules_.message.arg(text.trimmed()));
}

}  // namespace orders
