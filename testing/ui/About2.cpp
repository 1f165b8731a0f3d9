/*
 * Builds the borderless, fixed-size about window: a picture label covering the whole window with
 * two caption labels over it, then loads the picture from the about library in the program's
 * folder. The picture and both captions send their mouse events through the window's eventFilter,
 * which closes the window; any key closes it too.
 */
#include "testing/ui/About2.h"

#include "common/HandOff.h"
#include "common/Log.h"
#include "common/ResBundle.h"
#include "platform/Log.h"
#include "platform/Messages.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

namespace {

constexpr int kClientWidth = 731;
constexpr int kClientHeight = 471;

// A centred line over the picture; the filter is installed on the parent so that clicks on the
// line reach TAbout2Form's eventFilter.
QLabel* CaptionLine(QWidget* parent, const char* name, int top) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignCenter);
    l->setGeometry(192, top, 513, 20);
    l->installEventFilter(parent);
    return l;
}

// The library's file beside the program. The Windows loader finds it by plain
// name whatever its case; the viewer writes it in lower case.
std::string AboutLibraryPath(const std::string& folder) {
    // Tries the three spellings in turn and takes the first that is a regular file.
    for (const char* name : {handoff::kAboutFile, "ABOUT.DLL", "About.dll"}) {
        const std::string path = folder + name;
        if (QFileInfo(QString::fromStdString(path)).isFile())
            return path;
    }
    // When none is present the first spelling is returned, so the load below fails and reports
    // that path.
    return folder + handoff::kAboutFile;
}

}  // namespace

TAbout2Form::TAbout2Form(const std::string& folder, QWidget* parent) : QDialog(parent) {
    setObjectName("About2");
    // Borderless: the title only names the window to the desktop.
    setWindowTitle(QStringLiteral("О программе"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(kClientWidth, kClientHeight);
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);

    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setGeometry(0, 0, kClientWidth, kClientHeight);
    Image1->setScaledContents(true);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->installEventFilter(this);
    RxLabel1 = CaptionLine(this, "RxLabel1", 312);
    Label2 = CaptionLine(this, "Label2", 336);
    FormCreate(folder);
}

void TAbout2Form::FormCreate(const std::string& folder) {
    const std::string path = AboutLibraryPath(folder);
    std::unique_ptr<ResourceFile> library;
    try {
        // A library that cannot be opened leaves the window without a picture and tells the user,
        // instead of throwing out of the constructor.
        library = std::make_unique<ResourceFile>(path);
    } catch (const ResourceError& e) {
        qCWarning(lcVeskor) << "the about library is not loaded:" << e.what();
        TestingMessage(QStringLiteral("Невозможно загрузить библиотеку About.dll."), 1);
        return;
    }
    try {
        const auto bytes = library->Read(RT_BITMAP_TYPE, "TESTER");
        QPixmap picture;
        // A missing resource and an undecodable one are only logged; either way Image1 gets no
        // pixmap and HasPicture stays false.
        if (!bytes)
            qCWarning(lcVeskor) << "the about library" << path.c_str()
                                << "has no picture TESTER";
        else if (!picture.loadFromData(reinterpret_cast<const uchar*>(bytes->data()),
                                       static_cast<uint>(bytes->size())))
            qCWarning(lcVeskor) << "the picture TESTER of" << path.c_str() << "does not decode";
        else
            Image1->setPixmap(picture);
    } catch (...) {
        // Any other failure while reading is logged as well, so the window still opens.
        qCWarning(lcVeskor) << "the about picture is not read:" << CurrentExceptionText().c_str();
    }
}

bool TAbout2Form::HasPicture() const { return !Image1->pixmap().isNull(); }

void TAbout2Form::keyPressEvent(QKeyEvent* e) {
    e->accept();
    close();
}

bool TAbout2Form::eventFilter(QObject* o, QEvent* e) {
    // A press on the picture, or a click on either caption line, closes the window.
    const bool picture = o == Image1 && e->type() == QEvent::MouseButtonPress;
    const bool caption = (o == RxLabel1 || o == Label2) && e->type() == QEvent::MouseButtonRelease;
    if (picture || caption) {
        close();
        return true;
    }
    return QDialog::eventFilter(o, e);
}
