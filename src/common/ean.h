#pragma once
// The barcode encoder: the digits of an EAN code turned into the glyph string that the barcode font
// "code ean13" draws as bars. Every print that shows barcodes calls these two.
//
// Glyphs: "0".."9" leading digit of an EAN-13 (start guard, digit to its left); "A".."J" digits in the
// standard's L set; "K".."T" in its G set; "a".."j" in its R set; ":" EAN-8 start guard; "*" centre
// guard; "+" end guard.
#include <QString>
#include <QStringView>

// EAN-13 from 12 digits: appends the check digit to chaine and returns the 15-character glyph string.
// Anything but exactly 12 decimal digits gives "" and leaves chaine alone. The result is also left in
// barre_ean, the empty one included.
QString ean13(QString& chaine);

// EAN-8 from 7 digits: as ean13, with an 11-character glyph string.
QString ean8(QString& chaine);

// The EAN check digit of a run of digits (the standard's weights 3,1,3,... from the right). The caller
// makes sure they are all digits.
int eanCheckDigit(QStringView digits);
