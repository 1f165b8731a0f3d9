/*
 * Builds the document window: a read-only rich view that takes all spare height, above a
 * fixed-height sunken panel whose single button sits at the right and rejects the dialog.
 */
#include "testing/ui/About3.h"

#include "common/ui/RichView.h"
#include "platform/DialogRules.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TAbout3Form::TAbout3Form(QWidget* parent) : QDialog(parent) {
    setObjectName("About3");
    setWindowTitle(QStringLiteral("О партнерах"));
    resize(803, 566);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    RO = new RichView(this);
    RO->setObjectName("RO");
    RO->setReadOnly(true);
    // Stretch factor 1 gives the view all the height that the 40-pixel panel leaves.
    layout->addWidget(RO, 1);
    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setFixedHeight(40);
    auto* bottom = new QHBoxLayout(Panel1);
    bottom->setContentsMargins(8, 4, 8, 4);
    bottom->addStretch(1);
    Button1 = new QPushButton(QStringLiteral("Отмена"), Panel1);
    Button1->setObjectName("Button1");
    bottom->addWidget(Button1);
    layout->addWidget(Panel1);
    SetDefaultButton(*this, Button1);
    // Escape rejects a dialog by itself, so the button is the cancel button too.
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
}
