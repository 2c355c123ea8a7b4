#pragma once

#include <QDialog>
#include <QString>

#include "platform/TemplateLocation.h"

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The maker's details that the about box shows: settings of the product, kept in one place.
namespace BorvaneMaker {
inline const QString Name = QStringLiteral("Borvane Project");
inline const QString Notice = QStringLiteral("(C) 2026");
// The link under the large picture: it opens the user guide installed with the program.
inline const QString GuideLink = QStringLiteral("使い方（ユーザーガイド）");
} // namespace BorvaneMaker

// The version the box shows: the program's own, the one the main window's caption carries.
QString AboutVersionText();

// The lines of the about box's description, in order.
QStringList AboutMemoLines();

// Laid out by Qt: the picture left of the name, version and OK, the link and the maker's
// line below them, the description at the bottom, which grows when the box is enlarged.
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

    // Opens the user guide; the large picture and the link text both call it.
    void StaticText1Click();
    std::function<void()> OpenGuide;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormActivate();
    bool m_activated = false;
};

// The about box's line saying where the templates in use come from.
QString TemplatePlaceLine(const TemplateLocation& templates);

// Shows the about box modally, 50 pixels right of and below (left, top); with templates, the
// description ends with the line saying where the templates in use come from. Its link calls
// openGuide.
void ShowAboutBox(QWidget* owner, int top, int left, const TemplateLocation& templates = {},
                  std::function<void()> openGuide = {});
