#pragma once
// The rich-text model at the Qt boundary: a document model into a QTextDocument for
// display. Lengths in twips become pixels at 96 per inch (15 twips a pixel).

#include "common/Rtf.h"

#include <QString>

class QTextDocument;

// Replaces the content of target with the document. Character and paragraph
// formats, tables (as QTextTable) and pictures follow the model; PNG and JPEG
// pictures become image resources of target, any other picture (or one whose bytes
// do not decode) a framed box of the picture's size.
void RtfToTextDocument(const RtfDocument& rtf, QTextDocument& target);

QString RtfQString(const std::string& utf8);

// Twips to pixels at 96 per inch.
inline double RtfTwipsToPixels(int twips) {
    return twips / 15.0;
}
