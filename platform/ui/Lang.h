// Translation of window texts: the language dispatcher with numbered languages (1
// Portuguese, 2 Spanish, 3 English) and the translation components attached to it. Each
// component holds a table of (object, property, text per language) and applies the texts
// of the dispatcher's active language whenever it changes.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <vector>

class TsiLang;

class TsiLangDispatcher {
  public:
    TsiLangDispatcher();
    ~TsiLangDispatcher();  // detaches every component (they keep their texts)
    TsiLangDispatcher(const TsiLangDispatcher&) = delete;
    TsiLangDispatcher& operator=(const TsiLangDispatcher&) = delete;

    int NumOfLanguages() const { return static_cast<int>(m_langNames.size()); }
    const QStringList& LangNames() const { return m_langNames; }
    void SetLangNames(const QStringList& names);  // the count follows the names

    int ActiveLanguage() const { return m_active; }  // 1-based
    // Makes a language active: the one already active does nothing; a number outside
    // 1..NumOfLanguages is ignored and the current language stays; otherwise every attached
    // component switches to it.
    void SetActiveLanguage(int language);
    QString Language() const;  // the active language's name
    // The same by name (case-insensitive); an unknown name is ignored.
    void SetLanguage(const QString& name);

    int ComponentCount() const { return static_cast<int>(m_components.size()); }

  private:
    friend class TsiLang;
    void attach(TsiLang* component);
    void detach(TsiLang* component);
    QStringList m_langNames;
    int m_active = 1;
    std::vector<TsiLang*> m_components;
};

// A translation component: usually a child of the window whose texts it holds.
class TsiLang : public QObject {
    Q_OBJECT
  public:
    explicit TsiLang(QObject* parent = nullptr);
    ~TsiLang() override;

    // Attaches to a dispatcher (nullptr detaches) and takes its active language at once.
    void SetDispatcher(TsiLangDispatcher* dispatcher);
    TsiLangDispatcher* Dispatcher() const { return m_dispatcher; }

    // One text of an object per language, in the dispatcher's language order. Property:
    // "caption" (window title, button/label/action/group text), "hint" (tool tip), or any
    // Qt property name. A language without a text in the list keeps the current text.
    void Add(QObject* target, const QString& property, const QStringList& texts);
    int Count() const { return static_cast<int>(m_items.size()); }

    int ActiveLanguage() const { return m_active; }
    // Applies a language's texts; outside 1..number of languages it is ignored.
    void SetActiveLanguage(int language);

    // Sets one property of an object as the table does ("caption", "hint", Qt property).
    static void SetText(QObject* target, const QString& property, const QString& text);
    static QString Text(QObject* target, const QString& property);

  private:
    friend class TsiLangDispatcher;
    struct Item {
        QPointer<QObject> target;
        QString property;
        QStringList texts;
    };
    void apply();
    TsiLangDispatcher* m_dispatcher = nullptr;
    std::vector<Item> m_items;
    int m_active = 1;
};

// Qt's own texts (the file and print dialogs, the standard buttons) in one of the module's
// languages: installs Qt's translation of that language (qtbase_pt_BR for 1, qtbase_es
// for 2; English, 3, is Qt's own) on the host's application, replacing the one installed
// before. Returns false when Qt has no translation for it (or no application exists);
// Qt's English texts then stay.
bool InstallQtTranslations(int language);
// Removes the translation InstallQtTranslations installed, if any.
void RemoveQtTranslations();

// The icon provider a file chooser uses so that the kind of each entry ("Pasta",
// "Arquivo PDF") reads in the language of the installed Qt translation: Qt's catalogs
// leave these words in English. Owned by the library; valid until it unloads.
class QFileIconProvider* TranslatedFileTypes();
