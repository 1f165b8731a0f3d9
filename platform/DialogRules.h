#pragma once
// What the programs' dialogs keep of the desktop they were first made for:
// their keys, their password fields, their place over the window that owns
// them and a title bar without system buttons where they have none.

class QDialog;
class QLineEdit;
class QPushButton;
class QWidget;

// Return in any field of dialog runs accepting, its one default button
// (none: Return in a field runs nothing). Return on a focused push button
// presses that button, as Space does; no other button becomes the default
// when the focus passes it, as the toolkit's auto-default buttons would.
// Call once the dialog's push buttons exist.
void SetDefaultButton(QDialog& dialog, QPushButton* accepting);

// A password field: every character typed shows as "*".
void MakePasswordField(QLineEdit& edit);

// Moves window so that it stands centred over the window that owns it, or
// over its screen when it has none. For a window that sets its own size while
// it is being shown: call it after that.
void CentreOnOwner(QWidget& window);

// Asks the window manager for a title bar without system buttons (no window
// menu, minimise, maximise or close box) on a window that can only be moved.
// Call it from the window's showEvent, before the window is mapped; where no
// X11 window manager reads the request nothing changes.
void AskNoSystemButtons(QWidget& window);
