// The registry of built-in control texts and the localizer that overrides them from an
// ini file.
#include "platform/ui/Localizer.h"

#include <QFileInfo>
#include <QSettings>
#include <algorithm>
#include <array>
#include <map>
#include <optional>

#include "platform/core/Exception.h"

namespace {

// Count_ stands after the last text, so its value is the number of texts, here 8. A new enumerator
// needs its row in kTexts at the same position: a row left out still compiles and leaves null
// pointers at the end.
constexpr int kTextCount = static_cast<int>(TBuiltInText::Count_);

struct TextEntry {
    const char* name;
    const char* delivered;  // UTF-8
};

// Names and texts as the controls deliver them, in the order of TBuiltInText.
constexpr std::array<TextEntry, kTextCount> kTexts{{
    {"GridNoDataText", "<No data to display>"},
    {"GridGroupByBoxCaption", "Drag a column header here to group by that column"},
    {"GridFilterRowInfoText", "Click here to define a filter"},
    {"GridFilterClearButton", "Clear"},
    {"GridFilterCustomizeButton", "Customize..."},
    {"GridCheckBoxChecked", "True"},
    {"GridCheckBoxUnchecked", "False"},
    {"ComboBoxNoItemsText", "<No items>"},
}};

// An empty optional means the delivered text applies; a stored string replaces it even when that
// string is empty.
struct Registry {
    std::array<std::optional<QString>, kTextCount> overrides;
    const TLocalizer* owner = nullptr;  // the localizer whose texts are applied
};

Registry& registry() {
    static Registry r;
    return r;
}

// Count_ itself (8) is out of range and throws like any other bad value.
int indexOf(TBuiltInText id) {
    const int i = static_cast<int>(id);
    if (i < 0 || i >= kTextCount)
        throw Exception(QStringLiteral("Texto interno desconhecido: %1").arg(i));
    return i;
}

// The languages listed in [Languages], ordered by their index keys.
QStringList readLanguages(QSettings& ini) {
    // Sorting by number closes gaps and puts 2 before 10: keys 0, 2 and 10 become positions 0, 1
    // and 2. Negative or non-numeric keys are skipped.
    std::map<int, QString> byIndex;
    ini.beginGroup(QStringLiteral("Languages"));
    for (const QString& key : ini.childKeys()) {
        bool ok = false;
        const int index = key.toInt(&ok);
        if (ok && index >= 0) byIndex[index] = ini.value(key).toString();
    }
    ini.endGroup();
    QStringList languages;
    for (const auto& [index, name] : byIndex) languages << name;
    return languages;
}

}  // namespace

QString DefaultBuiltInText(TBuiltInText id) {
    return QString::fromUtf8(kTexts[indexOf(id)].delivered);
}

QString BuiltInTextName(TBuiltInText id) { return QString::fromLatin1(kTexts[indexOf(id)].name); }

QString BuiltInText(TBuiltInText id) {
    const auto& o = registry().overrides[indexOf(id)];
    return o ? *o : DefaultBuiltInText(id);
}

// The registry keeps a raw pointer to its owner, so an active localizer must withdraw before it is
// destroyed.
TLocalizer::~TLocalizer() {
    if (m_active) SetActive(false);
}

void TLocalizer::LoadFromFile(const QString& fileName) {
    // QSettings reports no error for a missing file, which just reads as empty, so readability is
    // tested first. Members change only after both checks, so a failed load keeps the previous
    // file and languages.
    if (!QFileInfo(fileName).isReadable())
        throw Exception(
            QStringLiteral("Não foi possível ler o arquivo de tradução \"%1\"").arg(fileName));
    QSettings ini(fileName, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        throw Exception(QStringLiteral("Arquivo de tradução inválido: \"%1\"").arg(fileName));
    m_fileName = fileName;
    m_languages = readLanguages(ini);
    clampIndex();
}

void TLocalizer::clampIndex() {
    // The inner max keeps the upper bound at 0 for an empty list, since std::clamp needs bounds in
    // order. With 3 languages, 7 becomes 2 and -1 becomes 0.
    m_languageIndex = std::clamp(m_languageIndex, 0, std::max(0, LanguageCount() - 1));
}

void TLocalizer::SetLanguageIndex(int index) {
    m_languageIndex = index;
    clampIndex();
    if (m_active) SetActive(true);
}

int TLocalizer::IndexOfLanguage(int language) const {
    // Lower-case beginnings, one row per language, with nullptr filling the spare slot. "Español"
    // matches "espa" in row 1, so language 2 returns its position; the first match in file order
    // wins.
    static const char* const kStarts[][3] = {
        {"portug", "portuguê", nullptr}, {"span", "espa", nullptr}, {"engl", "ingl", nullptr}};
    if (language < 1 || language > 3) return -1;
    for (int i = 0; i < LanguageCount(); ++i) {
        const QString name = m_languages[i].trimmed().toLower();
        for (const char* start : kStarts[language - 1])
            if (start && name.startsWith(QString::fromUtf8(start))) return i;
    }
    return -1;
}

QString TLocalizer::Language() const {
    return m_languageIndex < LanguageCount() ? m_languages[m_languageIndex] : QString();
}

void TLocalizer::SetActive(bool active) {
    Registry& r = registry();
    if (!active) {
        m_active = false;
        // Only the owner may clear the texts: if B was activated after A, deactivating A leaves
        // B's texts in place.
        if (r.owner == this) {
            r.overrides.fill(std::nullopt);
            r.owner = nullptr;
        }
        return;
    }
    if (m_fileName.isEmpty())
        throw Exception(QStringLiteral("O tradutor não tem arquivo de tradução"));
    LoadFromFile(m_fileName);  // the file may have changed since it was loaded
    // Collected apart from the registry, so an exception while reading leaves the current texts
    // untouched, and keys absent from the new language do not keep the previous one's text.
    std::array<std::optional<QString>, kTextCount> texts;
    if (LanguageCount() > 0) {
        QSettings ini(m_fileName, QSettings::IniFormat);
        ini.beginGroup(Language());
        for (int i = 0; i < kTextCount; ++i) {
            const QString key = QString::fromLatin1(kTexts[i].name);
            if (ini.contains(key)) texts[i] = ini.value(key).toString();
        }
        ini.endGroup();
    }
    r.overrides = std::move(texts);
    r.owner = this;
    m_active = true;
}
