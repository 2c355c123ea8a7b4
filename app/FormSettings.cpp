#include "app/Borvane_Form.h"

#include "app/Messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>

// What the window keeps between sessions, and the recent drawings.

namespace {

QSettings WindowSettings()
{
    // Beside the user's own templates ($XDG_CONFIG_HOME/borvane/).
    return QSettings(QStringLiteral("borvane"), QStringLiteral("borvane"));
}

constexpr int kRecentDrawings = 8;

} // namespace

void TBorvane_Form::RememberDrawing(const QString& path)
{
    if (path.isEmpty())
        return;
    m_recent.removeAll(path);
    m_recent.prepend(path);
    while (m_recent.size() > kRecentDrawings)
        m_recent.removeLast();
    RebuildRecentMenu();
}

QStringList TBorvane_Form::RecentDrawings() const
{
    return m_recent;
}

void TBorvane_Form::RebuildRecentMenu()
{
    mnuRecent->clear();
    if (m_recent.isEmpty()) {
        mnuRecent->addAction(WindowText::NoRecentDrawings)->setEnabled(false);
        return;
    }
    for (int i = 0; i < m_recent.size(); ++i) {
        const QString path = m_recent[i];
        // &1 … &8: each drawing is one key away.
        QAction* action = mnuRecent->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(path)));
        connect(action, &QAction::triggered, this, [this, path] { Guarded([this, path] { TakeDrawings({path}); }); });
    }
}

void TBorvane_Form::SaveSettings() const
{
    QSettings settings = WindowSettings();
    settings.beginGroup(QStringLiteral("Output"));
    settings.setValue(QStringLiteral("Text"), cboxText->isChecked());
    settings.setValue(QStringLiteral("Excel"), cboxExcel->isChecked());
    settings.setValue(QStringLiteral("NcData"), cboxNcData->isChecked());
    settings.setValue(QStringLiteral("NcFolder"), leditNcDir->text());
    // O-numbers a run refused stay out: the next session starts from the last good ones.
    if (!m_refused.any || m_refused.mainONumber != session.MainONumber || m_refused.subONumber != session.SubONumber) {
        settings.setValue(QStringLiteral("MainONumber"), session.MainONumber);
        settings.setValue(QStringLiteral("SubONumber"), session.SubONumber);
    }
    settings.endGroup();
    settings.setValue(QStringLiteral("Input/Order"), cmbOrder->currentData().toInt());
    settings.setValue(QStringLiteral("Input/ToolTable"), cboxTools->isChecked());
    settings.setValue(QStringLiteral("Input/Thickness"), editThickness->text().trimmed());
    settings.setValue(QStringLiteral("Input/Machine"), cmbMachine->currentData().toString());
    settings.setValue(QStringLiteral("LastFolder"), m_lastFolder);
    settings.setValue(QStringLiteral("RecentDrawings"), m_recent);
}

void TBorvane_Form::RestoreSettings()
{
    QSettings settings = WindowSettings();
    settings.beginGroup(QStringLiteral("Output"));
    cboxText->setChecked(settings.value(QStringLiteral("Text"), cboxText->isChecked()).toBool());
    cboxExcel->setChecked(settings.value(QStringLiteral("Excel"), cboxExcel->isChecked()).toBool());
    cboxNcData->setChecked(settings.value(QStringLiteral("NcData"), cboxNcData->isChecked()).toBool());
    const QString ncFolder = settings.value(QStringLiteral("NcFolder"), leditNcDir->text()).toString();
    leditNcDir->setText(ncFolder.isEmpty() ? QStringLiteral("NcData") : ncFolder);
    // Numbers the panel's rules could not have left are not taken.
    const auto number = [&](const QString& key, int fallback) {
        bool ok = false;
        const int value = settings.value(key).toInt(&ok);
        return ok && value > 0 && value <= 99999999 ? value : fallback;
    };
    session.MainONumber = number(QStringLiteral("MainONumber"), session.MainONumber);
    session.SubONumber = number(QStringLiteral("SubONumber"), session.SubONumber);
    settings.endGroup();
    // The drilling order is kept; 円弧中心も含める is not, as it changes which holes are drilled.
    const int order = cmbOrder->findData(settings.value(QStringLiteral("Input/Order"), cmbOrder->currentData()).toInt());
    if (order >= 0)
        cmbOrder->setCurrentIndex(order);
    // The feature mode and the plate's thickness are kept: they are the shop's way of working.
    cboxTools->setChecked(settings.value(QStringLiteral("Input/ToolTable"), false).toBool());
    editThickness->setText(settings.value(QStringLiteral("Input/Thickness")).toString());
    // The profiles beside the templates now in use; one no longer there leaves none chosen.
    FillMachineProfiles();
    const int machine = cmbMachine->findData(settings.value(QStringLiteral("Input/Machine")).toString());
    cmbMachine->setCurrentIndex(machine >= 0 ? machine : 0);
    m_lastFolder = settings.value(QStringLiteral("LastFolder")).toString();
    m_recent = settings.value(QStringLiteral("RecentDrawings")).toStringList();
    while (m_recent.size() > kRecentDrawings)
        m_recent.removeLast();
    RebuildRecentMenu();
    // The panels follow their boxes as a click would show them.
    cboxTextClick();
    cboxExcelClick();
    if (cboxNcData->isChecked())
        cboxNcDataClick();
}
