#pragma once

#include <QDialog>
#include <QString>

#include "platform/TemplateLocation.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The maker's details that the about box shows: settings of the product, kept in one place.
namespace BorvaneMaker {
inline const QString Name = QStringLiteral("Borvane Project");
inline const QString Notice = QStringLiteral("(C) 2026");
inline const QString WebAddress = QStringLiteral("https://example.com/borvane");
} // namespace BorvaneMaker

// The lines of the about box's description, in order.
QStringList AboutMemoLines();

class TqAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TqAboutBox(QWidget* owner, const TemplateLocation& templates = {});
    ~TqAboutBox() override;

    int baseTop = 0;
    int baseLeft = 0;

    QLabel* Image1 = nullptr;
    QLabel* Image2 = nullptr;
    QLabel* StaticText1 = nullptr;
    QPushButton* OKButton = nullptr;
    QPlainTextEdit* Memo = nullptr;

    // Opens the maker's web page; the large picture and the address text both call it.
    void StaticText1Click();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormActivate();
    bool m_activated = false;
};

// The box of the call in progress, or null.
extern TqAboutBox* qAboutBox;

// The about box's line saying where the templates in use come from.
QString TemplatePlaceLine(const TemplateLocation& templates);

// Shows the about box modally, 50 pixels right of and below (left, top); with templates, the
// description ends with the line saying where the templates in use come from.
void ShowAboutBox(QWidget* owner, int top, int left, const TemplateLocation& templates = {});
