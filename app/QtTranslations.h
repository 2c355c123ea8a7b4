#pragma once

class QCoreApplication;

// Loads Qt's own Japanese texts (qtbase_ja.qm of Debian's qt6-translations-l10n, from Qt's
// translations folder), so that the file dialog, the context menus of edits and the standard
// buttons speak the language of the window. The window is Japanese whatever the locale, so
// Qt's texts are too. False (and nothing changes) when the translation is not installed.
bool InstallQtTranslations(QCoreApplication& app);
