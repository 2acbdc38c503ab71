// Language dispatcher and translation components.
#include "platform/ui/Lang.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QTranslator>
#include <QWidget>
#include <algorithm>

// Keeps the texts of registered objects in the active language and installs Qt's own translations
// beside them. Languages are numbered from 1 in the order of the dispatcher's names. A change made
// on the dispatcher goes to each attached component, which walks its items and writes the matching
// text through SetText. Dispatcher and components point at each other, so each destructor breaks
// the link from its side. The Qt part stands apart: InstallQtTranslations notes the language it
// loaded, and the file type names follow that note.
TsiLangDispatcher::TsiLangDispatcher()
    : m_langNames{QStringLiteral("Portuguese"), QStringLiteral("Spanish"),
                  QStringLiteral("English")} {}

// Clears the back pointers so that a component outliving the dispatcher does not detach from a
// dead object; either may be destroyed first.
TsiLangDispatcher::~TsiLangDispatcher() {
    for (TsiLang* c : m_components) c->m_dispatcher = nullptr;
}

void TsiLangDispatcher::SetLangNames(const QStringList& names) {
    m_langNames = names;
    // A shorter list can leave the active number past its end: with language 3 active and two
    // names given, it goes back to 1.
    if (m_active > NumOfLanguages()) m_active = 1;
}

void TsiLangDispatcher::SetActiveLanguage(int language) {
    // Asking for the current language does nothing, so the components' texts are not written
    // again.
    if (language == m_active || language < 1 || language > NumOfLanguages()) return;
    m_active = language;
    const auto components = m_components;  // a component may detach while switching
    for (TsiLang* c : components) c->SetActiveLanguage(language);
}

// The number counts from 1 and the list from 0; value() gives an empty string when the index is
// outside the list.
QString TsiLangDispatcher::Language() const { return m_langNames.value(m_active - 1); }

// Finds the name without regard to case: "spanish" matches index 1 of the default names and
// activates language 2. An unknown name leaves the language as it is.
void TsiLangDispatcher::SetLanguage(const QString& name) {
    for (int i = 0; i < m_langNames.size(); ++i)
        if (m_langNames.at(i).compare(name, Qt::CaseInsensitive) == 0) {
            SetActiveLanguage(i + 1);
            return;
        }
}

// A component is held once, since a duplicate would have its texts applied twice on each switch.
void TsiLangDispatcher::attach(TsiLang* component) {
    if (std::find(m_components.begin(), m_components.end(), component) == m_components.end())
        m_components.push_back(component);
}

void TsiLangDispatcher::detach(TsiLang* component) {
    m_components.erase(std::remove(m_components.begin(), m_components.end(), component),
                       m_components.end());
}

TsiLang::TsiLang(QObject* parent) : QObject(parent) {}

TsiLang::~TsiLang() {
    if (m_dispatcher) m_dispatcher->detach(this);
}

// The old dispatcher is left before the new one is joined, so a component is never listed in two.
// Joining takes over the new dispatcher's language at once; passing null only detaches and leaves
// the texts as they stand.
void TsiLang::SetDispatcher(TsiLangDispatcher* dispatcher) {
    if (m_dispatcher == dispatcher) return;
    if (m_dispatcher) m_dispatcher->detach(this);
    m_dispatcher = dispatcher;
    if (m_dispatcher) {
        m_dispatcher->attach(this);
        SetActiveLanguage(m_dispatcher->ActiveLanguage());
    }
}

void TsiLang::Add(QObject* target, const QString& property, const QStringList& texts) {
    m_items.push_back(Item{target, property, texts});
    // A text added while another language is active shows in that language at once.
    const Item& item = m_items.back();
    // For language 1 nothing is written: the target keeps the text it already shows. With language
    // 2 active, the text at index 1 is used.
    if (m_active > 1 && m_active <= item.texts.size() && target)
        SetText(target, property, item.texts.at(m_active - 1));
}

void TsiLang::SetActiveLanguage(int language) {
    // A component without a dispatcher accepts languages 1 to 3.
    const int count = m_dispatcher ? m_dispatcher->NumOfLanguages() : 3;
    if (language < 1 || language > count) return;
    m_active = language;
    apply();
}

void TsiLang::apply() {
    for (const Item& item : m_items) {
        // An item with too few texts keeps what it shows: with language 3 active, one holding two
        // texts is skipped.
        if (!item.target || m_active > item.texts.size()) continue;
        SetText(item.target, item.property, item.texts.at(m_active - 1));
    }
}

void TsiLang::SetText(QObject* target, const QString& property, const QString& text) {
    if (!target) return;
    const QString p = property.toLower();
    if (p == QLatin1String("caption")) {
        // The specific classes come before QWidget because buttons, labels and group boxes are
        // widgets too; tested first, QWidget would send their caption to the window title.
        if (auto* b = qobject_cast<QAbstractButton*>(target)) return b->setText(text);
        if (auto* l = qobject_cast<QLabel*>(target)) return l->setText(text);
        if (auto* a = qobject_cast<QAction*>(target)) return a->setText(text);
        if (auto* g = qobject_cast<QGroupBox*>(target)) return g->setTitle(text);
        if (auto* w = qobject_cast<QWidget*>(target)) return w->setWindowTitle(text);
        return;
    }
    if (p == QLatin1String("hint")) {
        if (auto* w = qobject_cast<QWidget*>(target)) return w->setToolTip(text);
        if (auto* a = qobject_cast<QAction*>(target)) return a->setToolTip(text);
        return;
    }
    // Uses the property name as given, not the lowered copy, since Qt's property names are
    // case-sensitive.
    target->setProperty(property.toUtf8().constData(), text);
}

// Mirrors SetText case by case, in the same order of classes, so that it reads the very property
// SetText writes.
QString TsiLang::Text(QObject* target, const QString& property) {
    if (!target) return {};
    const QString p = property.toLower();
    if (p == QLatin1String("caption")) {
        if (auto* b = qobject_cast<QAbstractButton*>(target)) return b->text();
        if (auto* l = qobject_cast<QLabel*>(target)) return l->text();
        if (auto* a = qobject_cast<QAction*>(target)) return a->text();
        if (auto* g = qobject_cast<QGroupBox*>(target)) return g->title();
        if (auto* w = qobject_cast<QWidget*>(target)) return w->windowTitle();
        return {};
    }
    if (p == QLatin1String("hint")) {
        if (auto* w = qobject_cast<QWidget*>(target)) return w->toolTip();
        if (auto* a = qobject_cast<QAction*>(target)) return a->toolTip();
        return {};
    }
    return target->property(property.toUtf8().constData()).toString();
}

namespace {

// Hands out a reference, so that installing and removing assign the same pointer; null means no
// translator is installed.
QTranslator*& qtTranslator() {
    static QTranslator* translator = nullptr;
    return translator;
}

// The module's language whose Qt translation is installed; 0 when none is.
int& qtLanguage() {
    static int language = 0;
    return language;
}

class FileTypes : public QFileIconProvider {
  public:
    QString type(const QFileInfo& info) const override {
        // Read on every call, so one provider follows later installs and removals.
        const int language = qtLanguage();
        if (language != 1 && language != 2) return QFileIconProvider::type(info);
        const bool pt = language == 1;
        // The root is tested before the directory because a root is a directory as well.
        if (info.isRoot()) return pt ? QStringLiteral("Unidade") : QStringLiteral("Unidad");
        if (info.isDir()) return pt ? QStringLiteral("Pasta") : QStringLiteral("Carpeta");
        if (info.isSymLink())
            return pt ? QStringLiteral("Atalho") : QStringLiteral("Acceso directo");
        // Only the part after the last dot counts: "notes.tar.gz" gives "Arquivo GZ" in
        // Portuguese, and a name without a suffix gives just "Arquivo".
        const QString suffix = info.suffix().toUpper();
        const QString file = pt ? QStringLiteral("Arquivo") : QStringLiteral("Archivo");
        return suffix.isEmpty() ? file : file + QLatin1Char(' ') + suffix;
    }
};

}  // namespace

bool InstallQtTranslations(int language) {
    // The previous translator goes first, so a failed load, or a language other than 1 and 2,
    // leaves Qt's built-in texts in place.
    RemoveQtTranslations();
    QString name;
    if (language == 1) name = QStringLiteral("qtbase_pt_BR");
    if (language == 2) name = QStringLiteral("qtbase_es");
    if (name.isEmpty() || !QCoreApplication::instance()) return false;
    auto* translator = new QTranslator;
    if (!translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    // Noted only after loading and installing both succeeded, so file type names change together
    // with Qt's texts.
    qtTranslator() = translator;
    qtLanguage() = language;
    return true;
}

// The provider is static: callers share it and must not delete it.
QFileIconProvider* TranslatedFileTypes() {
    static FileTypes provider;
    return &provider;
}

void RemoveQtTranslations() {
    QTranslator* translator = qtTranslator();
    qtTranslator() = nullptr;
    qtLanguage() = 0;
    if (!translator) return;
    // The application must let go of the translator before it is deleted. When the application
    // object is already gone, only the deletion remains to be done.
    if (QCoreApplication::instance()) QCoreApplication::removeTranslator(translator);
    delete translator;
}
