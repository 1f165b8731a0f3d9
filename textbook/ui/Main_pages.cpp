// The search pane and page, the About page and the Help page.
#include "textbook/ui/MainForm.h"

#include "common/Cp1251.h"
#include "common/ResBundle.h"
#include "common/comtypes.h"
#include "platform/ExeResources.h"
#include "platform/Messages.h"
#include "textbook/core/BookPages.h"
#include "textbook/core/BookSearch.h"
#include "textbook/ui/BookFailure.h"
#include "textbook/ui/ImageButton.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QSplitter>
#include <QToolButton>

#include <cstring>

void TMainForm::ToolButtonFindClick() {
    if (ToolButtonFind->isChecked()) {
        CloseBtn2Click();
        return;
    }
    ToolButtonFind->setChecked(true);
    Panel1->hide();
    PanelSeek->show();
    Splitter1->widget(0)->show();
    Edit1->setFocus();
}

void TMainForm::CloseBtn2Click() {
    PanelSeek->hide();
    ToolButtonFind->setChecked(false);
    const bool contents = N4->isChecked();
    Panel1->setVisible(contents);
    Splitter1->widget(0)->setVisible(contents);
}

void TMainForm::Button1Click() {
    if (!BookLoaded())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::string query = Utf8ToCp1251(Edit1->text().toStdString());
    const std::string title = tree_.Items.empty() ? caption_ : tree_.Items[0].Text;
    ShowGeneratedPage(SearchPage(title, SearchBook(tree_, query)));
    QApplication::restoreOverrideCursor();
}

void TMainForm::N6Click() {
    TBook* book = CurrentBook();
    if (!book)
        return;
    try {
        for (const auto& [res, file] : {std::pair{"LOGO", "logo.gif"},
                                        std::pair{"LOGOMOVIE", "logomovie.gif"}}) {
            const std::string path = tempFolder_ + file;
            WriteWholeFile(path, ReadSelfResource(RT_RCDATA_TYPE, res).value_or(std::string()));
            NoteTempFile(path);
        }
    } catch (const std::exception& e) {
        ReportBookFailure(
            QStringLiteral("about page not shown"),
            BookFailure(e).Within(QStringLiteral("Сведения об учебнике не показаны.")));
        return;
    }
    AboutInfo info;
    info.Caption = caption_;
    info.BookVersion = book->BookVersion;
    info.Authors = Authors;
    info.Organisation = Organisation;
    info.OrganisationNote = book->OrganisationNote;
    info.Email = book->Email;
    info.Phone = book->Phone;
    info.Description = book->Description;
    info.UpdateDate = UpdateDate;
    info.MakerAddress = MakerAddress();
    ShowGeneratedPage(AboutPage(info));
}

void TMainForm::WriteHelpPicture(const std::string& fileName, const QPixmap& picture) {
    const std::string path = tempFolder_ + fileName;
    if (!picture.isNull() && !picture.save(QString::fromLocal8Bit(path.c_str()), "BMP"))
        throw StreamError("Cannot create file " + path);
    NoteTempFile(path);
}

void TMainForm::N17Click() {
    const uint8_t scheme = BookLoaded() ? CurrentBook()->ColorScheme : 0;
    try {
        for (const auto& [res, file] : {std::pair{"LOGO", "logo.gif"},
                                        std::pair{"LOGOMOVIE", "logomovie.gif"}}) {
            const std::string path = tempFolder_ + file;
            WriteWholeFile(path, ReadSelfResource(RT_RCDATA_TYPE, res).value_or(std::string()));
            NoteTempFile(path);
        }
        for (const HelpPicture& pic : HelpPictures(scheme)) {
            QPixmap picture;
            if (pic.From == HelpPicture::Source::BitmapResource) {
                picture = LoadBitmapResource(pic.SourceName);
            } else if (pic.From == HelpPicture::Source::ImageButton) {
                const int n = std::stoi(pic.SourceName.substr(std::strlen("ImageButton")));
                if (n > 0 && n < int(ImageButtons.size()))
                    picture = ImageButtons[size_t(n)]->Bitmap();
            }
            WriteHelpPicture(pic.FileName, picture);
        }
        const std::string path = tempFolder_ + "seektmp.htm";
        WriteWholeFile(path, ReadSelfResource(RT_RCDATA_TYPE, "HELP").value_or(std::string()));
        NavigateToFile(path, false);
    } catch (const std::exception& e) {
        ReportBookFailure(QStringLiteral("help page not shown"),
                          BookFailure(e).Within(QStringLiteral("Справка не показана.")));
    }
}
