// Built-in texts of the grid and combo box controls (the texts a control shows on its own,
// such as the grid's "no data" line), and the localizer that replaces them with the texts
// of one language of a translation file.
//
// Translation file: an ini file, UTF-8. Section [Languages] lists the languages by
// index from 0 ("0=Português", "1=English", ...); each language has a section of its own,
// named as listed, whose keys are the names of BuiltInTextName (e.g. "GridNoDataText").
// Keys a section leaves out keep their built-in text.
#pragma once

#include <QString>
#include <QStringList>

enum class TBuiltInText {
    GridNoDataText,             // shown in an empty grid
    GridGroupByBoxCaption,      // the group-by panel above a grid
    GridFilterRowInfoText,      // the empty filter row
    GridFilterClearButton,      // button that clears a grid's filter
    GridFilterCustomizeButton,  // button that opens the filter builder
    GridCheckBoxChecked,        // text of a checked check-box cell when shown as text
    GridCheckBoxUnchecked,      // text of an unchecked check-box cell when shown as text
    ComboBoxNoItemsText,        // an empty combo box's drop-down
    Count_
};

// The text a control shows now: the localizer's when it is active and the file gives
// one, else the text as delivered.
QString BuiltInText(TBuiltInText id);
// The text as delivered, whatever the localizer holds.
QString DefaultBuiltInText(TBuiltInText id);
// The key of a text in the translation file ("GridNoDataText").
QString BuiltInTextName(TBuiltInText id);

// The localizer: inactive until Active is set; while active its language's texts replace
// the built-in ones. One instance is live at a time (the last one activated).
class TLocalizer {
  public:
    TLocalizer() = default;
    ~TLocalizer();  // deactivates
    TLocalizer(const TLocalizer&) = delete;
    TLocalizer& operator=(const TLocalizer&) = delete;

    // Reads the language list of an ini file. Throws Exception when the file cannot be read.
    void LoadFromFile(const QString& fileName);
    QString FileName() const { return m_fileName; }
    QStringList Languages() const { return m_languages; }
    int LanguageCount() const { return static_cast<int>(m_languages.size()); }

    // Selects a language by index; clamped to the languages of the loaded file (to the
    // last one when the index is beyond it, to 0 below it).
    void SetLanguageIndex(int index);
    int LanguageIndex() const { return m_languageIndex; }
    // The index of the file's language for one of the module's languages (1 Portuguese,
    // 2 Spanish, 3 English), known by its name in English, Portuguese or Spanish
    // ("Português", "Español", "Inglês", ...); -1 when the file has none.
    int IndexOfLanguage(int language) const;
    QString Language() const;

    // Activating reads the file again and applies the selected language's texts;
    // deactivating restores the built-in texts.
    void SetActive(bool active);
    bool Active() const { return m_active; }

  private:
    void clampIndex();
    QString m_fileName;
    QStringList m_languages;
    int m_languageIndex = 0;
    bool m_active = false;
};
