#pragma once
// What the programs' dialogs keep of the desktop they were first made for:
// their keys, their password fields, their place over the window that owns
// them and the title bar of a dialog box: no minimise or maximise box, and no
// close box either where the dialog has none.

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

// True for a dialog box of a fixed size: a dialog window with a title bar whose
// size the user cannot change (a message box, the sign-in, the confirmations).
bool IsFixedDialog(const QWidget& window);

// Asks the window manager for the title bar of a dialog box on window: it can
// be moved, not resized, minimised or maximised, and closed from its title
// bar only when its flags give it a close box (Qt::WindowCloseButtonHint).
// Call it before the window is mapped (from its showEvent at the latest);
// where no X11 window manager reads the request nothing changes. The toolkit
// leaves these buttons to the window manager, and some (openbox) draw a
// minimise and a maximise box on any window that does not ask otherwise.
void AskDialogBoxButtons(QWidget& window);

// From now on every fixed-size dialog the application shows asks for those
// buttons as it is shown (AskDialogBoxButtons). Call once the application
// object exists; a second call changes nothing.
void WatchFixedDialogs();
