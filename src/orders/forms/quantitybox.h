#pragma once
// The quantity box of a grid window: what is typed is stored in the chosen line as it is typed, so the
// grid (and the editor's totals) follow each key, and a text that is no quantity puts the line back.
//
// An entry is what is typed into the box for one line: it begins with the first key after the line was
// chosen or the box was emptied by the window (restart()), and the line's quantity at that moment is
// kept. A key that makes the text no quantity (orders::picker::readQuantity) ends the storing: the kept
// quantity is stored again and shown in the grid and in the box, and the refusal is said once. A barcode
// read into the box by mistake is such an entry: its first digits are a quantity, the digit past the
// largest one is refused, and the digits still coming change nothing until the user empties the box.
// The entry ends when the box is left or Enter is pressed (a text then still no quantity, such as a lone
// "," or a 0 where the window takes none, is refused then), or when another line is chosen.
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QLineEdit;

namespace orders {

class QuantityBox : public QObject {
    Q_OBJECT
public:
    struct Rules {
        QString message;           // the refusal said, %1 the text typed
        bool emptyIsZero = false;  // an emptied box (or a lone decimal mark) is the quantity 0
        bool zeroAllowed = true;   // false: 0 is no quantity, waited on while typed, refused when the entry ends
    };
    // What the window does to the line the box acts on; only these differ from one window to another.
    struct Line {
        // The line the box acts on now (any value that tells lines apart); invalid when there is none.
        std::function<QVariant()> key;
        // The line as stored now, kept when an entry begins; nullopt when it cannot be read (the window
        // said why, or the line is gone), and the key then does nothing.
        std::function<std::optional<QVariant>()> read;
        // Stores a quantity typed and shows the text in the grid. value is nullopt for a text still on its
        // way to a quantity ("1,", a 0 where the window takes none): shown, not stored.
        std::function<void(std::optional<double> value, const QString& text)> store;
        // Stores the kept line again and shows it in the grid; gives the box's text for it.
        std::function<QString(const QVariant& kept)> putBack;
    };

    QuantityBox(QLineEdit* box, Rules rules, Line line, QObject* parent);

    // Every change of the box's text.
    void changed();
    // The entry is over: Enter, or the box left.
    void finished();
    // The window empties the box for a line just chosen: the next key begins an entry.
    void restart();

private:
    void refuse(const QString& text);
    void end();
    void showInBox(const QString& text);

    QLineEdit* box_;
    Rules rules_;
    Line line_;
    QVariant entry_;  // the line of the entry under way; invalid when none
    QVariant kept_;   // that line as it was when the entry began
    bool refused_ = false;
    QString shown_;   // the box's text since the refusal
};

}  // namespace orders
