#pragma once
// The sign-in window: the examinee's full name and, as the sign-in layout
// decides, values of up to three reference lists, an access code and a
// knowledge level.

#include "testing/core/TestOpening.h"
#include "testing/core/SignIn.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class TEdit97;
class TSelButton;
class TSelectForm;

class TFIOForm : public QDialog {
    Q_OBJECT
public:
    explicit TFIOForm(QWidget* owner = nullptr);

    // Sources. Local test: the layout, lists and examinees are files in this
    // folder ("spr.cf2", "spr1.dat", "spr2.dat", "spr4.dat", "users21.dat").
    void SetProgramFolder(const std::string& folder);
    // Server test: the five template streams (not owned), each read from its start.
    void SetTemplates(TStream* cfg, TStream* list1, TStream* list2, TStream* list4,
                      TStream* users);

    // Run by "Отмена" before the dialog ends: closes the test start's
    // progress window.
    std::function<void()> CloseLoadingWindow;

    // The entries the callers take after OK, in code page 1251 (Ok is set).
    SignInResult Result() const;

    // Components, named as the form names them.
    QFrame* Panel1;
    QFrame* Panel2;
    QFrame* PanelSpr1;
    QFrame* PanelSpr2;
    QFrame* PanelSpr4;
    QFrame* PanelFam;
    QFrame* PanelSpr3;
    QFrame* PanelBrain;
    QLabel* Label1;
    QLabel* Label3;
    QLabel* Label5;
    QLabel* Label2;
    QLabel* Label4;
    QLabel* Label6;
    TEdit97* Spr1Edit;
    TEdit97* Spr2Edit;
    TEdit97* Spr4Edit;
    TEdit97* FamEdit;
    TEdit97* Spr3Edit;
    QComboBox* BBox;
    TSelButton* SB1;
    TSelButton* BtnClr1;
    TSelButton* SelButton3;
    TSelButton* SelButton4;
    TSelButton* SelButton7;
    TSelButton* SelButton8;
    TSelButton* SelButton5;
    TSelButton* SelButton6;
    QPushButton* Button1;  // "ОК"
    QPushButton* Button2;  // "Отмена"

    // State of one showing.
    std::vector<SprTiIndex> ReferenceList1, ReferenceList2, ReferenceList3;
    std::vector<TiIndex> ExamineeList;
    int32_t SelectedId1 = -1, SelectedId2 = -1, SelectedId3 = -1;
    std::string AccessCode;

    // Handlers.
    void FormShow();
    void FormClose();
    void SB1Click();
    void SelButton3Click();
    void SelButton7Click();
    void SelButton5Click();
    void BtnClr1Click();
    void SelButton4Click();
    void SelButton8Click();
    void SelButton6Click();
    void Button1Click();
    void Button2Click();

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    void ListChooser(QLabel* label, TEdit97* edit, const std::vector<SprTiIndex>& list,
                     int32_t& selectedId);
    void ApplyView(const SignInView& v);
    TEdit97* RowField(SignInRow row) const;

    std::string folder_;
    bool remote_ = false;
    TStream* templates_[5] = {};
    bool shownOnce_ = false;
};
