#pragma once
// A frame round a control while it holds the keyboard focus, for controls
// whose own look shows none (a read-only text pane has no caret): every
// control that Tab reaches shows where the focus is.

class QWidget;

// From now on control is framed whenever it has the focus. The frame lies
// just outside the control, drawn by the style; it goes with the control.
void FrameWhileFocused(QWidget& control);
