#include "dialogs/ABOUT.h"
#include "dialogs/MessageDlg.h"
#include "version.h"

#include "DropHelper.h"
#include "ModalHelper.h"

#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QUrl>

class TestDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_owner.move(100, 200);
        m_owner.resize(200, 100);
        m_owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_owner));
    }

    void buttonModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("shown");   // buttons shown: O OK, C Cancel, A Abort
        QTest::addColumn<QString>("actions"); // keys or clicks, in order
        QTest::addColumn<int>("result");

        // Esc is Cancel where Cancel is shown, and closes a box whose only button is OK as the
        // title-bar close button does; without any button it does nothing.
        QTest::newRow("1: OK") << 1 << "O" << "ok" << 1;
        QTest::newRow("1: Enter") << 1 << "O" << "enter" << 1;
        QTest::newRow("1: title-bar close") << 1 << "O" << "close" << 2;
        QTest::newRow("1: Esc closes") << 1 << "O" << "esc" << 2;
        QTest::newRow("2: OK") << 2 << "OC" << "ok" << 1;
        QTest::newRow("2: Cancel") << 2 << "OC" << "cancel" << 2;
        QTest::newRow("2: Esc acts as Cancel") << 2 << "OC" << "esc" << 2;
        QTest::newRow("3: Abort") << 3 << "OCA" << "abort" << 3;
        QTest::newRow("3: Cancel") << 3 << "OCA" << "cancel" << 2;
        QTest::newRow("0: no button, close") << 0 << "" << "esc enter close" << 2;
        QTest::newRow("4: no button, close") << 4 << "" << "close" << 2;
    }

    void buttonModes()
    {
        QFETCH(int, mode);
        QFETCH(QString, shown);
        QFETCH(QString, actions);
        QFETCH(int, result);

        QString seenButtons;
        QList<QPoint> places, placesWithAll;
        bool stayedOpen = true, plainFlags = false;
        ModalAnswer answer([&](QWidget* w) {
            auto* dlg = qobject_cast<TqMessageDlg*>(w);
            QVERIFY(dlg);
            QCOMPARE(dlg->windowTitle(), QStringLiteral("Message"));
            for (QPushButton* b : {dlg->bbtnOK, dlg->bbtnCancel, dlg->bbtnAbort}) {
                if (b->isVisible())
                    seenButtons += b == dlg->bbtnOK ? "O" : b == dlg->bbtnCancel ? "C" : "A";
                places.append(b->pos());
                QVERIFY2(!b->icon().isNull(), qPrintable(b->objectName() + " has no glyph"));
            }
            plainFlags = !(dlg->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)) &&
                         (dlg->windowFlags() & Qt::WindowCloseButtonHint);
            // Hidden buttons keep their places: with all three shown, none moves.
            dlg->SetButtonMode(3);
            dlg->layout()->activate();
            for (QPushButton* b : {dlg->bbtnOK, dlg->bbtnCancel, dlg->bbtnAbort})
                placesWithAll.append(b->pos());
            dlg->SetButtonMode(mode);
            const QStringList steps = actions.split(' ');
            for (int i = 0; i < steps.size(); ++i) {
                const QString& step = steps[i];
                QWidget* focus = dlg->focusWidget() ? dlg->focusWidget() : dlg;
                if (step == "ok")
                    QTest::mouseClick(dlg->bbtnOK, Qt::LeftButton);
                else if (step == "cancel")
                    QTest::mouseClick(dlg->bbtnCancel, Qt::LeftButton);
                else if (step == "abort")
                    QTest::mouseClick(dlg->bbtnAbort, Qt::LeftButton);
                else if (step == "esc")
                    QTest::keyClick(focus, Qt::Key_Escape);
                else if (step == "enter")
                    QTest::keyClick(focus, Qt::Key_Return);
                else if (step == "close")
                    dlg->close();
                if (i + 1 < steps.size() && !dlg->isVisible())
                    stayedOpen = false;
            }
        });
        const int got = ShowMessageDialog(&m_owner, QStringLiteral("text"), m_owner.y(), m_owner.x(), mode);
        QVERIFY(answer.answered);
        QCOMPARE(seenButtons, shown);
        QVERIFY2(stayedOpen, "a key that should do nothing closed the dialog");
        QCOMPARE(got, result);
        // OK, Cancel, Abort from left to right in one row below the text; hidden buttons leave
        // their gaps; a title and a close button, no minimise or maximise.
        QCOMPARE(places, placesWithAll);
        QVERIFY(places[0].x() < places[1].x() && places[1].x() < places[2].x());
        QVERIFY(places[0].y() == places[1].y() && places[1].y() == places[2].y());
        QVERIFY(plainFlags);
    }

    void messageLinesAndPlace_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("LF") << QStringLiteral("エクセルファイルが存在しています。\n上書きしていいですか？")
                            << QStringList{QStringLiteral("エクセルファイルが存在しています。"), QStringLiteral("上書きしていいですか？")};
        QTest::newRow("CR LF, blank kept") << QStringLiteral("円情報を書き出しました。\r\n 続けてドロップ可能です。")
                                           << QStringList{QStringLiteral("円情報を書き出しました。"), QStringLiteral(" 続けてドロップ可能です。")};
        QTest::newRow("one line") << QStringLiteral("Template file does not exist.")
                                  << QStringList{QStringLiteral("Template file does not exist.")};
        // A text that looks like markup (a file name, say) is shown as it is.
        QTest::newRow("markup stays text") << QStringLiteral("<b>No Open</b> /work/<plate>.xlsx\n<br>x &amp; y")
                                           << QStringList{QStringLiteral("<b>No Open</b> /work/<plate>.xlsx"),
                                                          QStringLiteral("<br>x &amp; y")};
        QTest::newRow("empty lines kept") << QStringLiteral("\nfirst\n\nlast\n")
                                          << QStringList{QString(), "first", QString(), "last", QString()};
    }

    void messageLinesAndPlace()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QStringList shownLines;
        QPoint place;
        ModalAnswer answer([&](QWidget* w) {
            auto* dlg = qobject_cast<TqMessageDlg*>(w);
            QVERIFY(dlg);
            shownLines = dlg->reditMsg->toPlainText().split('\n');
            place = dlg->pos();
            dlg->bbtnOK->click();
        });
        ShowMessageDialog(&m_owner, text, m_owner.y(), m_owner.x(), 1);
        QVERIFY(answer.answered);
        QCOMPARE(shownLines, lines);
        QCOMPARE(place, QPoint(150, 250)); // owner at left 100, top 200
    }

    // The warning form: the warning sign beside the text, the first line bold in the warning
    // colour and every other line plain; the plain form shows neither.
    void warningForm_data()
    {
        QTest::addColumn<bool>("warning");
        QTest::newRow("warning") << true;
        QTest::newRow("plain") << false;
    }

    void warningForm()
    {
        QFETCH(bool, warning);
        struct Line {
            QString text;
            bool bold = false;
            QColor colour;
        };
        QList<Line> lines;
        bool sign = false, signDrawn = false, textSelectable = false;
        ModalAnswer answer([&](QWidget* w) {
            auto* dlg = qobject_cast<TqMessageDlg*>(w);
            QVERIFY(dlg);
            QCOMPARE(dlg->IsWarning(), warning);
            sign = dlg->lblIcon->isVisible();
            signDrawn = !dlg->lblIcon->pixmap().isNull();
            textSelectable = dlg->reditMsg->textInteractionFlags().testFlag(Qt::TextSelectableByMouse);
            for (QTextBlock block = dlg->reditMsg->document()->begin(); block.isValid(); block = block.next()) {
                QTextCursor cursor(block);
                cursor.movePosition(QTextCursor::NextCharacter);
                const QTextCharFormat format = cursor.charFormat();
                lines.append({block.text(), format.fontWeight() >= QFont::Bold, format.foreground().color()});
            }
            dlg->bbtnOK->click();
        });
        QCOMPARE(ShowMessageDialog(&m_owner, QStringLiteral("3 か所は加工しません。\n書き出したもの:\n  <b>x</b>"), 0, 0, 1, warning), 1);
        QVERIFY(answer.answered);
        QCOMPARE(sign, warning);
        QVERIFY(signDrawn);
        QVERIFY(textSelectable);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0].text, QStringLiteral("3 か所は加工しません。"));
        QCOMPARE(lines[2].text, QStringLiteral("  <b>x</b>")); // still plain text
        QCOMPARE(lines[0].bold, warning);
        QCOMPARE(lines[0].colour == TqMessageDlg::WarningColour(), warning);
        for (qsizetype k = 1; k < lines.size(); ++k) {
            QVERIFY(!lines[k].bold);
            QVERIFY(lines[k].colour != TqMessageDlg::WarningColour());
        }
    }

    void twoCallsShowTwoDialogs()
    {
        QList<TqMessageDlg*> dialogs;
        QStringList texts;
        for (const QString& text : {QStringLiteral("first"), QStringLiteral("second")}) {
            ModalAnswer answer([&](QWidget* w) {
                auto* dlg = qobject_cast<TqMessageDlg*>(w);
                dialogs.append(dlg);
                texts.append(dlg->reditMsg->toPlainText());
                dlg->bbtnOK->click();
            });
            QCOMPARE(ShowMessageDialog(&m_owner, text, 0, 0, 1), 1);
        }
        QCOMPARE(texts, (QStringList{"first", "second"}));
        QCOMPARE(dialogs.size(), 2);
        QVERIFY(dialogs[0] && dialogs[1]);
    }

    void aboutBox()
    {
        QList<int> opened; // one entry per opening of the guide
        QStringList memoLines;
        QPoint place;
        QString title, name, notice, address, version;
        int openedByAddress = 0, openedByPicture = 0, openedBySmallPicture = 0;
        ModalAnswer answer([&](QWidget* w) {
            auto* box = qobject_cast<TqAboutBox*>(w);
            QVERIFY(box);
            title = box->windowTitle();
            place = box->pos();
            memoLines = box->Memo->toPlainText().split('\n');
            name = box->findChild<QLabel*>("Label3")->text();
            notice = box->findChild<QLabel*>("lblNotice")->text();
            address = box->StaticText1->text();
            version = box->findChild<QLabel*>("Label2")->text();
            QTest::mouseClick(box->StaticText1, Qt::LeftButton);
            openedByAddress = int(opened.size());
            QTest::mouseClick(box->Image1, Qt::LeftButton);
            openedByPicture = int(opened.size()) - openedByAddress;
            QTest::mouseClick(box->Image2, Qt::LeftButton);
            QTest::mouseClick(box->findChild<QLabel*>("Label1"), Qt::LeftButton);
            openedBySmallPicture = int(opened.size()) - openedByAddress - openedByPicture;
            QTest::mouseClick(box->OKButton, Qt::LeftButton);
        });
        ShowAboutBox(&m_owner, m_owner.y(), m_owner.x(), {}, [&] { opened.append(1); });
        QVERIFY(answer.answered);
        QCOMPARE(title, QStringLiteral("バージョン情報"));
        QCOMPARE(place, QPoint(150, 250));
        QCOMPARE(name, BorvaneMaker::Name);
        QCOMPARE(notice, BorvaneMaker::Notice);
        QCOMPARE(address, BorvaneMaker::GuideLink);
        QCOMPARE(openedByAddress, 1);
        QCOMPARE(openedByPicture, 1);
        QCOMPARE(openedBySmallPicture, 0);
        // The program's one version, as the main window's caption shows it.
        QCOMPARE(version, QStringLiteral("Ver " BORVANE_VERSION));

        // The vertical tab after the second line shows as a line break.
        const QString ideographic(QChar(0x3000));
        QCOMPARE(memoLines.size(), 11);
        QCOMPARE(memoLines[0], QStringLiteral("概要"));
        QCOMPARE(memoLines[1], QStringLiteral("・ＤＸＦの円要素から、円の中心位置を抽出します"));
        QCOMPARE(memoLines[2], QString());
        QCOMPARE(memoLines[3], QStringLiteral("・テキスト、エクセル、ＮＣデータを作成します"));
        QCOMPARE(memoLines.mid(4, 3), (QStringList{QString(), QString(), QString()}));
        QCOMPARE(memoLines[7], QStringLiteral("公開・改定") + ideographic);
        QCOMPARE(memoLines[8], ideographic + ideographic + "Ver1.0" + ideographic + "2020.04   初期バージョン、テキスト、エクセルデータ生");
        QCOMPARE(memoLines[9], QStringLiteral("成 "));
        QCOMPARE(memoLines[10], ideographic + ideographic + "Ver2.0" + ideographic + "2020.04.30  テンプレートＮＣデータ生成を追加");
        QCOMPARE(AboutMemoLines().at(1).back(), QChar(11));
        for (const QString& line : memoLines)
            QVERIFY2(!line.contains(QChar(11)), "a vertical tab reached the screen");
    }

    void dropsOnDialogsAreIgnored()
    {
        // A file dropped on an open message or on the about box is no text for them.
        const QList<QUrl> urls{QUrl::fromLocalFile("/data/plate.dxf")};
        bool messageTook = true, aboutTook = true;
        QString messageText, aboutText;
        {
            ModalAnswer answer([&](QWidget* w) {
                auto* dlg = qobject_cast<TqMessageDlg*>(w);
                QVERIFY(dlg);
                for (QWidget* child : dlg->findChildren<QWidget*>())
                    QVERIFY2(!child->acceptDrops(), qPrintable(child->objectName()));
                messageTook = DropOn(dlg->reditMsg->viewport(), urls) || DropOn(dlg, urls);
                messageText = dlg->reditMsg->toPlainText();
                dlg->bbtnOK->click();
            });
            ShowMessageDialog(&m_owner, QStringLiteral("text"), 0, 0, 1);
            QVERIFY(answer.answered);
        }
        {
            ModalAnswer answer([&](QWidget* w) {
                auto* box = qobject_cast<TqAboutBox*>(w);
                QVERIFY(box);
                for (QWidget* child : box->findChildren<QWidget*>())
                    QVERIFY2(!child->acceptDrops(), qPrintable(child->objectName()));
                aboutTook = DropOn(box->Memo->viewport(), urls) || DropOn(box, urls);
                aboutText = box->Memo->toPlainText();
                box->OKButton->click();
            });
            ShowAboutBox(&m_owner, 0, 0);
            QVERIFY(answer.answered);
        }
        QVERIFY(!messageTook);
        QVERIFY(!aboutTook);
        QCOMPARE(messageText, QStringLiteral("text"));
        QVERIFY(!aboutText.contains("plate.dxf"));
    }

    void aboutBoxFollowsTheOwner()
    {
        // Each opening places itself from the owner's position at that moment.
        QList<QPoint> places;
        for (const QPoint& ownerAt : {QPoint(100, 200), QPoint(300, 120)}) {
            m_owner.move(ownerAt);
            ModalAnswer answer([&](QWidget* w) {
                places.append(w->pos());
                static_cast<TqAboutBox*>(w)->OKButton->click();
            });
            ShowAboutBox(&m_owner, m_owner.y(), m_owner.x());
        }
        m_owner.move(100, 200);
        QCOMPARE(places, (QList<QPoint>{{150, 250}, {350, 170}}));
    }

private:
    QWidget m_owner;
};

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
