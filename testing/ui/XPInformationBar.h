#pragma once
// A panel with a plain raised header strip.

#include <QFont>
#include <QFrame>

class QLabel;

class TXPInformationBar : public QFrame {
    Q_OBJECT
public:
    explicit TXPInformationBar(QWidget* parent = nullptr);

    bool HeaderVisible() const;
    void SetHeaderVisible(bool on);
    QString HeaderCaption() const;
    void SetHeaderCaption(const QString& s);
    QColor HeaderColor() const;
    void SetHeaderColor(const QColor& c);
    QFont HeaderFont() const;
    void SetHeaderFont(const QFont& f);
    int HeaderHeight() const;
    void SetHeaderHeight(int h);

    QFrame* Header() const { return header_; }
    // The area below the header, where the bar's content goes.
    QRect ContentRect() const;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void PlaceHeader();
    QFrame* header_;
    QLabel* headerLabel_;
};
