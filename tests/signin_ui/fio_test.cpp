#include "testing/ui/FIO.h"

#include "common/Cp1251.h"
#include "common/ui/Themed.h"
#include "testing/ui/ButtonComps.h"
#include "testing/ui/Edit97.h"
#include "testing/ui/Select.h"
#include "platform/Messages.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHelpers.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <fstream>

namespace {

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void SaveShot(QWidget* w, const char* name) {
    const QByteArray dir = qgetenv("SIGNIN_PNG_DIR");
    if (!dir.isEmpty())
        w->grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

// Types text key by key; QTest::keyClicks handles Latin-1 only.
void Type(QWidget* w, const QString& text) {
    for (const QChar ch : text) {
        const auto key = static_cast<Qt::Key>(ch.toUpper().unicode());
        QTest::sendKeyEvent(QTest::Press, w, key, QString(ch), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, key, QString(ch), Qt::NoModifier);
    }
}

// Clicks a caption button as a person would: press and release over it.
void Click(TSelButton* b) {
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(5, 5));
}

std::vector<QString> ChooserTexts(TSelectForm* f) {
    std::vector<QString> out;
    for (int i = 0; i < f->RowCount(); ++i)
        out.push_back(f->Row(i)->text(1));
    return out;
}

class SignInForm : public ::testing::Test {
protected:
    // The next chooser is shown and handed to `act` instead of running modally.
    void WhenChooserOpens(std::function<void(TSelectForm*)> act) {
        script.Dialog([act](QDialog& d) {
            d.setResult(QDialog::Rejected);
            d.show();
            auto* f = qobject_cast<TSelectForm*>(&d);
            EXPECT_NE(f, nullptr);
            if (f)
                act(f);
            d.hide();
            return d.result();
        });
    }
    // Texts of the warnings shown so far; each must be the testing module's
    // warning box.
    std::vector<QString> Messages() const {
        std::vector<QString> out;
        for (const MessageRequest& m : script.Shown()) {
            EXPECT_EQ(m.caption, QStringLiteral("Тестирование"));
            EXPECT_EQ(m.icon, QMessageBox::Warning);
            out.push_back(m.text);
        }
        return out;
    }
    void TearDown() override {
        delete form;
        delete SelectForm;
    }

    void Layout(const RegistrationLayout& l) {
        WriteRegistrationLayoutFile(dir.File("spr.cf2"), l);
    }
    void List(const char* file, const std::vector<SprTiIndex>& entries) {
        TMemoryStream m;
        WriteReferenceList(m, entries);
        WriteFile(dir.File(file), m.Data());
    }
    void Users(const std::vector<TiIndex>& users) {
        TMemoryStream m;
        for (const auto& u : users)
            WriteExaminee(m, u);
        WriteFile(dir.File("users21.dat"), m.Data());
    }
    TFIOForm* Show() {
        form = new TFIOForm;
        form->SetProgramFolder(dir.Path());
        form->show();
        return form;
    }
    bool Accepted() const { return form->result() == QDialog::Accepted && !form->isVisible(); }

    TempDir dir;
    TFIOForm* form = nullptr;
    MessageScript script;
};

}  // namespace

TEST_F(SignInForm, EmptyLayoutAsksOnlyForTheName) {
    Layout(RegistrationLayout{});  // the 29 zero bytes the textbook viewer writes
    Show();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Регистрация..."));
    for (QFrame* hidden : {form->PanelSpr1, form->PanelSpr2, form->PanelSpr4, form->PanelSpr3,
                           form->PanelBrain})
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
    EXPECT_FALSE(form->PanelFam->isHidden());
    EXPECT_EQ(form->height() + 31, 136);
    EXPECT_EQ(form->Panel1->height(), 65);
    EXPECT_EQ(form->focusWidget(), form->FamEdit);
    SaveShot(form, "fio_empty_layout");

    Type(form->FamEdit, QStringLiteral("  Иванов Иван  "));
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(Accepted());
    EXPECT_EQ(form->Result().ExamineeName, Cp("Иванов Иван"));
    EXPECT_EQ(form->Result().LevelIndex, -1);
}

TEST_F(SignInForm, RowsFollowTheLayout) {
    RegistrationLayout all;
    all.List1Caption = Cp("Группа");
    all.List2Caption = Cp("Курс");
    all.CodeCaption = Cp("Пароль");
    all.List3Caption = Cp("Факультет");
    all.List1Shown = all.List2Shown = all.CodeShown = all.List3Shown = all.LevelShown = 1;
    all.Levels = {Cp("Базовый"), Cp("Повышенный")};
    RegistrationLayout twos = all;  // only the value 1 counts
    twos.List1Shown = twos.List2Shown = twos.CodeShown = twos.List3Shown = twos.LevelShown = 2;
    struct Case {
        const char* name;
        std::optional<RegistrationLayout> layout;
        std::vector<bool> shown;  // list 1, list 2, list 3, code, level
        QString label1;
        QWidget* (*focus)(TFIOForm*);
    };
    const Case cases[] = {
        {"no layout file", std::nullopt, {true, true, false, false, false},
         QStringLiteral("Справочник №1:"), [](TFIOForm* f) -> QWidget* { return f->Spr1Edit; }},
        {"every row", all, {true, true, true, true, true}, QStringLiteral("Группа:"),
         [](TFIOForm* f) -> QWidget* { return f->Spr1Edit; }},
        {"flag bytes 2", twos, {false, false, false, false, false}, QStringLiteral("Группа:"),
         [](TFIOForm* f) -> QWidget* { return f->FamEdit; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(dir.File("spr.cf2").c_str());
        if (c.layout)
            Layout(*c.layout);
        delete form;
        Show();
        const QFrame* rows[] = {form->PanelSpr1, form->PanelSpr2, form->PanelSpr4,
                                form->PanelSpr3, form->PanelBrain};
        int hidden = 0;
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(!rows[i]->isHidden(), c.shown[i]) << i;
            hidden += rows[i]->isHidden() ? 1 : 0;
        }
        EXPECT_EQ(form->Spr1Edit->isEnabled(), c.shown[0]);
        EXPECT_EQ(form->SB1->Enabled(), c.shown[0]);
        EXPECT_EQ(form->Spr3Edit->isEnabled(), c.shown[3]);
        EXPECT_EQ(form->height() + 31, 376 - 48 * hidden);
        EXPECT_EQ(form->Label1->text(), c.label1);
        EXPECT_EQ(form->focusWidget(), c.focus(form));
        if (std::string(c.name) == "every row") {
            EXPECT_EQ(form->Label4->text(), QStringLiteral("Пароль:"));
            EXPECT_EQ(form->Label5->text(), QStringLiteral("Факультет:"));
            ASSERT_EQ(form->BBox->count(), 2);
            EXPECT_EQ(form->BBox->itemText(1), QStringLiteral("Повышенный"));
            EXPECT_EQ(form->BBox->currentIndex(), -1);
            SaveShot(form, "fio_every_row");
        }
    }
}

TEST_F(SignInForm, MissingEntriesKeepTheWindowOpen) {
    Show();  // no layout: lists 1 and 2 are required
    Type(form->FamEdit, QStringLiteral("Петров"));
    Type(form->Spr1Edit, QStringLiteral("  "));
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], QStringLiteral("Регистрационные поля не заполнены."));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->focusWidget(), form->Spr1Edit);
    EXPECT_EQ(form->Spr1Edit->text(), QString());  // trimmed

    Type(form->Spr1Edit, QStringLiteral("A-1"));
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    EXPECT_EQ(form->focusWidget(), form->Spr2Edit);
    Type(form->Spr2Edit, QStringLiteral("3 "));
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    EXPECT_EQ(Messages().size(), 2u);
    EXPECT_TRUE(Accepted());
    const SignInResult r = form->Result();
    EXPECT_EQ(r.Directory1, "A-1");
    EXPECT_EQ(r.Directory2, "3");
    EXPECT_EQ(r.Directory3, "");
}

TEST_F(SignInForm, LevelMustBeChosenWhenItsRowShows) {
    RegistrationLayout l;
    l.LevelShown = 1;
    l.Levels = {Cp("Базовый"), Cp("Повышенный")};
    Layout(l);
    Show();
    Type(form->FamEdit, QStringLiteral("Сидоров"));
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(form->focusWidget(), form->Button1);  // name filled: focus stays
    form->BBox->setCurrentIndex(1);
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    EXPECT_TRUE(Accepted());
    EXPECT_EQ(form->Result().LevelIndex, 1);
    EXPECT_EQ(form->Result().LevelText, Cp("Повышенный"));
}

TEST_F(SignInForm, ListChooserFillsTheFieldAndClearsTheName) {
    std::vector<SprTiIndex> groups = {{7, "Beta"}, {5, "alpha"}, {9, Cp("Гамма")}};
    List("spr1.dat", groups);
    Show();
    Type(form->FamEdit, QStringLiteral("Кто-то"));
    WhenChooserOpens([](TSelectForm* f) {
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Справочник №1:"));
        EXPECT_EQ(f->lv->headerItem()->text(0), QStringLiteral("№"));
        EXPECT_EQ(f->lv->headerItem()->text(1), QStringLiteral("Справочник №1"));
        // Sorted by text, Latin letters without case, then numbered.
        EXPECT_EQ(ChooserTexts(f), (std::vector<QString>{"alpha", "Beta", "Гамма"}));
        EXPECT_EQ(f->Row(2)->text(0), "3");
        EXPECT_EQ(f->Selected(), f->Row(0));
        SaveShot(f, "chooser_list1");
        QTest::keyClick(f->lv, Qt::Key_B);  // jumps to "Beta"
        EXPECT_EQ(f->Selected(), f->Row(1));
        QTest::mouseClick(f->Button1, Qt::LeftButton);
    });
    Click(form->SB1);
    EXPECT_EQ(form->Spr1Edit->text(), "Beta");
    EXPECT_EQ(form->SelectedId1, 7);
    EXPECT_EQ(form->FamEdit->text(), QString());

    // Cancel changes nothing; the clear button empties the field and the id.
    WhenChooserOpens([](TSelectForm* f) { QTest::mouseClick(f->Button2, Qt::LeftButton); });
    Click(form->SB1);
    EXPECT_EQ(form->Spr1Edit->text(), "Beta");
    Click(form->BtnClr1);
    EXPECT_EQ(form->Spr1Edit->text(), QString());
    EXPECT_EQ(form->SelectedId1, -1);
}

TEST_F(SignInForm, ReadOnlyFieldOpensItsChooserOnAnyKey) {
    RegistrationLayout l;
    l.List2Shown = 1;
    l.List2ReadOnly = 1;
    l.NameReadOnly = 1;
    Layout(l);
    List("spr2.dat", {{1, "x"}});
    Users({{"Only", "", 0, 1, 0}, {"Other", "", 0, 2, 0}});
    Show();
    for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Down, Qt::Key_Q}) {
        SCOPED_TRACE(key);
        bool opened = false;
        WhenChooserOpens([&](TSelectForm* f) {
            opened = true;
            QTest::mouseClick(f->Button1, Qt::LeftButton);
        });
        QTest::keyClick(form->Spr2Edit, key);
        EXPECT_TRUE(opened);
        EXPECT_EQ(form->Spr2Edit->text(), "x");
    }
    WhenChooserOpens([](TSelectForm* f) {
        EXPECT_EQ(f->RowCount(), 1);  // only the examinee of the picked value
        QTest::mouseClick(f->Button1, Qt::LeftButton);
    });
    QTest::keyClick(form->FamEdit, Qt::Key_A);
    EXPECT_EQ(form->FamEdit->text(), "Only");
}

TEST_F(SignInForm, NameChooserFiltersByListAndGatesTheCode) {
    RegistrationLayout l;
    l.List1Shown = 1;
    l.CodeShown = 1;
    l.CodeCaption = Cp("Код доступа");
    Layout(l);
    List("spr1.dat", {{5, "G5"}, {6, "G6"}});
    Users({{Cp("Яковлев"), "Key", 5, 0, 0},
           {Cp("Андреев"), "", 6, 0, 0},
           {Cp("Борисов"), "", 5, 0, 0}});
    Show();
    EXPECT_EQ(form->Label4->text(), QStringLiteral("Код доступа:"));

    // No value picked: everyone, sorted.
    WhenChooserOpens([](TSelectForm* f) {
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Фамилия, Имя, Отчество:"));
        EXPECT_EQ(f->lv->headerItem()->text(1), QStringLiteral("Фамилия, Имя, Отчество"));
        EXPECT_EQ(ChooserTexts(f), (std::vector<QString>{QStringLiteral("Андреев"),
                                                         QStringLiteral("Борисов"),
                                                         QStringLiteral("Яковлев")}));
        QTest::mouseClick(f->Button2, Qt::LeftButton);
    });
    Click(form->SelButton5);

    WhenChooserOpens([](TSelectForm* f) {
        f->lv->setCurrentItem(f->Row(0));  // "G5"
        QTest::mouseClick(f->Button1, Qt::LeftButton);
    });
    Click(form->SB1);
    ASSERT_EQ(form->SelectedId1, 5);
    WhenChooserOpens([](TSelectForm* f) {
        EXPECT_EQ(ChooserTexts(f), (std::vector<QString>{QStringLiteral("Борисов"),
                                                         QStringLiteral("Яковлев")}));
        Type(f->lv, QStringLiteral("я"));  // finds "Яковлев"
        QTest::mouseClick(f->Button1, Qt::LeftButton);
    });
    Click(form->SelButton5);
    EXPECT_EQ(form->FamEdit->text(), QStringLiteral("Яковлев"));
    EXPECT_EQ(form->AccessCode, "Key");
    EXPECT_EQ(form->focusWidget(), form->Spr3Edit);

    Type(form->Spr3Edit, "key");
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], QStringLiteral("Доступ закрыт."));
    EXPECT_TRUE(form->isVisible());
    form->Spr3Edit->clear();
    Type(form->Spr3Edit, "Key");
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    EXPECT_TRUE(Accepted());
    EXPECT_EQ(form->Result().ExamineeName, Cp("Яковлев"));
    EXPECT_EQ(form->Result().Directory1, "G5");
}

// The name chooser is reached by keyboard: Tab from the name field to its
// "..." (which marks the focus), Space or Return opens the chooser there.
TEST_F(SignInForm, TabReachesTheNameChooserAndSpaceOrReturnOpensIt) {
    Layout(RegistrationLayout{});
    Users({{Cp("Андреев"), "", 0, 0, 0}});
    Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    ASSERT_EQ(QApplication::focusWidget(), form->FamEdit);
    Type(form->FamEdit, "Иванов");
    const QImage unfocused = form->SelButton5->grab().toImage();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), form->SelButton5);
    EXPECT_NE(form->SelButton5->grab().toImage(), unfocused) << "no focus mark";
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        SCOPED_TRACE(key);
        bool opened = false;
        WhenChooserOpens([&](TSelectForm* f) {
            opened = true;
            f->lv->setCurrentItem(f->Row(0));
            QTest::mouseClick(f->Button1, Qt::LeftButton);
        });
        QTest::keyClick(form->SelButton5, key);
        EXPECT_TRUE(opened);
        EXPECT_EQ(form->FamEdit->text(), QStringLiteral("Андреев"));
        form->FamEdit->setText(QStringLiteral("Иванов"));
        // The sign-in itself stays open: the key went to the button only.
        EXPECT_TRUE(form->isVisible());
    }
    // Tab walks on to the clear button and back again.
    QTest::keyClick(form->SelButton5, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form->SelButton6);
    QTest::keyClick(form->SelButton6, Qt::Key_Space);
    EXPECT_TRUE(form->FamEdit->text().isEmpty());
}

TEST_F(SignInForm, CodeRowWithNobodyPickedPassesOnlyAnEmptyCode) {
    RegistrationLayout l;
    l.CodeShown = 1;
    Layout(l);
    Show();
    Type(form->FamEdit, "Name");
    Type(form->Spr3Edit, "a");
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    EXPECT_EQ(Messages(), (std::vector<QString>{QStringLiteral("Доступ закрыт.")}));
    form->Spr3Edit->clear();
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    EXPECT_TRUE(Accepted());
}

TEST_F(SignInForm, ServerTemplatesReplaceTheFiles) {
    Layout(RegistrationLayout{});  // a local file that must not be used
    RegistrationLayout remote;
    remote.List3Shown = 1;
    remote.List3Caption = "Dept";
    TMemoryStream cfg(RegistrationLayoutBytes(remote));
    cfg.Seek(cfg.Size());  // read from the start whatever the position
    TMemoryStream list1, list2, list4, users;
    WriteReferenceList(list4, {{3, "D3"}});
    form = new TFIOForm;
    form->SetTemplates(&cfg, &list1, &list2, &list4, &users);
    form->show();
    EXPECT_FALSE(form->PanelSpr4->isHidden());
    EXPECT_EQ(form->Label5->text(), "Dept:");
    ASSERT_EQ(form->ReferenceList3.size(), 1u);
    EXPECT_EQ(form->ReferenceList3[0].Text, "D3");
}

TEST_F(SignInForm, CancelClosesTheLoadingWindowAndRejects) {
    Show();
    bool loadingClosed = false;
    form->CloseLoadingWindow = [&] { loadingClosed = true; };
    QTest::mouseClick(form->Button2, Qt::LeftButton);
    EXPECT_TRUE(loadingClosed);
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_TRUE(form->ExamineeList.empty());
}

TEST(Chooser, HeaderClickSortsNumbersAsText) {
    TSelectForm f;
    for (int i = 0; i < 12; ++i)
        f.AddRow(QString(QChar('a' + i)), -1, i);
    f.show();
    f.lvColumnClick(0);
    QStringList order;
    for (int i = 0; i < f.RowCount(); ++i)
        order << f.Row(i)->text(0);
    EXPECT_EQ(order.join(','), "1,10,11,12,2,3,4,5,6,7,8,9");
}
