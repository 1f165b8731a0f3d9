#include "testing/ui/TestProp.h"

#include "platform/DialogRules.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace {

constexpr int kClientWidth = 460;
constexpr int kClientHeight = 232;
constexpr int kTabHeight = 193;

QLabel* MakeLabel(QWidget* parent, const char* name, const QRect& place, const QString& text = {},
                  bool navy = false, bool wrap = false) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(place);
    l->setWordWrap(wrap);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (navy) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
        l->setPalette(p);
    }
    return l;
}

}  // namespace

TTestPropForm::TTestPropForm(QWidget* parent) : QDialog(parent) {
    setObjectName("TestPropForm");
    setWindowTitle(QStringLiteral("Свойства теста"));
    setFixedSize(kClientWidth, kClientHeight);

    auto* tab = new QFrame(this);
    tab->setObjectName("TabControl1");
    tab->setFrameShape(QFrame::StyledPanel);
    tab->setGeometry(0, 0, kClientWidth, kTabHeight);
    TabControl1 = tab;

    Image1 = MakeLabel(tab, "Image1", QRect(20, 20, 32, 32));
    Image1->setScaledContents(true);
    Label7 = MakeLabel(tab, "Label7", QRect(72, 14, 369, 16),
                       QStringLiteral("Наименование теста:"), true);
    Label1 = MakeLabel(tab, "Label1", QRect(72, 32, 369, 49), {}, false, true);
    Label2 = MakeLabel(tab, "Label2", QRect(72, 84, 369, 16), {}, true);
    Label3 = MakeLabel(tab, "Label3", QRect(72, 106, 369, 16), QStringLiteral("Путь на диске:"),
                       true);
    Label4 = MakeLabel(tab, "Label4", QRect(72, 124, 369, 39), {}, false, true);
    Label5 = MakeLabel(tab, "Label5", QRect(72, 168, 110, 16), QStringLiteral("Размер теста:"),
                       true);
    Label6 = MakeLabel(tab, "Label6", QRect(184, 168, 257, 16));

    Button2 = new QPushButton(QStringLiteral("Открыть тест"), this);
    Button2->setObjectName("Button2");
    Button2->setGeometry(246, kTabHeight + 7, 110, 25);
    Button1 = new QPushButton(QStringLiteral("Закрыть"), this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(362, kTabHeight + 7, 90, 25);
    SetDefaultButton(*this, Button1);
    connect(Button2, &QPushButton::clicked, this, &QDialog::accept);
    // Escape rejects the dialog by itself: "Закрыть" is the cancel button too.
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
}
