#pragma once
// A panel with a decorated header (rounded upper corners, colour gradient,
// small picture, caption) and a picture as background.

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QPixmap>

class QLabel;

class TXPInformationPanel : public QFrame {
    Q_OBJECT
public:
    explicit TXPInformationPanel(QWidget* parent = nullptr);

    QPixmap HeaderBitmap() const;
    void SetHeaderBitmap(const QPixmap& bmp);
    bool HeaderVisible() const;
    void SetHeaderVisible(bool on);
    QString HeaderCaption() const;
    void SetHeaderCaption(const QString& s);
    QColor HeaderStartColor() const { return headerStartColor_; }
    void SetHeaderStartColor(const QColor& c);
    QColor HeaderEndColor() const { return headerEndColor_; }
    void SetHeaderEndColor(const QColor& c);
    QFont HeaderFont() const;
    void SetHeaderFont(const QFont& f);
    QColor HeaderFontColor() const;
    void SetHeaderFontColor(const QColor& c);
    int HeaderHeight() const;
    void SetHeaderHeight(int h);
    QColor HeaderBackgroundColor() const { return headerBackgroundColor_; }
    void SetHeaderBackgroundColor(const QColor& c);
    QPixmap BackgroundBitmap() const { return background_; }
    void SetBackgroundBitmap(const QPixmap& bmp);
    bool BackgroundBitmapTransparent() const { return bgTransparent_; }
    void SetBackgroundBitmapTransparent(bool on);
    bool BackgroundBitmapCenter() const { return bgCenter_; }
    void SetBackgroundBitmapCenter(bool on);
    bool BackgroundBitmapStretch() const { return bgStretch_; }
    void SetBackgroundBitmapStretch(bool on);

    // Column x of a gradient n columns wide, from a to b.
    static QColor Blend(const QColor& a, const QColor& b, int i, int n);

    // The parts, for the form that places the panel.
    QWidget* Header() const { return header_; }
    QLabel* HeaderLabel() const { return headerLabel_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void PlaceParts();
    void PaintHeader();

    QWidget* header_;
    QLabel* headerPicture_;
    QLabel* headerLabel_;
    QWidget* backgroundPart_;
    QPixmap headerBitmap_;
    QPixmap background_;
    QColor headerStartColor_{Qt::white};
    QColor headerEndColor_{0xC8, 0xD2, 0xFA};
    QColor headerBackgroundColor_{0x7B, 0xA2, 0xEF};
    bool bgTransparent_ = false;
    bool bgCenter_ = false;
    bool bgStretch_ = false;
};
